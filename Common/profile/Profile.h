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
    /// A separate way starts here (another track segment, track or route):
    /// nothing is travelled from the point before.
    bool startsWay = false;
};

/// One point of an elevation profile: how far along the way it lies, where,
/// and the terrain's height there, when the tiles have one.
struct ProfilePoint
{
    double distance;   ///< metres along the way, on the ellipsoid
    double latitude, longitude;
    std::optional<double> height;
    /// A separate way starts here, at the distance where the last one
    /// ended: the line between the two is no part of the profile.
    bool startsWay = false;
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
    /// one point each, heights unknown. Where a separate way starts, the
    /// distance goes on from where the last one ended: the gap between
    /// them is not counted, and nothing in it is sampled.
    static Profile Along(const std::vector<WayPoint>& way);
    /// Points every `step` metres along the way's geodesics, from its start,
    /// and one at its end (and the two ends of each gap between ways).
    static Profile EveryStep(const std::vector<WayPoint>& way, double step);
    /// `count` points (at least two) spread evenly along the way, the first
    /// at its start and the last at its end (and the two ends of each gap
    /// between ways).
    static Profile Spread(const std::vector<WayPoint>& way, std::size_t count);
    /// The gaps between separate ways: the points that start one.
    std::size_t Breaks() const;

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
/// Which ways of a GPX file make the profile.
enum class Ways
{
    Auto,     ///< its tracks; its routes when it has no track
    Tracks,
    Routes,
    All,      ///< its tracks, then its routes
};
/// The ways of a GPX file in order (each track segment and each route a
/// way of its own, its first point marked startsWay); or the points of a
/// CSV table as `kestrome-cli points` reads them, in order, as one way.
/// GPX for a name ending in .gpx, CSV otherwise; "-" is the standard
/// input. Anything but Read is reported, naming `operation` and the file;
/// a GPX file without the ways asked for is Failed.
Outcome ReadFile(const char* operation, const wxString& path, std::vector<WayPoint>& way, Ways ways = Ways::Auto);
}

#endif
