// An elevation profile: distances along geodesics, heights, the summary.
#include "profile/Profile.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <GeographicLib/Geodesic.hpp>
#include <GeographicLib/GeodesicLine.hpp>

#include "files/FormatNumber.h"
#include "files/TextSink.h"
#include "points/PointHeights.h"
#include "points/PointsJob.h"
#include "points/TrackClimb.h"

namespace
{
const GeographicLib::Geodesic& Ellipsoid()
{
    return GeographicLib::Geodesic::WGS84();
}

// A place worked out on a geodesic, to the ten-millionth of a degree
// (about a centimetre): written as it is looked up, so that the table's
// heights are those of `points` at the table's own coordinates.
double Rounded(double degrees)
{
    return std::round(degrees * 1e7) / 1e7;
}

std::string Fixed(double x, int precision)
{
    char buffer[kFormatNumberBufferSize];
    return std::string(buffer, FormatFixedTo(buffer, x, 0, precision));
}

// Kilometres as a reader wants them: metres below one, then two decimals.
std::string Length(double metres)
{
    return metres < 1000 ? Fixed(metres, 0) + " m" : Fixed(metres / 1000, 2) + " km";
}

// Where each stretch of the way starts along it, and the geodesic of each.
struct Stretches
{
    std::vector<double> starts;   ///< one per point of the way; the last is the length
    std::vector<GeographicLib::GeodesicLine> lines;

    explicit Stretches(const std::vector<WayPoint>& way)
    {
        starts.reserve(way.size());
        lines.reserve(way.size());
        double along = 0;
        starts.push_back(0);
        for (std::size_t k = 1; k < way.size(); ++k)
        {
            // Into a separate way: a stretch of no length, never travelled.
            lines.push_back(way[k].startsWay ? GeographicLib::GeodesicLine()
                                             : Ellipsoid().InverseLine(way[k - 1].latitude, way[k - 1].longitude,
                                                                       way[k].latitude, way[k].longitude));
            if (!way[k].startsWay)
                along += lines.back().Distance();
            starts.push_back(along);
        }
    }
    double Length() const { return starts.back(); }

    /// The point `distance` along the way: on the geodesic of the stretch
    /// that holds it (the first of a run of stretches of no length).
    ProfilePoint At(double distance, std::size_t& stretch, const std::vector<WayPoint>& way) const
    {
        while (stretch + 1 < lines.size() && starts[stretch + 1] <= distance)
            ++stretch;
        double latitude = way[stretch].latitude, longitude = way[stretch].longitude;
        const double into = distance - starts[stretch];
        if (into > 0)
            lines[stretch].Position(into, latitude, longitude);
        return {distance, Rounded(latitude), Rounded(longitude), std::nullopt};
    }
};

// Points at the distances `at(0, length)` ... `at(count - 1, length)`
// (rising, within the way's length), then one at the way's end (always,
// or only past the last point); at each gap between ways that they pass,
// the end of the way before it and the start of the next, at one distance.
template <class At>
Profile Resampled(const std::vector<WayPoint>& way, const Stretches& stretches, std::size_t count, At at,
                  bool alwaysEnd)
{
    Profile profile;
    const double length = stretches.Length();
    std::size_t stretch = 0, next = 1;   // the way's points from which the next gap is looked for
    const auto gapsUpTo = [&](double distance) {
        for (;; ++next)
        {
            while (next < way.size() && !way[next].startsWay)
                ++next;
            if (next >= way.size() || stretches.starts[next] > distance)
                return;
            const double gap = stretches.starts[next];
            const WayPoint& end = way[next - 1];
            if (profile.points.empty() || profile.points.back().distance < gap || profile.points.back().startsWay)
                profile.points.push_back({gap, Rounded(end.latitude), Rounded(end.longitude), std::nullopt});
            profile.points.push_back(
                {gap, Rounded(way[next].latitude), Rounded(way[next].longitude), std::nullopt, true});
        }
    };
    for (std::size_t k = 0; k < count; ++k)
    {
        const double distance = at(k, length);
        gapsUpTo(distance);
        // (Not again where a way has just started.)
        if (profile.points.empty() || !profile.points.back().startsWay || profile.points.back().distance < distance)
            profile.points.push_back(stretches.At(distance, stretch, way));
    }
    gapsUpTo(length);
    if (alwaysEnd || profile.points.empty() || profile.points.back().distance < length)
        profile.points.push_back({length, Rounded(way.back().latitude), Rounded(way.back().longitude), std::nullopt});
    profile.summary.length = length;
    return profile;
}
}

Profile Profile::Along(const std::vector<WayPoint>& way)
{
    Profile profile;
    profile.points.reserve(way.size());
    double along = 0;
    for (std::size_t k = 0; k < way.size(); ++k)
    {
        const bool startsWay = k > 0 && way[k].startsWay;
        if (k > 0 && !startsWay)
        {
            double metres = 0;
            Ellipsoid().Inverse(way[k - 1].latitude, way[k - 1].longitude, way[k].latitude, way[k].longitude, metres);
            along += metres;
        }
        profile.points.push_back({along, way[k].latitude, way[k].longitude, std::nullopt, startsWay});
    }
    profile.summary.length = along;
    return profile;
}

Profile Profile::EveryStep(const std::vector<WayPoint>& way, double step)
{
    if (way.empty())
        return Profile();
    // The points k * step (not a running sum: no error gathers along a
    // long way) that lie before the end, the start at least.
    const Stretches stretches(way);
    const double length = stretches.Length();
    std::size_t count = length > 0 ? static_cast<std::size_t>(std::ceil(length / step)) : 1;
    while (count > 1 && static_cast<double>(count - 1) * step >= length)
        --count;
    while (static_cast<double>(count) * step < length)
        ++count;
    return Resampled(way, stretches, count, [step](std::size_t k, double) { return static_cast<double>(k) * step; }, false);
}

Profile Profile::Spread(const std::vector<WayPoint>& way, std::size_t count)
{
    if (way.empty() || count < 2)
        return Profile();
    return Resampled(
        way, Stretches(way), count - 1,
        [count](std::size_t k, double length) { return length * static_cast<double>(k) / static_cast<double>(count - 1); },
        true);
}

std::size_t Profile::Breaks() const
{
    std::size_t n = 0;
    for (std::size_t k = 1; k < points.size(); ++k)
        n += points[k].startsWay;
    return n;
}

void Profile::LookUpHeights(PointHeights& heights, PointsReport& report)
{
    std::vector<PointHeights::Query> queries;
    queries.reserve(points.size());
    for (const ProfilePoint& p : points)
        queries.push_back({p.latitude, p.longitude, std::nullopt});
    heights.LookupAll(queries, report);
    report.points += points.size();
    for (std::size_t k = 0; k < points.size(); ++k)
        points[k].height = queries[k].height;
    report.missingTiles = heights.MissingTiles();
}

void Profile::Summarize()
{
    ProfileSummary s;
    s.length = points.empty() ? 0 : points.back().distance;
    TrackClimb climb;
    for (std::size_t k = 0; k < points.size(); ++k)
    {
        if (points[k].startsWay)
            climb = TrackClimb();   // nothing is climbed across a gap between ways
        if (!points[k].height)
            continue;
        const double h = *points[k].height;
        if (!s.hasHeights || h < *points[s.lowest].height)
            s.lowest = k;
        if (!s.hasHeights || h > *points[s.highest].height)
            s.highest = k;
        s.hasHeights = true;
        climb.Add(h, s.climb, s.descent);
    }

    // The steepest stretches: from each point with a height, the height
    // kGradeSpan metres on, between the two points around it; a stretch
    // with a point without a height in it, or across a gap between ways,
    // is no stretch. The end of the stretch only moves forward: one pass.
    std::size_t ahead = 0;
    std::size_t lastGap = static_cast<std::size_t>(-1);   // the latest point without a height, or starting a way, up to `ahead`
    const auto noteGap = [&](std::size_t k) {
        if (!points[k].height || points[k].startsWay)
            lastGap = k;
    };
    if (!points.empty())
        noteGap(0);
    for (std::size_t k = 0; k < points.size(); ++k)
    {
        if (!points[k].height)
            continue;
        const double target = points[k].distance + ProfileSummary::kGradeSpan;
        while (ahead + 1 < points.size() && points[ahead].distance < target)
            noteGap(++ahead);
        if (points[ahead].distance < target)
            break;   // the rest of the way is shorter than the span
        if (lastGap != static_cast<std::size_t>(-1) && lastGap > k)
            continue;
        const ProfilePoint& after = points[ahead];
        const ProfilePoint& before = points[ahead - 1];
        const double span = after.distance - before.distance;
        const double f = span > 0 ? (target - before.distance) / span : 1;
        const double there = *before.height + f * (*after.height - *before.height);
        const double grade = (there - *points[k].height) / ProfileSummary::kGradeSpan;
        if (!s.hasGrade || grade > s.steepestRise)
        {
            s.steepestRise = grade;
            s.steepestRiseAt = points[k].distance;
        }
        if (!s.hasGrade || grade < s.steepestFall)
        {
            s.steepestFall = grade;
            s.steepestFallAt = points[k].distance;
        }
        s.hasGrade = true;
    }
    summary = s;
}

namespace
{
// The first point at or beyond `distance`.
std::size_t FirstFrom(const std::vector<ProfilePoint>& points, double distance)
{
    return static_cast<std::size_t>(
        std::lower_bound(points.begin(), points.end(), distance,
                         [](const ProfilePoint& p, double d) { return p.distance < d; }) -
        points.begin());
}
}

std::optional<double> Profile::HeightAt(double distance) const
{
    if (points.empty() || distance < points.front().distance || distance > points.back().distance)
        return std::nullopt;
    const std::size_t k = FirstFrom(points, distance);
    const ProfilePoint& after = points[k];
    if (k == 0 || after.distance == distance)
        return after.height;
    const ProfilePoint& before = points[k - 1];
    if (!before.height || !after.height)
        return std::nullopt;
    const double f = (distance - before.distance) / (after.distance - before.distance);
    return *before.height + f * (*after.height - *before.height);
}

WayPoint Profile::PlaceAt(double distance) const
{
    if (points.empty())
        return {0, 0};
    const std::size_t k = std::min(FirstFrom(points, distance), points.size() - 1);
    const ProfilePoint& after = points[k];
    if (k == 0 || after.distance <= distance)
        return {after.latitude, after.longitude};
    const ProfilePoint& before = points[k - 1];
    const double f = (distance - before.distance) / (after.distance - before.distance);
    return {before.latitude + f * (after.latitude - before.latitude),
            before.longitude + f * (after.longitude - before.longitude)};
}

std::vector<wxString> Profile::SummaryLines() const
{
    const ProfileSummary& s = summary;
    std::vector<wxString> lines;
    lines.push_back(wxString::Format("length %s, %zu points", Length(s.length), points.size()));
    if (const std::size_t breaks = Breaks())
        lines.push_back(wxString::Format("%zu %s: %zu ways, the %s between them not counted", breaks,
                                         breaks == 1 ? "gap" : "gaps", breaks + 1, breaks == 1 ? "gap" : "gaps"));
    if (!s.hasHeights)
    {
        lines.push_back("no heights: the tiles have none along the way");
        return lines;
    }
    lines.push_back(wxString::Format("climb %s m, descent %s m", Fixed(s.climb, 0), Fixed(s.descent, 0)));
    const ProfilePoint& low = points[s.lowest];
    const ProfilePoint& high = points[s.highest];
    lines.push_back(wxString::Format("lowest %s m at %s, highest %s m at %s", Fixed(*low.height, 0),
                                     Length(low.distance), Fixed(*high.height, 0), Length(high.distance)));
    const std::string span = Fixed(ProfileSummary::kGradeSpan, 0);
    if (!s.hasGrade)
        lines.push_back("steepest " + span + " m: no stretch that long with heights all along it");
    else
    {
        const std::string up = s.steepestRise > 0 ? Fixed(100 * s.steepestRise, 1) + " % up at " + Length(s.steepestRiseAt)
                                                  : std::string("nothing up");
        const std::string down = s.steepestFall < 0
                                     ? Fixed(-100 * s.steepestFall, 1) + " % down at " + Length(s.steepestFallAt)
                                     : std::string("nothing down");
        lines.push_back("steepest " + span + " m: " + up + ", " + down);
    }
    return lines;
}

std::string Profile::Title() const
{
    std::string title = Length(summary.length);
    if (summary.hasHeights)
        title += "   climb " + Fixed(summary.climb, 0) + " m   descent " + Fixed(summary.descent, 0) + " m";
    return title;
}

namespace
{
// Metres to the millimetre ("1234.567"), as printf's "%.3f" writes them,
// with integers only: a table of a million rows writes one a line.
void Millimetres(TextSink& out, double metres)
{
    const double thousandths = std::round(metres * 1000);
    if (!(std::fabs(thousandths) < 9e15))
    {
        char buffer[kFormatNumberBufferSize];
        out.Bytes(buffer, FormatFixedTo(buffer, metres, 0, 3));
        return;
    }
    long long whole = static_cast<long long>(thousandths);
    char text[32];
    char* end = text;
    if (whole < 0)
    {
        *end++ = '-';
        whole = -whole;
    }
    end = std::to_chars(end, text + sizeof text, whole / 1000).ptr;
    const int fraction = static_cast<int>(whole % 1000);
    *end++ = '.';
    *end++ = static_cast<char>('0' + fraction / 100);
    *end++ = static_cast<char>('0' + fraction / 10 % 10);
    *end++ = static_cast<char>('0' + fraction % 10);
    out.Bytes(text, static_cast<std::size_t>(end - text));
}
}

void Profile::WriteCsv(TextSink& out) const
{
    static const char kHeader[] = "distance,latitude,longitude,elevation\n";
    out.Bytes(kHeader, sizeof kHeader - 1);
    for (const ProfilePoint& p : points)
    {
        Millimetres(out, p.distance);
        out.Char(',');
        out.Shortest(p.latitude);
        out.Char(',');
        out.Shortest(p.longitude);
        out.Char(',');
        if (p.height)
            out.Height(*p.height);
        out.LineEnd();
    }
}
