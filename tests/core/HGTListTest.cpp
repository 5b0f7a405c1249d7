#include <gtest/gtest.h>

#include <cmath>

#include "HGTList.h"
#include "TestSupport.h"

namespace
{
class HGTListTest : public ::testing::Test
{
protected:
    TempDir dir;
    RecordingLog log;
    HGTList list;

    void SetUp() override { list.m_folder = dir.Path(); }
    // A 3-arc-second tile whose every sample is `value`.
    void Tile(const wxString& name, int value)
    {
        ASSERT_TRUE(WriteTile(dir.File(name + ".hgt"), 1201, [=](int, int) { return value; }));
    }
};
}

TEST(HGTListNames, TileNames)
{
    struct Case { double lat, lon; const char* name; };
    const Case cases[] = {
        {45.5, 6.2, "N45E006"}, {-33.5, 150.5, "S34E150"}, {51.2, -0.5, "N51W001"},
        {-0.5, -0.5, "S01W001"}, {-45.0, 170.0, "S45E170"}, {10.0, 190.0, "N10W170"},
        {-0.0, -0.0, "N00E000"}, {-33.0, 150.0, "S33E150"}, {89.9, 179.9, "N89E179"},
        {-90.0, -180.0, "S90W180"}, {0.0, 540.0, "N00E180"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HGTList::GetTileName(c.lat, c.lon), c.name) << c.lat << ", " << c.lon;
}

TEST_F(HGTListTest, LooksUpHeightsInTheCoveringTile)
{
    Tile("S34E150", 120);
    Tile("S33E150", 330);
    Tile("N10W170", 17);
    EXPECT_EQ(list.GetAltitude(-33.5, 150.5), 120);
    EXPECT_EQ(list.GetAltitude(-33.0, 150.5), 330);    // a whole degree belongs to the tile it starts
    EXPECT_EQ(list.GetAltitude(10.5, 190.5), 17);      // 190.5 is looked up as -169.5
    EXPECT_EQ(list.GetAltitude(-33.5, 150.5), 120);
    EXPECT_EQ(list.m_tiles.size(), 3u);
    EXPECT_TRUE(list.IsValid());
    EXPECT_TRUE(log.records.empty());
}

TEST_F(HGTListTest, ATileIsReadFromDiskOnceUntilClear)
{
    Tile("N45E006", 100);
    EXPECT_EQ(list.GetAltitude(45.5, 6.5), 100);
    Tile("N45E006", 200);    // a changed file is not read again ...
    EXPECT_EQ(list.GetAltitude(45.25, 6.75), 100);
    EXPECT_EQ(list.GetAltitude(45.5, 6.5), 100);
    list.Clear();            // ... until the cache is emptied
    EXPECT_TRUE(list.m_tiles.empty());
    EXPECT_EQ(list.GetAltitude(45.5, 6.5), 200);
}

TEST_F(HGTListTest, AMissingTileIsSilentAndRememberedUntilClear)
{
    EXPECT_EQ(list.GetAltitude(45.5, 6.5), HGT_MISSING_TILE);
    ASSERT_EQ(list.m_tiles.count("N45E006"), 1u);
    EXPECT_FALSE(list.m_tiles["N45E006"]);
    Tile("N45E006", 100);
    EXPECT_EQ(list.GetAltitude(45.5, 6.5), HGT_MISSING_TILE);
    EXPECT_TRUE(log.records.empty());
    list.Clear();
    EXPECT_EQ(list.GetAltitude(45.5, 6.5), 100);
}

TEST_F(HGTListTest, AnUnloadableTileIsReportedOnce)
{
    ASSERT_TRUE(WriteFileBytes(dir.File("N45E006.hgt"), "short"));
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(list.GetAltitude(45.1 + k * 0.2, 6.5), HGT_MISSING_TILE);
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_EQ(log.records[0].text, "Error: Unsupported HGT file size: " + dir.File("N45E006.hgt"));
    EXPECT_EQ(log.records[0].function, "wxHGTFile::LoadFromFile");
}

TEST_F(HGTListTest, AnInvalidFolderIsReportedOnEveryLookup)
{
    for (const wxString& folder : {wxString(), dir.File("absent")})
    {
        log.Clear();
        list.m_folder = folder;
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_EQ(list.GetAltitude(45.5, 6.5), HGT_VOID);
            EXPECT_FALSE(list.IsValid());
        }
        ASSERT_EQ(log.records.size(), 3u);
        for (const auto& r : log.records)
        {
            EXPECT_EQ(r.text, "Error: Invalid Path to SRTM HGT Files: " + folder);
            EXPECT_EQ(r.function, "HGTList::GetAltitude");
        }
        EXPECT_TRUE(list.m_tiles.empty());
    }
}

TEST_F(HGTListTest, AFolderCreatedLaterCountsFromTheNextLookup)
{
    const wxString later = dir.File("later");
    list.m_folder = later;
    EXPECT_EQ(list.GetAltitude(45.5, 6.5), HGT_VOID);
    ASSERT_TRUE(wxFileName::Mkdir(later));
    ASSERT_TRUE(WriteTile(later + "/N45E006.hgt", 1201, [](int, int) { return 55; }));
    EXPECT_FALSE(list.IsValid());     // still marked by the rejected lookup
    EXPECT_EQ(list.GetAltitude(45.5, 6.5), 55);
    EXPECT_TRUE(list.IsValid());

    list.m_folder = dir.File("absent");
    EXPECT_EQ(list.GetAltitude(45.5, 6.5), HGT_VOID);
    list.Clear();
    EXPECT_FALSE(list.m_invalidFolder);
}

TEST_F(HGTListTest, APathWithPercentSignsIsShownAsItStands)
{
    list.m_folder = dir.File("100%s %d%%");
    EXPECT_EQ(list.GetAltitude(1.5, 1.5), HGT_VOID);
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_EQ(log.records[0].text, "Error: Invalid Path to SRTM HGT Files: " + list.m_folder);
}

TEST_F(HGTListTest, PointsWithoutAFinitePositionAreVoid)
{
    Tile("N00E000", 5);
    for (double bad : {NAN, INFINITY, -INFINITY})
    {
        EXPECT_EQ(list.GetAltitude(bad, 0.5), HGT_VOID);
        EXPECT_EQ(list.GetAltitude(0.5, bad), HGT_VOID);
    }
    EXPECT_EQ(list.GetAltitude(1e300, 0.5), HGT_MISSING_TILE);   // far off the globe: no such tile
    EXPECT_EQ(list.GetAltitude(0.5, 0.5), 5);
}

TEST_F(HGTListTest, ClearReleasesEveryTile)
{
    Tile("N45E006", 1);
    Tile("N45E007", 2);
    EXPECT_EQ(list.GetAltitude(45.5, 6.5), 1);
    EXPECT_EQ(list.GetAltitude(45.5, 7.5), 2);
    EXPECT_EQ(list.GetAltitude(46.5, 7.5), HGT_MISSING_TILE);
    EXPECT_EQ(list.m_tiles.size(), 3u);
    list.Clear();
    EXPECT_TRUE(list.m_tiles.empty());
    EXPECT_FALSE(list.m_invalidFolder);
    EXPECT_EQ(list.GetAltitude(45.5, 7.5), 2);
}

TEST_F(HGTListTest, MissingFilesOfARectangle)
{
    Tile("S34E150", 1);
    struct Case { double bottom, top, left, right; std::vector<wxString> expected; };
    const Case cases[] = {
        {-34, -33, 150, 151, {"S34E151.hgt", "S33E150.hgt", "S33E151.hgt"}},
        {-33.5, -32.2, 150.5, 150.9, {"S33E150.hgt"}},
        {-34, -34, 150, 151, {}},
        {-34, -33, 151, 151, {}},
        {-33, -34, 150, 151, {}},
        {NAN, 1, 0, 1, {}},
        {-1, 1, -1, 1, {"S01W001.hgt", "S01E000.hgt", "S01E001.hgt", "N00W001.hgt", "N00E000.hgt",
                        "N00E001.hgt", "N01W001.hgt", "N01E000.hgt", "N01E001.hgt"}},
    };
    for (const auto& c : cases)
    {
        const wxArrayString got = list.GetMissingFiles(c.bottom, c.top, c.left, c.right);
        EXPECT_EQ(std::vector<wxString>(got.begin(), got.end()), c.expected)
            << c.bottom << " " << c.top << " " << c.left << " " << c.right;
    }
    EXPECT_TRUE(list.m_tiles.empty());   // the check neither reads nor fills the cache
}

TEST_F(HGTListTest, MissingFilesEndsForBoundsTooLargeToStepThrough)
{
    const wxArrayString got = list.GetMissingFiles(-INFINITY, INFINITY, 0, 0.5);
    EXPECT_EQ(got.size(), 1u);
    EXPECT_EQ(list.GetMissingFiles(1e300, 1.1e300, 0, 1.5).size(), 2u);
}

TEST_F(HGTListTest, ExactAnswersMatchTheSingleTile)
{
    ASSERT_TRUE(WriteTile(dir.File("N45E006.hgt"), 1201, [](int i, int j) { return (i * 7 + j * 3) % 1000; }));
    wxHGTFile tile;
    ASSERT_TRUE(tile.LoadFromFile(wxFileName(dir.File("N45E006.hgt")), true));
    for (int k = 0; k < 500; ++k)
    {
        const double lat = 45 + k * 0.00199, lon = 6 + k * 0.00173;
        ASSERT_EQ(list.GetAltitude(lat, lon), tile.GetAltitude(lat, lon));
        ASSERT_EQ(list.GetAltitude(lat, lon + 360), tile.GetAltitude(lat, lon));
    }
}
