// Fuzzing the ways of profiles: typed lines, GPX files and tables read as
// ways, then made profiles and drawn.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "FuzzSupport.h"
#include "profile/Profile.h"
#include "profile/ProfileChart.h"

namespace
{
// A file the readers read the input from, made once.
const std::string& InputFile(bool gpx)
{
    // mkdtemp writes the folder's real name over the X's, so the template has to be a writable
    // array; the string returned is a copy that outlives it.
    static const std::string folder = [] {
        char path[] = "/tmp/kestrome-profile-fuzz-XXXXXX";
        FuzzSupport::Check(::mkdtemp(path) != nullptr, "a folder for the input");
        return std::string(path);
    }();
    static const std::string gpxFile = folder + "/way.gpx", csvFile = folder + "/way.csv";
    return gpx ? gpxFile : csvFile;
}

void CheckProfile(const std::vector<WayPoint>& way)
{
    // Distances and a chart take at least two places, and the cap of 2000 bounds the time one
    // input can take; ways outside these limits are passed over, not failed.
    if (way.size() < 2 || way.size() > 2000)
        return;
    // 540 is 180 + 360, so a longitude may run up to one whole turn past either end of the usual
    // range.
    for (const WayPoint& p : way)
        FuzzSupport::Check(std::isfinite(p.latitude) && std::fabs(p.latitude) <= 90 && std::isfinite(p.longitude) &&
                               std::fabs(p.longitude) <= 540,
                           "a way's places are on the globe");
    Profile profile = Profile::Along(way);
    FuzzSupport::Check(profile.points.size() == way.size(), "a point for each place");
    // Equal distances pass, as the same place may come twice in a row.
    for (std::size_t k = 1; k < profile.points.size(); ++k)
        FuzzSupport::Check(profile.points[k].distance >= profile.points[k - 1].distance, "distances grow along the way");
    // Heights from the places themselves, with a gap now and then.
    for (std::size_t k = 0; k < profile.points.size(); ++k)
        if (k % 7 != 3)
            profile.points[k].height = profile.points[k].latitude * 10 + profile.points[k].longitude;
    // Comes after the loop because the heights are written straight into the points; with the
    // limits checked above they stay within 90 * 10 + 540 = 1440 either way.
    profile.Summarize();
    FuzzSupport::Check(profile.summary.climb >= 0 && profile.summary.descent >= 0, "climb and descent are not negative");
    const Profile spread = Profile::Spread(way, 50);
    // An unbroken way must give exactly 50 points. With two breaks the most is 50 + 2 * 2 = 54,
    // and fewer are accepted only because there are breaks.
    FuzzSupport::Check(spread.points.size() == 50 + 2 * spread.Breaks() ||
                           (spread.points.size() < 50 + 2 * spread.Breaks() && spread.Breaks() > 0),
                       "as many points as asked, and the two ends of each gap between ways");
    for (std::size_t k = 1; k < spread.points.size(); ++k)
        FuzzSupport::Check(spread.points[k].distance >= spread.points[k - 1].distance, "a spread's distances grow");
    const ProfileChart chart = ProfileChart::For(profile, 200, 200);
    const RgbImage picture = DrawProfile(profile, chart);
    FuzzSupport::Check(picture.width == 200 && picture.height == 200, "the picture's size");
    FuzzSupport::Check(ProfileSvg(profile, chart).find("</svg>") != std::string::npos, "a whole SVG");
}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzSupport::Start();
    if (size < 1)
        return 0;
    // The first byte: a typed line, a GPX file or a table.
    const unsigned kind = data[0] % 3;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<WayPoint> way;
    if (kind == 0)
    {
        wxString problem;
        // FromUTF8 gives an empty string for bytes that are not valid UTF-8, so those inputs all
        // try the empty line.
        const bool read = WayInput::ParseLine(wxString::FromUTF8(input.data(), input.size()), way, problem);
        FuzzSupport::Check(read || !problem.empty(), "a refusal says why");
        if (read)
            CheckProfile(way);
        return 0;
    }
    const std::string& path = InputFile(kind == 1);
    std::FILE* fp = std::fopen(path.c_str(), "wb");
    // The file must be closed before it is read back, or bytes could still sit in the stream's
    // buffer; "wb" has already cut off what a longer earlier input left.
    FuzzSupport::Check(fp && std::fwrite(input.data(), 1, input.size(), fp) == input.size() && std::fclose(fp) == 0,
                       "the input written");
    if (WayInput::ReadFile("fuzz", wxString::FromUTF8(path.c_str()), way) == WayInput::Outcome::Read)
        CheckProfile(way);
    return 0;
}
