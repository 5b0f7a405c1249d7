#ifndef KV_PROFILE_H
#define KV_PROFILE_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <wx/string.h>

class PointHeights;
struct PointsReport;
class TextSink;

/// A place on the globe, in degrees.
struct WayPoint
{
    double latitude, longitude;
};

/// One point of an elevation profile: how far along the way it lies, where,
/// and the terrain's height there, when the tiles have one.
struct ProfilePoint
{
    double distance;   ///< metres along the way, on the ellipsoid
    double latitude, longitude;
    std::optional<double> height;
};

/// What a profile says in a few numbers.
struct ProfileSummary
{
    double length = 0;   ///< metres
    /// Some point has a height: the rest is meaningful only then.
    bool hasHeights = false;
    double climb = 0, descent = 0;   ///< metres, as a GPX track's summary counts them
    std::size_t lowest = 0, highest = 0;   ///< the points' indices
    /// The steepest rise and fall over a stretch of kGradeSpan metres with
    /// heights all along it, as fractions (0.12 is 12 %), and where the
    /// stretch starts; none when no such stretch exists.
    static constexpr double kGradeSpan = 100;
    bool hasGrade = false;
    double steepestRise = 0, steepestRiseAt = 0;
    double steepestFall = 0, steepestFallAt = 0;
};

/// An elevation profile along a way: the points, each with its distance,
/// and the summary once Summarize has run.
struct Profile
{
    std::vector<ProfilePoint> points;
    ProfileSummary summary;

    /// The distances of `way` along its geodesics on the WGS 84 ellipsoid,
    /// one point each, heights unknown.
    static Profile Along(const std::vector<WayPoint>& way);
    /// Points every `step` metres along the way's geodesics, from its start,
    /// and one at its end.
    static Profile EveryStep(const std::vector<WayPoint>& way, double step);
    /// `count` points (at least two) spread evenly along the way, the first
    /// at its start and the last at its end.
    static Profile Spread(const std::vector<WayPoint>& way, std::size_t count);

    /// The heights of every point, by the points' lookup: what `points`
    /// gives at the same places. Counted in `report`.
    void LookUpHeights(PointHeights& heights, PointsReport& report);
    /// Fills the summary from the points and their heights.
    void Summarize();

    /// The height at `distance` along the way, between the points around
    /// it; none in a gap or off the ends.
    std::optional<double> HeightAt(double distance) const;
    /// The place at `distance` along the way, between the points around it.
    WayPoint PlaceAt(double distance) const;

    /// The summary in lines for standard error or a window.
    std::vector<wxString> SummaryLines() const;
    /// The title a picture carries: length, climb and descent.
    std::string Title() const;

    /// The table "distance,latitude,longitude,elevation", a line each,
    /// distances in metres to the millimetre; an unknown height is empty.
    void WriteCsv(TextSink& out) const;
};

/// The places of a way from text and files.
namespace WayInput
{
/// "LAT,LON;LAT,LON[;...]": false, with `problem`, for text that is not
/// that or a place off the globe.
bool ParseLine(const wxString& text, std::vector<WayPoint>& way, wxString& problem);

enum class Outcome
{
    Read,
    Failed,    ///< the file cannot be read, or is no GPX file or table of points
    Refused,   ///< a point's position cannot be read, or is off the globe
};
/// The track segments of a GPX file in order, then its routes; or the
/// points of a CSV table as `kestrome-cli points` reads them, in order.
/// GPX for a name ending in .gpx, CSV otherwise; "-" is the standard
/// input. Anything but Read is reported, naming `operation` and the file.
Outcome ReadFile(const char* operation, const wxString& path, std::vector<WayPoint>& way);
}

#endif
