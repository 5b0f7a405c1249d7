// An elevation profile run from a way and a folder, and saved.
#include "profile/ProfileJob.h"

#include "files/kvThreadLog.h"

#include <cmath>
#include <exception>
#include <thread>

#include <wx/filename.h>

#include "files/TextSink.h"
#include "files/kvwxFileCommon.h"
#include "profile/ProfileChart.h"
#include "relief/PngWriter.h"

bool ProfileJob::Check(wxString& problem) const
{
    if (way.size() < 2)
    {
        problem = wxString::Format("a profile needs at least two points; the way has %zu", way.size());
        return false;
    }
    // Zero passes, as it asks for the way's own points. The count is tested even when a step is
    // set, though Run() then uses the step.
    if (samples == 1 || samples > kMostPoints)
    {
        problem = wxString::Format("a profile of %zu points cannot be made: from 2 to %zu", samples, kMostPoints);
        return false;
    }
    if (step > 0)
    {
        // The way's length first, to know how many points the step makes.
        const double length = Profile::Along(way).summary.length;
        // The quotient counts intervals, and whole intervals have one point more than their
        // number, so reaching the limit is already too many. It is compared as a double because a
        // tiny step could overflow an integer.
        if (length / step >= static_cast<double>(kMostPoints))
        {
            problem = wxString::Format("a step of %g m along %.0f m makes more than %zu points; take a longer step",
                                       step, length, kMostPoints);
            return false;
        }
    }
    return true;
}

Profile ProfileJob::Run(PointsReport& report) const
{
    PointHeights heights(folder, interpolation, memoryBudget);
    Profile profile;
    if (step > 0 || samples > 0)
    {
        // The places come from the geodesics first, then their heights.
        profile = step > 0 ? Profile::EveryStep(way, step) : Profile::Spread(way, samples);
        profile.LookUpHeights(heights, report);
    }
    else
    {
        // The way's own places: their heights (tiles read from the disk)
        // are looked up on a second thread while the geodesics are worked
        // out on this one.
        Profile places;
        // In the way's order, since the heights are copied back by index below; the distances stay
        // 0 and are not used.
        places.points.reserve(way.size());
        for (const WayPoint& p : way)
            places.points.push_back({0, p.latitude, p.longitude, std::nullopt});
        // An exception that left the thread's function would end the program, so it is carried
        // over and thrown again on this thread.
        std::exception_ptr failed;
        kvThreadLog lookupReports;
        // The lookup works on `places`, `heights`, `report` and `failed` by reference: leave them
        // alone on this thread until it is joined.
        std::thread lookup([&] {
            try
            {
                const kvThreadLog::Use reports(lookupReports);
                places.LookUpHeights(heights, report);
            }
            catch (...)
            {
                failed = std::current_exception();
            }
        });
        try
        {
            profile = Profile::Along(way);
        }
        catch (...)
        {
            // Joined before the exception goes on: destroying a thread that is still joinable ends
            // the program. A failure of the lookup is dropped here in favour of this one.
            lookup.join();
            lookupReports.Replay();
            throw;
        }
        lookup.join();
        lookupReports.Replay();
        if (failed)
            std::rethrow_exception(failed);
        for (std::size_t k = 0; k < profile.points.size(); ++k)
            profile.points[k].height = places.points[k].height;
    }
    // Last, because the summary needs the heights, which are filled in only after the points are
    // made.
    profile.Summarize();
    return profile;
}

ProfileFormat ProfileFormatFor(const wxString& path)
{
    const wxString extension = wxFileName(path).GetExt().Lower();
    return extension == "png" ? ProfileFormat::Png : extension == "svg" ? ProfileFormat::Svg : ProfileFormat::Csv;
}

bool SaveProfile(const Profile& profile, ProfileFormat format, const wxString& path, OutputTarget::Mode mode,
                 int width, int height, bool sync)
{
    if (format == ProfileFormat::Png)
        return SavePng(DrawProfile(profile, ProfileChart::For(profile, width, height)), path, mode);
    OutputTarget target;
    if (!target.Open(path, mode, sync))
        return false;
    // The sink lives in its own block so that it is flushed and gone before the target is
    // finished.
    bool written;
    {
        TextSink out(target.Stream());
        if (format == ProfileFormat::Svg)
        {
            const std::string svg = ProfileSvg(profile, ProfileChart::For(profile, width, height));
            out.Bytes(svg.data(), svg.size());
        }
        else
            profile.WriteCsv(out);
        written = out.Flush();
    }
    // Finish() comes first in the test so that it runs after a failed write too, and is told of
    // it.
    if (!target.Finish(written) || !written)
    {
        kvFileCommon::FileWriteErrorMessage(path);
        return false;
    }
    return true;
}
