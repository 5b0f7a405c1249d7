// The tile store shared by many threads, and the samplers over it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include <wx/filefn.h>

#include "TestSupport.h"
#include "platform/kvPlatform.h"
#include "points/PointHeights.h"
#include "points/PointsJob.h"
#include "tiles/HGTList.h"
#include "tiles/TileSampler.h"
#include "tiles/TileStore.h"

namespace
{
// What a 3-arc-second tile takes in memory: its samples' room, in whole huge pages.
const std::size_t kTileBytes = kvPlatform::SamplesRoom(std::size_t(1201) * 1201);

class TileStoreTest : public ::testing::Test
{
protected:
    TempDir dir;
    RecordingLog log;

    // Tile N(lat)E(lon), whose heights tell the tile and the sample apart.
    void Tile(int lat, int lon)
    {
        ASSERT_TRUE(WriteTile(dir.File(wxString::Format("N%02dE%03d.hgt", lat, lon)), 1201,
                              [=](int i, int j) { return lat * 100 + lon + (i + j) % 7; }));
    }
};
}

TEST_F(TileStoreTest, ThreadsAndInterpolationsShareEachTileLoadedOnce)
{
    for (int k = 0; k < 6; ++k)
        Tile(40 + k, 10);
    // Every thread's answers, one interpolation each, against one list of
    // its own reading alone.
    const std::vector<Interpolation> modes = {Interpolation::Nearest, Interpolation::Bilinear, Interpolation::Cubic};
    std::vector<std::vector<double>> expected(modes.size());
    for (std::size_t m = 0; m < modes.size(); ++m)
    {
        HGTList alone;
        alone.m_folder = dir.Path();
        alone.SetInterpolation(modes[m]);
        for (int p = 0; p < 600; ++p)
            expected[m].push_back(alone.GetHeight(40 + p / 100.0 + 0.0037, 10.5 + (p % 13) / 37.0));
    }
    auto store = std::make_shared<TileStore>(dir.Path());
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            const std::size_t m = static_cast<std::size_t>(t) % modes.size();
            HGTList shared(store);
            shared.SetInterpolation(modes[m]);
            for (int round = 0; round < 3; ++round)
                for (int p = 0; p < 600; ++p)
                    wrong += shared.GetHeight(40 + p / 100.0 + 0.0037, 10.5 + (p % 13) / 37.0) != expected[m][p];
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(store->Loads(), 6u);   // each tile once, whatever the threads and interpolations
    EXPECT_EQ(store->LoadedBytes(), 6 * kTileBytes);
    EXPECT_TRUE(log.records.empty());
}

TEST_F(TileStoreTest, TheBudgetHoldsWhateverTheThreads)
{
    for (int k = 0; k < 12; ++k)
        Tile(30 + k, 20);
    auto store = std::make_shared<TileStore>(dir.Path());
    store->SetMemoryBudget(3 * kTileBytes);
    std::atomic<std::size_t> most{0};
    std::atomic<int> missing{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            PointHeights heights(store, Interpolation::Bilinear);
            for (int round = 0; round < 3; ++round)
                for (int k = 0; k < 12; ++k)
                {
                    PointsReport report;
                    missing += !heights.Lookup(30 + (k + t * 3) % 12 + 0.5, 20.5, report);
                    std::size_t now = store->LoadedBytes(), seen = most;
                    while (now > seen && !most.compare_exchange_weak(seen, now))
                    {
                    }
                }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(missing, 0);
    EXPECT_LE(most, 3 * kTileBytes);
    EXPECT_GT(store->Loads(), 12u);   // let go and loaded again
}

TEST_F(TileStoreTest, ASamplerHoldsItsTileWhileTheStoreLetsItGo)
{
    Tile(45, 6);
    Tile(46, 6);
    auto store = std::make_shared<TileStore>(dir.Path());
    store->SetMemoryBudget(kTileBytes);
    TileSampler first(store), second(store);
    const double a = first.Height(45.5, 6.5);
    EXPECT_EQ(second.Height(46.5, 6.5), 4606 + (600 + 600) % 7);   // the store lets N45E006 go
    EXPECT_EQ(store->LoadedBytes(), kTileBytes);
    // Still valid for the sampler that holds it, without a load.
    const unsigned long loads = store->Loads();
    EXPECT_EQ(first.Height(45.5, 6.5 + 1 / 1200.0), 4506 + (600 + 601) % 7);
    EXPECT_EQ(a, 4506 + (600 + 600) % 7);
    EXPECT_EQ(store->Loads(), loads);
}

TEST_F(TileStoreTest, RefreshFindsTilesAddedSinceAndKeepsNoneTooLong)
{
    Tile(45, 6);
    auto store = std::make_shared<TileStore>(dir.Path());
    TileSampler sampler(store);
    EXPECT_EQ(sampler.Height(46.5, 6.5), HGT_MISSING_TILE);
    Tile(46, 6);
    EXPECT_EQ(sampler.Height(46.5, 6.5), HGT_MISSING_TILE);   // the listing is kept until asked again
    store->Refresh();
    EXPECT_EQ(sampler.Height(46.5, 6.5), 4606 + (600 + 600) % 7);
    EXPECT_EQ(store->Generation(), 1u);
}

TEST_F(TileStoreTest, AFolderThatChangedIsListedAgainAndOneThatDidNotKeepsItsTiles)
{
    Tile(45, 6);
    ASSERT_TRUE(wxMkdir(dir.File("N46")));
    auto store = std::make_shared<TileStore>(dir.Path());
    TileSampler sampler(store);
    ASSERT_EQ(sampler.Height(45.5, 6.5), 4506 + (600 + 600) % 7);
    const unsigned long loads = store->Loads();
    // Nothing changed: no new listing, the tile loaded stays.
    EXPECT_FALSE(store->RefreshIfChanged());
    EXPECT_EQ(store->Generation(), 0u);
    EXPECT_EQ(sampler.Height(45.5, 6.5), 4506 + (600 + 600) % 7);
    EXPECT_EQ(store->Loads(), loads);
    // A tile put in a band subfolder changes only that subfolder.
    ASSERT_TRUE(WriteTile(dir.File("N46/N46E006.hgt"), 1201, [](int i, int j) { return 4606 + (i + j) % 7; }));
    EXPECT_TRUE(store->RefreshIfChanged());
    EXPECT_EQ(sampler.Height(46.5, 6.5), 4606 + (600 + 600) % 7);
    // The folder renamed away, then back: each is a change.
    const wxString away = dir.Path() + "-away";
    ASSERT_EQ(::rename(dir.Path().utf8_str(), away.utf8_str()), 0);
    EXPECT_TRUE(store->RefreshIfChanged());
    EXPECT_EQ(sampler.Height(45.5, 6.5), HGT_MISSING_TILE);
    ASSERT_EQ(::rename(away.utf8_str(), dir.Path().utf8_str()), 0);
    EXPECT_TRUE(store->RefreshIfChanged());
    EXPECT_EQ(sampler.Height(45.5, 6.5), 4506 + (600 + 600) % 7);
    EXPECT_FALSE(store->RefreshIfChanged());
}

TEST_F(TileStoreTest, AFloatHeightKeepsItsFractionWithoutARoundTrip)
{
    // Fractions of every size, whatever whole metre they lie near.
    TestGeoTiff raster;
    raster.value = [](int i, int j) { return 1000.0 + i * 0.37 + j * 0.011; };
    ASSERT_TRUE(WriteGeoTiff(dir.File("Copernicus_DSM_COG_10_N45_00_E006_00_DEM.tif"), raster));
    HGTList tiles;
    tiles.m_folder = dir.Path();
    tiles.SetNearest(true);
    for (int i = 0; i < 35; i += 5)
        for (int j = 0; j < 35; j += 3)
        {
            const double h = tiles.GetHeight(46 - i / 36.0, 6 + j / 36.0);
            EXPECT_DOUBLE_EQ(h, static_cast<float>(1000.0 + i * 0.37 + j * 0.011)) << i << "," << j;
            EXPECT_EQ(tiles.GetAltitude(46 - i / 36.0, 6 + j / 36.0), RoundHalfUp(h));
        }
}
