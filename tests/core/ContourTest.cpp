// Contour lines traced over a lattice given a row at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "tiles/Contours.h"

namespace
{
const float kVoid = std::numeric_limits<float>::quiet_NaN();

// Traces `rows` x `columns` samples of height(i, j) on a lattice of unit
// steps (row 0 at latitude 0, going south; column 0 at longitude 0).
struct Traced
{
    std::vector<ContourLine> lines;
    std::size_t beforeFinish = 0;   ///< lines handed over before the last row was in

    Traced(int rows, int columns, const ContourLevels& levels, const std::function<float(int, int)>& height)
    {
        ContourTracer tracer(levels, columns, 0, 0, 1, 1, [this](ContourLine& line) { lines.push_back(line); });
        std::vector<float> row(static_cast<std::size_t>(columns));
        for (int i = 0; i < rows; ++i)
        {
            for (int j = 0; j < columns; ++j)
                row[static_cast<std::size_t>(j)] = height(i, j);
            tracer.AddRow(row.data());
        }
        beforeFinish = lines.size();
        tracer.Finish();
    }
    std::vector<const ContourLine*> At(double elevation) const
    {
        std::vector<const ContourLine*> found;
        for (const ContourLine& line : lines)
            if (line.elevation == elevation)
                found.push_back(&line);
        return found;
    }
};

double Length(const ContourLine& line)
{
    double length = 0;
    for (std::size_t k = 1; k < line.points.size(); ++k)
        length += std::hypot(line.points[k].first - line.points[k - 1].first,
                             line.points[k].second - line.points[k - 1].second);
    return length;
}

// A cone: `peak` metres at (ci, cj), falling `slope` metres a sample.
std::function<float(int, int)> Cone(double ci, double cj, double peak, double slope)
{
    return [=](int i, int j) { return static_cast<float>(peak - slope * std::hypot(i - ci, j - cj)); };
}
}

TEST(ContourTest, AConeGivesOneClosedRingALevelOfTheRightLengthAndItsIndexLines)
{
    ContourLevels levels;
    levels.interval = 100;
    levels.index = 5;
    // Peak 1000 m at the centre, 10 m a sample: the 100 m ring has a radius of 90 samples.
    const Traced t(201, 201, levels, Cone(100.3, 99.7, 1000, 10));
    for (int level = 100; level <= 900; level += 100)
    {
        const auto rings = t.At(level);
        ASSERT_EQ(rings.size(), 1u) << level;
        const ContourLine& ring = *rings[0];
        EXPECT_TRUE(ring.closed) << level;
        EXPECT_EQ(ring.points.front(), ring.points.back()) << level;
        const double radius = (1000 - level) / 10.0;
        EXPECT_NEAR(Length(ring), 2 * M_PI * radius, 0.01 * 2 * M_PI * radius) << level;
        EXPECT_EQ(ring.index, level == 500) << level;
        // Every point lies on the level, as the lattice's bilinear surface
        // along the edges has it: within a sample of the true circle.
        for (const auto& p : ring.points)
            EXPECT_NEAR(std::hypot(-p.second - 100.3, p.first - 99.7), radius, 1.0) << level;
    }
    EXPECT_TRUE(t.At(1000).empty());   // the peak stays under 1000
    // Closed rings are handed over as soon as they close, not kept to the
    // end; the lines kept to the end are those that reach the southern edge.
    for (std::size_t k = 0; k < t.lines.size(); ++k)
    {
        if (t.lines[k].closed)
        {
            EXPECT_LT(k, t.beforeFinish) << t.lines[k].elevation;
        }
        if (k >= t.beforeFinish)
        {
            const auto& line = t.lines[k].points;
            EXPECT_TRUE(line.back().second == -200 || line.front().second == -200) << t.lines[k].elevation;
        }
    }
    EXPECT_LT(t.beforeFinish, t.lines.size());
}

TEST(ContourTest, TheBaseMovesTheLevelsAndTheIndexCountsFromIt)
{
    ContourLevels levels;
    levels.interval = 25;
    levels.base = 10;
    levels.index = 4;
    const Traced t(81, 81, levels, Cone(40, 40, 200, 5));
    for (const ContourLine& line : t.lines)
    {
        const double steps = (line.elevation - 10) / 25;
        EXPECT_EQ(steps, std::floor(steps)) << line.elevation;
        EXPECT_EQ(line.index, static_cast<long>(steps) % 4 == 0) << line.elevation;
    }
    EXPECT_EQ(t.At(185).size(), 1u);
    EXPECT_EQ(t.At(10).size(), 1u);
    EXPECT_TRUE(t.At(210).empty());
}

TEST(ContourTest, ALineStopsAtTheEdgeOfAVoidAndNothingIsDrawnInIt)
{
    ContourLevels levels;
    levels.interval = 100;
    // The cone's 500 m ring crosses a void band of columns 95 to 105.
    const auto cone = Cone(100, 100, 1000, 10);
    const Traced t(201, 201, levels, [&](int i, int j) { return j >= 95 && j <= 105 ? kVoid : cone(i, j); });
    const auto pieces = t.At(500);
    ASSERT_EQ(pieces.size(), 2u);   // the ring, cut in two
    for (const ContourLine* line : pieces)
    {
        EXPECT_FALSE(line->closed);
        // No point within the cells that touch a void sample.
        for (const auto& p : line->points)
            EXPECT_TRUE(p.first <= 94 || p.first >= 106) << p.first;
        // Both ends on the last column before the void, or the first after.
        for (const auto& end : {line->points.front(), line->points.back()})
            EXPECT_TRUE(end.first == 94 || end.first == 106) << end.first;
    }
}

TEST(ContourTest, ASaddleJoinsTheSamplesAboveWhenItsCentreIsAbove)
{
    // Two highs at the corners of the middle cell's one diagonal.
    struct Case
    {
        const char* what;
        float high, low;
        std::size_t lines;
    };
    const Case cases[] = {
        {"centre above: one ring around both highs", 10, 2, 1},
        {"centre below: a ring around each high", 8, 0, 2},
        {"centre on the level: above", 10, 0, 1},
    };
    ContourLevels levels;
    levels.interval = 5;
    for (const Case& c : cases)
    {
        const Traced t(4, 4, levels, [&](int i, int j) {
            if ((i == 1 && j == 1) || (i == 2 && j == 2))
                return c.high;
            if ((i == 1 && j == 2) || (i == 2 && j == 1))
                return c.low;
            return 0.0f;
        });
        EXPECT_EQ(t.At(5).size(), c.lines) << c.what;
        for (const ContourLine* line : t.At(5))
            EXPECT_TRUE(line->closed) << c.what;
    }
}

TEST(ContourTest, ASampleOnTheLevelCountsAsAbove)
{
    // A plateau at exactly 500 m in a plain at 400: the 500 m line goes
    // around the plateau, beside its samples, not through them.
    ContourLevels levels;
    levels.interval = 100;
    const Traced t(10, 10, levels, [](int i, int j) { return i >= 3 && i <= 6 && j >= 3 && j <= 5 ? 500.0f : 400.0f; });
    const auto rings = t.At(500);
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_TRUE(rings[0]->closed);
    for (const auto& p : rings[0]->points)
    {
        const bool onPlateau = -p.second >= 3 && -p.second <= 6 && p.first >= 3 && p.first <= 5;
        EXPECT_FALSE(onPlateau && p.first == std::round(p.first) && p.second == std::round(p.second))
            << "through a sample at " << p.first << ", " << p.second;
    }
    EXPECT_TRUE(t.At(400).empty());   // 400 everywhere else: nothing below it to cross
}

TEST(ContourTest, LinesThatLeaveTheLatticeEndAtItsEdgeAndWaitForTheEnd)
{
    // A ridge running north to south: each level is two lines from the
    // northern edge to the southern one.
    ContourLevels levels;
    levels.interval = 50;
    const Traced t(60, 41, levels, [](int, int j) { return static_cast<float>(300 - 10 * std::abs(j - 20)); });
    const auto lines = t.At(200);
    ASSERT_EQ(lines.size(), 2u);
    for (const ContourLine* line : lines)
    {
        EXPECT_FALSE(line->closed);
        EXPECT_NEAR(Length(*line), 59, 1e-9);
    }
}

TEST(ContourTest, SimplifyingKeepsTheEndsAndEveryPointWithinItsTolerance)
{
    // A wavy line along the equator, about 11 km, waves of 20 m.
    ContourLine line;
    for (int k = 0; k <= 1000; ++k)
        line.points.emplace_back(k * 1e-4, 20 / 111000.0 * std::sin(k * 0.3));
    const ContourLine original = line;
    struct Case
    {
        double metres;
        std::size_t most, least;
    };
    for (const Case c : {Case{50, 2, 2}, Case{10, 1001, 50}, Case{0.01, 1001, 900}})
    {
        ContourLine simplified = original;
        SimplifyLine(simplified, c.metres);
        EXPECT_LE(simplified.points.size(), c.most) << c.metres;
        EXPECT_GE(simplified.points.size(), c.least) << c.metres;
        EXPECT_EQ(simplified.points.front(), original.points.front());
        EXPECT_EQ(simplified.points.back(), original.points.back());
        // Every point dropped lies within the tolerance of the segment kept
        // over it (metres near the equator: 111,320 a degree of longitude,
        // 110,574 of latitude).
        const auto metresFrom = [](std::pair<double, double> p, std::pair<double, double> a,
                                   std::pair<double, double> b) {
            const double px = p.first * 111320, py = p.second * 110574, ax = a.first * 111320, ay = a.second * 110574;
            const double dx = b.first * 111320 - ax, dy = b.second * 110574 - ay;
            const double t = std::max(0.0, std::min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)));
            return std::hypot(ax + t * dx - px, ay + t * dy - py);
        };
        std::size_t at = 0;
        for (const auto& p : original.points)
        {
            while (at + 2 < simplified.points.size() && simplified.points[at + 1].first < p.first)
                ++at;
            EXPECT_LE(metresFrom(p, simplified.points[at], simplified.points[at + 1]), c.metres * 1.001)
                << c.metres << " at " << p.first;
        }
    }
}

TEST(ContourTest, ASimplifiedRingStaysClosedWithThreeCornersAtLeast)
{
    // A ring of 60 m across at 70 N, drawn with 200 points.
    ContourLine ring;
    ring.closed = true;
    for (int k = 0; k < 200; ++k)
    {
        const double angle = 2 * M_PI * k / 200;
        ring.points.emplace_back(10 + 30 / 38187.0 * std::cos(angle), 70 + 30 / 111694.0 * std::sin(angle));
    }
    ring.points.push_back(ring.points.front());
    for (double metres : {1.0, 100.0, 10000.0})
    {
        ContourLine simplified = ring;
        SimplifyLine(simplified, metres);
        EXPECT_EQ(simplified.points.front(), simplified.points.back()) << metres;
        EXPECT_GE(simplified.points.size(), 4u) << metres;
        if (metres == 1.0)
        {
            EXPECT_GT(simplified.points.size(), 10u);   // a metre off a circle of 30 m needs many sides
        }
    }
}
