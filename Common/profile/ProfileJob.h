#ifndef KV_PROFILE_JOB_H
#define KV_PROFILE_JOB_H

#include <cstddef>
#include <vector>

#include <wx/string.h>

#include "files/OutputTarget.h"
#include "points/PointHeights.h"
#include "points/PointsJob.h"
#include "profile/Profile.h"

/// An elevation profile from a way and a folder of tiles, and the file it
/// is saved as: what `kestrome-cli profile` and the window's Profile run.
struct ProfileJob
{
    wxString folder;
    std::vector<WayPoint> way;
    Interpolation interpolation = Interpolation::Bilinear;
    std::size_t memoryBudget = PointHeights::kDefaultBudget;
    /// Points every `step` metres, or `samples` points spread along the
    /// way; neither (0): the way's own points.
    double step = 0;
    std::size_t samples = 0;

    /// The most points a resampled profile may have: a step that would
    /// make more is refused, so that memory stays bounded (about 72 bytes a
    /// point while the heights are looked up: 360 MB at most).
    static constexpr std::size_t kMostPoints = 5000000;

    /// The way can be made a profile: at least two points, and a step or a
    /// count that gives at most kMostPoints. False with `problem` otherwise.
    bool Check(wxString& problem) const;
    /// The profile: the points, their heights and the summary; `report`
    /// counts the heights, no data and the missing tiles.
    Profile Run(PointsReport& report) const;
};

/// What a profile is saved as: by the output's extension.
enum class ProfileFormat
{
    Csv,
    Png,
    Svg,
};
/// PNG for .png, SVG for .svg (any case), CSV for anything else.
ProfileFormat ProfileFormatFor(const wxString& path);

/// Saves `profile` as `format` to `path` (a picture `width` x `height`),
/// replacing it once complete, or on the standard output; false, reported
/// naming the file, when it cannot be written.
bool SaveProfile(const Profile& profile, ProfileFormat format, const wxString& path, OutputTarget::Mode mode,
                 int width, int height, bool sync = true);

#endif
