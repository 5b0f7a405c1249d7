// Filling voids: hand-worked values, what may and may not be filled, and
// the tile set handing out filled tiles only when asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "TestSupport.h"
#include "tiles/HGTList.h"
#include "tiles/VoidFill.h"

namespace
{
const int N = 1201;

struct Grid
{
    std::vector<wxInt16> s = std::vector<wxInt16>(static_cast<std::size_t>(N) * N, 100);
    wxInt16& operator()(int r, int c) { return s[static_cast<std::size_t>(r) * N + c]; }
    wxInt16 operator()(int r, int c) const { return s[static_cast<std::size_t>(r) * N + c]; }
};

// The valid samples that touch the void holding (row, column), corners
// included, found here by a flood fill of the test's own.
std::vector<int> EdgeOf(const Grid& g, int row, int column)
{
    std::vector<char> seen(g.s.size(), 0);
    std::vector<std::pair<int, int>> todo{{row, column}};
    seen[static_cast<std::size_t>(row) * N + column] = 1;
    std::vector<int> edge;
    while (!todo.empty())
    {
        const auto [r, c] = todo.back();
        todo.pop_back();
        for (int dr = -1; dr <= 1; ++dr)
            for (int dc = -1; dc <= 1; ++dc)
            {
                const int rr = r + dr, cc = c + dc;
                if (rr < 0 || cc < 0 || rr >= N || cc >= N)
                    continue;
                const std::size_t at = static_cast<std::size_t>(rr) * N + cc;
                if (g.s[at] != HGT_VOID)
                    edge.push_back(g.s[at]);
                else if (!seen[at])
                {
                    seen[at] = 1;
                    todo.push_back({rr, cc});
                }
            }
    }
    return edge;
}
}

TEST(VoidFill, HandWorkedValues)
{
    // One void sample: four neighbours at distance 1 weigh 1 each, four
    // corners at distance √2 weigh ½ each: (10 + 20 + 30 + 40) / 6 = 16.7.
    Grid g;
    g(10, 10) = HGT_VOID;
    g(9, 10) = 10, g(11, 10) = 20, g(10, 11) = 30, g(10, 9) = 40;
    g(9, 9) = g(9, 11) = g(11, 9) = g(11, 11) = 0;
    // Two void samples side by side in a field rising 10 m a column: each
    // weighs the ten samples around the pair, the nearer ones more.
    for (int r = 19; r <= 21; ++r)
        for (int c = 19; c <= 22; ++c)
            g(r, c) = static_cast<wxInt16>(c * 10);
    g(20, 20) = g(20, 21) = HGT_VOID;
    EXPECT_EQ(VoidFill::Fill(g.s.data(), N, 100), 3u);
    EXPECT_EQ(g(10, 10), 17);
    EXPECT_EQ(g(20, 20), 201);   // 1133 / 5.65 = 200.53
    EXPECT_EQ(g(20, 21), 209);   // 1183.5 / 5.65 = 209.47
}

TEST(VoidFill, EveryVoidWithinTheDistanceIsFilledFromItsEdge)
{
    // Voids of many shapes over a field of varied heights.
    Grid g;
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c)
            g(r, c) = static_cast<wxInt16>((r * 37 + c * 91) % 2000 - 300);
    std::srand(7);
    for (int k = 0; k < 60; ++k)
    {
        const int h = 1 + std::rand() % 25, w = 1 + std::rand() % 25;
        const int r0 = std::rand() % (N - h), c0 = std::rand() % (N - w);
        for (int r = r0; r < r0 + h; ++r)
            for (int c = c0; c < c0 + w; ++c)
                g(r, c) = HGT_VOID;
    }
    for (int c = 0; c < 60; ++c)   // one void on the tile's edge, wider than the distance
        for (int r = 0; r < 30; ++r)
            g(r, 600 + c) = HGT_VOID;
    const int distance = 8;
    const Grid before = g;
    VoidFill::Fill(g.s.data(), N, distance);

    int filled = 0, left = 0;
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c)
        {
            if (before(r, c) != HGT_VOID)
            {
                ASSERT_EQ(g(r, c), before(r, c)) << "a valid sample changed at " << r << "," << c;
                continue;
            }
            // Is any sample the tile was loaded with within the distance?
            bool near = false;
            for (int dr = -distance; dr <= distance && !near; ++dr)
                for (int dc = -distance; dc <= distance && !near; ++dc)
                {
                    const int rr = r + dr, cc = c + dc;
                    near = rr >= 0 && cc >= 0 && rr < N && cc < N && dr * dr + dc * dc <= distance * distance &&
                           before(rr, cc) != HGT_VOID;
                }
            if (!near)
            {
                EXPECT_EQ(g(r, c), HGT_VOID) << "filled from too far at " << r << "," << c;
                ++left;
                continue;
            }
            ASSERT_NE(g(r, c), HGT_VOID) << "left void within the distance at " << r << "," << c;
            const std::vector<int> edge = EdgeOf(before, r, c);
            ASSERT_FALSE(edge.empty());
            EXPECT_GE(g(r, c), *std::min_element(edge.begin(), edge.end())) << r << "," << c;
            EXPECT_LE(g(r, c), *std::max_element(edge.begin(), edge.end())) << r << "," << c;
            ++filled;
        }
    EXPECT_GT(filled, 1000);
    EXPECT_GT(left, 0) << "the wide void should keep its middle";
}

TEST(VoidFill, NothingToFillFrom)
{
    Grid g;
    std::fill(g.s.begin(), g.s.end(), HGT_VOID);
    EXPECT_EQ(VoidFill::Fill(g.s.data(), N, 100), 0u);
    EXPECT_TRUE(std::all_of(g.s.begin(), g.s.end(), [](wxInt16 h) { return h == HGT_VOID; }));
    Grid full;
    EXPECT_EQ(VoidFill::Fill(full.s.data(), N, 100), 0u);   // no void at all
    g(5, 5) = 7;
    EXPECT_EQ(VoidFill::Fill(g.s.data(), N, 0), 0u);         // a distance of nothing
}

TEST(VoidFill, TheTileSetFillsOnlyWhenAsked)
{
    TempDir dir;
    ASSERT_TRUE(WriteTile(dir.File("N45E006.hgt"), N, [](int i, int j) {
        return i >= 500 && i < 510 && j >= 500 && j < 510 ? -32768 : 250;
    }));
    const double lat = 46 - 505.0 / 1200, lon = 6 + 505.0 / 1200;   // the void's middle
    HGTList tiles;
    tiles.m_folder = dir.Path();
    EXPECT_EQ(tiles.GetAltitude(lat, lon), HGT_VOID);
    tiles.Clear();
    tiles.SetVoidFill(VoidFill::kDefaultDistance);
    EXPECT_EQ(tiles.GetAltitude(lat, lon), 250);
    wxHGTFile tile;
    ASSERT_TRUE(tile.LoadFromFile(wxFileName(dir.File("N45E006.hgt")), false));
    EXPECT_EQ(tile.GetAltitude(lat, lon), HGT_VOID);
    // A ring three samples deep of the 10 x 10 void; its middle 4 x 4 stays.
    EXPECT_EQ(tile.FillVoids(3), 100u - 16);
    EXPECT_EQ(tile.GetAltitude(lat, lon), HGT_VOID);
}

TEST(VoidFill, EveryVoidFilledFromTheOutsideInWhenAsked)
{
    // A 300 x 300 void between a slope's two sides: within 100 samples of
    // its edge it is weighed as before; its middle, beyond that, is filled
    // ring by ring, each sample the mean of the heights around it, so no
    // sample stays void and none leaves the range of the edge.
    Grid g;
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c)
            g(r, c) = static_cast<wxInt16>(200 + c);
    for (int r = 400; r < 700; ++r)
        for (int c = 400; c < 700; ++c)
            g(r, c) = HGT_VOID;
    Grid weighed = g;
    const std::size_t within = VoidFill::Fill(weighed.s.data(), N, 100);
    std::size_t beyond = 0;
    EXPECT_EQ(VoidFill::Fill(g.s.data(), N, 100, true, &beyond), 300u * 300);
    EXPECT_EQ(within + beyond, 300u * 300);
    EXPECT_EQ(beyond, static_cast<std::size_t>(std::count(weighed.s.begin(), weighed.s.end(), HGT_VOID)));
    EXPECT_GT(beyond, 0u);
    for (int r = 400; r < 700; ++r)
        for (int c = 400; c < 700; ++c)
        {
            ASSERT_NE(g(r, c), HGT_VOID) << r << ", " << c;
            ASSERT_GE(g(r, c), 200 + 399) << r << ", " << c;
            ASSERT_LE(g(r, c), 200 + 700) << r << ", " << c;
            if (weighed(r, c) != HGT_VOID)
            {
                ASSERT_EQ(g(r, c), weighed(r, c)) << "a weighed sample changed at " << r << ", " << c;
            }
        }
    // The first inward ring, by hand: each of its samples is the mean of
    // the weighed heights around it.
    int checked = 0;
    for (int r = 400; r < 700; ++r)
        for (int c = 400; c < 700; ++c)
        {
            if (weighed(r, c) != HGT_VOID)
                continue;
            long sum = 0;
            int n = 0;
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc)
                    if ((dr || dc) && weighed(r + dr, c + dc) != HGT_VOID)
                    {
                        sum += weighed(r + dr, c + dc);
                        ++n;
                    }
            if (n == 0)
                continue;   // a later ring
            ASSERT_EQ(g(r, c), RoundHalfUp(static_cast<double>(sum) / n)) << r << ", " << c;
            ++checked;
        }
    EXPECT_GT(checked, 100);
    // A grid of voids only has nothing to fill from, asked or not.
    Grid empty;
    std::fill(empty.s.begin(), empty.s.end(), HGT_VOID);
    EXPECT_EQ(VoidFill::Fill(empty.s.data(), N, 100, true, &beyond), 0u);
    EXPECT_EQ(beyond, 0u);
}
