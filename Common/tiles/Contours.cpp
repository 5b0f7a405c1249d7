#include "tiles/Contours.h"

#include <algorithm>
#include <cmath>

namespace
{
// Lines within this many degrees either way are not drawn.
constexpr double kSmallest = 1e-7;
}

ContourTracer::ContourTracer(const ContourLevels& levels, int columns, double top, double left, double latitudeStep,
                             double longitudeStep, Emit emit)
    : m_levels(levels), m_columns(columns), m_top(top), m_left(left), m_latitudeStep(latitudeStep),
      m_longitudeStep(longitudeStep), m_emit(std::move(emit))
{
}

void ContourTracer::AddRow(const float* heights)
{
    if (m_row >= 0)
    {
        m_placedThisRow.clear();
        for (int c = 0; c + 1 < m_columns; ++c)
            Cell(c, m_previous.data(), heights);
        // After this row only the edges along its southern side can still
        // be met: the ends anywhere else are final.
        std::vector<EndKey> dead = m_carried;
        m_carried.clear();
        const std::int64_t southFirst = (static_cast<std::int64_t>(m_row) + 1) * m_columns * 2;
        const std::int64_t southEnd = southFirst + static_cast<std::int64_t>(m_columns) * 2;
        for (const EndKey& key : m_placedThisRow)
        {
            const bool south = key.edge >= southFirst && key.edge < southEnd && key.edge % 2 == 0;
            (south ? m_carried : dead).push_back(key);
        }
        KillEnds(dead);
    }
    m_previous.assign(heights, heights + m_columns);
    ++m_row;
}

void ContourTracer::Finish()
{
    for (int line = 0; line < static_cast<int>(m_lines.size()); ++line)
        if (m_lines[line].live)
            Hand(line);
    m_ends.clear();
    m_carried.clear();
}

void ContourTracer::Cell(int c, const float* north, const float* south)
{
    const double a = north[c], b = north[c + 1], cc = south[c + 1], d = south[c];
    // A void corner: nothing is drawn in the cell (NaN fails every test below).
    if (!(std::isfinite(a) && std::isfinite(b) && std::isfinite(cc) && std::isfinite(d)))
        return;
    const double low = std::min({a, b, cc, d}), high = std::max({a, b, cc, d});
    if (!(high > low))
        return;
    // The levels that cross: low < level <= high.
    const double interval = m_levels.interval, base = m_levels.base;
    long kLow = static_cast<long>(std::floor((low - base) / interval)) + 1;
    long kHigh = static_cast<long>(std::floor((high - base) / interval));
    while (m_levels.Level(kLow - 1) > low)
        --kLow;
    while (m_levels.Level(kLow) <= low)
        ++kLow;
    while (m_levels.Level(kHigh + 1) <= high)
        ++kHigh;
    while (m_levels.Level(kHigh) > high)
        --kHigh;
    const std::int64_t r = m_row;
    const std::int64_t w = m_columns;
    const std::int64_t topEdge = (r * w + c) * 2, bottomEdge = ((r + 1) * w + c) * 2;
    const std::int64_t leftEdge = (r * w + c) * 2 + 1, rightEdge = (r * w + c + 1) * 2 + 1;
    const double northLatitude = m_top - static_cast<double>(r) * m_latitudeStep;
    const double southLatitude = m_top - static_cast<double>(r + 1) * m_latitudeStep;
    const double westLongitude = m_left + c * m_longitudeStep, eastLongitude = m_left + (c + 1) * m_longitudeStep;
    for (long k = kLow; k <= kHigh; ++k)
    {
        const double level = m_levels.Level(k);
        const bool A = a >= level, B = b >= level, C = cc >= level, D = d >= level;
        // A sample on the level counts as above it, and is placed a hair
        // above for the crossings: lines pass beside it, never through it
        // from several edges at one point.
        const double hair = m_levels.interval * 1e-6;
        const double ah = a == level ? a + hair : a, bh = b == level ? b + hair : b;
        const double ch = cc == level ? cc + hair : cc, dh = d == level ? d + hair : d;
        // Where the level crosses each edge, always reckoned from the edge's
        // western or northern end, so that the two cells of an edge agree.
        const auto top = [&] {
            return std::make_pair(westLongitude + (level - ah) / (bh - ah) * m_longitudeStep, northLatitude);
        };
        const auto bottom = [&] {
            return std::make_pair(westLongitude + (level - dh) / (ch - dh) * m_longitudeStep, southLatitude);
        };
        const auto left = [&] {
            return std::make_pair(westLongitude, northLatitude - (level - ah) / (dh - ah) * m_latitudeStep);
        };
        const auto right = [&] {
            return std::make_pair(eastLongitude, northLatitude - (level - bh) / (ch - bh) * m_latitudeStep);
        };
        if (A == C && B == D && A != B)
        {
            // A saddle: the centre decides which corners its lines cut off.
            const bool centreAbove = (a + b + cc + d) / 4 >= level;
            if (A == centreAbove)
            {
                Segment(k, topEdge, top(), rightEdge, right());
                Segment(k, leftEdge, left(), bottomEdge, bottom());
            }
            else
            {
                Segment(k, topEdge, top(), leftEdge, left());
                Segment(k, rightEdge, right(), bottomEdge, bottom());
            }
            continue;
        }
        std::int64_t edges[2];
        std::pair<double, double> points[2];
        int n = 0;
        if (A != B)
        {
            edges[n] = topEdge;
            points[n++] = top();
        }
        if (B != C)
        {
            edges[n] = rightEdge;
            points[n++] = right();
        }
        if (D != C)
        {
            edges[n] = bottomEdge;
            points[n++] = bottom();
        }
        if (A != D && n < 2)
        {
            edges[n] = leftEdge;
            points[n++] = left();
        }
        if (n == 2)
            Segment(k, edges[0], points[0], edges[1], points[1]);
    }
}

int ContourTracer::NewLine(long k)
{
    int line;
    if (!m_free.empty())
    {
        line = m_free.back();
        m_free.pop_back();
    }
    else
    {
        line = static_cast<int>(m_lines.size());
        m_lines.emplace_back();
    }
    Line& l = m_lines[line];
    l.points.clear();
    l.line.k = k;
    l.line.closed = false;
    l.headKey = l.tailKey = -1;
    l.live = true;
    return line;
}

void ContourTracer::PlaceEnd(int line, bool head, long k, std::int64_t edge)
{
    m_ends[EndKey{k, edge}] = End{line, head};
    (head ? m_lines[line].headKey : m_lines[line].tailKey) = edge;
    m_placedThisRow.push_back(EndKey{k, edge});
}

void ContourTracer::Segment(long k, std::int64_t edgeA, std::pair<double, double> a, std::int64_t edgeB,
                            std::pair<double, double> b)
{
    const auto foundA = m_ends.find(EndKey{k, edgeA});
    const auto foundB = m_ends.find(EndKey{k, edgeB});
    const bool atA = foundA != m_ends.end(), atB = foundB != m_ends.end();
    if (!atA && !atB)
    {
        const int line = NewLine(k);
        m_lines[line].points = {a, b};
        PlaceEnd(line, true, k, edgeA);
        PlaceEnd(line, false, k, edgeB);
        return;
    }
    if (atA != atB)
    {
        // One line grows by the far point, its end moving to the far edge.
        const End end = atA ? foundA->second : foundB->second;
        m_ends.erase(atA ? foundA : foundB);
        Line& l = m_lines[end.line];
        const std::pair<double, double> far = atA ? b : a;
        if (end.head)
            l.points.push_front(far);
        else
            l.points.push_back(far);
        PlaceEnd(end.line, end.head, k, atA ? edgeB : edgeA);
        return;
    }
    End endA = foundA->second, endB = foundB->second;
    m_ends.erase(foundA);
    m_ends.erase(m_ends.find(EndKey{k, edgeB}));
    if (endA.line == endB.line)
    {
        // The line meets itself: a closed ring.
        Line& l = m_lines[endA.line];
        l.points.push_back(l.points.front());
        l.headKey = l.tailKey = -1;
        l.line.closed = true;
        Hand(endA.line);
        return;
    }
    // Two lines become one: the shorter is turned as the join needs and
    // copied onto the longer's end, which keeps its place and its other end.
    const bool aLonger = m_lines[endA.line].points.size() >= m_lines[endB.line].points.size();
    const End longEnd = aLonger ? endA : endB, shortEnd = aLonger ? endB : endA;
    Line& longer = m_lines[longEnd.line];
    Line& shorter = m_lines[shortEnd.line];
    // Onto the longer's tail the shorter comes head first; onto its head,
    // tail last.
    if (shortEnd.head != !longEnd.head)
    {
        std::reverse(shorter.points.begin(), shorter.points.end());
        std::swap(shorter.headKey, shorter.tailKey);
    }
    if (!longEnd.head)
    {
        longer.points.insert(longer.points.end(), shorter.points.begin(), shorter.points.end());
        longer.tailKey = shorter.tailKey;
        if (longer.tailKey >= 0)
            m_ends[EndKey{k, longer.tailKey}] = End{longEnd.line, false};
    }
    else
    {
        longer.points.insert(longer.points.begin(), shorter.points.begin(), shorter.points.end());
        longer.headKey = shorter.headKey;
        if (longer.headKey >= 0)
            m_ends[EndKey{k, longer.headKey}] = End{longEnd.line, true};
    }
    shorter.live = false;
    shorter.points.clear();
    m_free.push_back(shortEnd.line);
    if (longer.headKey < 0 && longer.tailKey < 0)
        Hand(longEnd.line);
}

void ContourTracer::KillEnds(const std::vector<EndKey>& keys)
{
    for (const EndKey& key : keys)
    {
        const auto found = m_ends.find(key);
        if (found == m_ends.end())
            continue;
        const End end = found->second;
        m_ends.erase(found);
        Line& l = m_lines[end.line];
        (end.head ? l.headKey : l.tailKey) = -1;
        if (l.headKey < 0 && l.tailKey < 0)
            Hand(end.line);
    }
}

void ContourTracer::Hand(int line)
{
    Line& l = m_lines[line];
    l.line.elevation = m_levels.Level(l.line.k);
    l.line.index = m_levels.IsIndex(l.line.k);
    l.line.points.assign(l.points.begin(), l.points.end());
    l.points.clear();
    l.live = false;
    // A line around a lone sample on the level spans less than the output's
    // last decimal (1e-7 degrees): nothing to draw.
    double west = l.line.points[0].first, east = west, south = l.line.points[0].second, north = south;
    for (const auto& p : l.line.points)
    {
        west = std::min(west, p.first);
        east = std::max(east, p.first);
        south = std::min(south, p.second);
        north = std::max(north, p.second);
    }
    if (east - west >= kSmallest || north - south >= kSmallest)
        m_emit(l.line);
    l.line.points.clear();
    m_free.push_back(line);
}

namespace
{
// Metres a degree of latitude and of longitude at `latitude` on the WGS 84
// ellipsoid: the meridional radius, and the prime-vertical radius times
// the cosine of the latitude.
std::pair<double, double> MetresPerDegree(double latitude)
{
    constexpr double a = 6378137.0, f = 1 / 298.257223563, e2 = f * (2 - f);
    const double phi = latitude * M_PI / 180, s = std::sin(phi);
    const double w = std::sqrt(1 - e2 * s * s);
    const double meridional = a * (1 - e2) / (w * w * w), primeVertical = a / w;
    return {meridional * M_PI / 180, primeVertical * std::cos(phi) * M_PI / 180};
}

// The squared distance in metres of p from the segment a-b (a point when
// they meet), the coordinates already in metres.
double SquaredDistance(std::pair<double, double> p, std::pair<double, double> a, std::pair<double, double> b)
{
    const double dx = b.first - a.first, dy = b.second - a.second;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((p.first - a.first) * dx + (p.second - a.second) * dy) / length2 : 0;
    t = std::max(0.0, std::min(1.0, t));
    const double x = a.first + t * dx - p.first, y = a.second + t * dy - p.second;
    return x * x + y * y;
}

// Marks the points of [first, last] that Douglas-Peucker keeps.
void Keep(const std::vector<std::pair<double, double>>& at, std::size_t first, std::size_t last, double tolerance2,
          std::vector<char>& kept)
{
    std::vector<std::pair<std::size_t, std::size_t>> spans{{first, last}};
    while (!spans.empty())
    {
        const auto [from, to] = spans.back();
        spans.pop_back();
        double farthest = -1;
        std::size_t which = from;
        for (std::size_t k = from + 1; k < to; ++k)
        {
            const double d = SquaredDistance(at[k], at[from], at[to]);
            if (d > farthest)
            {
                farthest = d;
                which = k;
            }
        }
        if (farthest > tolerance2)
        {
            kept[which] = 1;
            spans.emplace_back(from, which);
            spans.emplace_back(which, to);
        }
    }
}
}

void SimplifyLine(ContourLine& line, double metres)
{
    auto& points = line.points;
    if (points.size() < 3 || !(metres > 0))
        return;
    // Local metres: the line is short against the earth's curvature.
    double latitude = 0;
    for (const auto& p : points)
        latitude += p.second;
    const auto [perLatitude, perLongitude] = MetresPerDegree(latitude / static_cast<double>(points.size()));
    std::vector<std::pair<double, double>> at(points.size());
    for (std::size_t k = 0; k < points.size(); ++k)
        at[k] = {points[k].first * perLongitude, points[k].second * perLatitude};
    std::vector<char> kept(points.size(), 0);
    const std::size_t last = points.size() - 1;
    kept[0] = kept[last] = 1;
    const double tolerance2 = metres * metres;
    if (line.closed)
    {
        // A ring: split at the point farthest from its start, each half
        // simplified with its ends kept, and a third corner at least.
        std::size_t far = 1;
        for (std::size_t k = 1; k < last; ++k)
            if (SquaredDistance(at[k], at[0], at[0]) > SquaredDistance(at[far], at[0], at[0]))
                far = k;
        kept[far] = 1;
        Keep(at, 0, far, tolerance2, kept);
        Keep(at, far, last, tolerance2, kept);
        std::size_t corners = 0;
        for (char k : kept)
            corners += k;
        if (corners < 4)
        {
            // The point farthest from the line through the two kept.
            std::size_t third = 0;
            double farthest = -1;
            for (std::size_t k = 1; k < last; ++k)
                if (!kept[k] && SquaredDistance(at[k], at[0], at[far]) > farthest)
                {
                    farthest = SquaredDistance(at[k], at[0], at[far]);
                    third = k;
                }
            if (third)
                kept[third] = 1;
        }
    }
    else
        Keep(at, 0, last, tolerance2, kept);
    std::size_t n = 0;
    for (std::size_t k = 0; k < points.size(); ++k)
        if (kept[k])
            points[n++] = points[k];
    points.resize(n);
}
