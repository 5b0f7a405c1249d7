// The tile set: lookups across tiles, the cache and the missing tiles.
#include <gtest/gtest.h>

#include <cmath>

#include "tiles/HGTList.h"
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
        {-90.0, -180.0, "S90W180"},
        // Longitudes wrap into -180 .. 180, where 180 is -180; the pole is
        // in the N89 tiles. No N90 or E180 tile exists.
        {0.0, 540.0, "N00W180"}, {44.5, 180.0, "N44W180"}, {44.5, -180.0, "N44W180"},
        {10.0, -200.0, "N10E160"}, {10.0, -540.0, "N10W180"}, {90.0, 0.5, "N89E000"},
        {90.0, -180.0, "N89W180"}, {89.0, 179.99, "N89E179"},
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
        EXPECT_EQ(list.GetAltitude(45.1 + k * 0.2, 6.5), HGT_VOID);   // its heights are unknown, not sea level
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

TEST_F(HGTListTest, MissingFilesOfAGrid)
{
    Tile("S34E150", 1);
    Tile("N44W072", 1);
    Tile("N45E006", 1);
    struct Case { double bottom, top, left, right, res; std::vector<wxString> expected; };
    const Case cases[] = {
        // A tile's own square: its top row and right column lie on the edges
        // it shares with the tiles north and east, and it holds them itself.
        {-34, -33, 150, 151, 0.5, {}},
        {44, 45, -72, -71, 0.25, {}},
        // Rows above a whole degree need the tile north of it, whatever the
        // whole-degree steps from the corner would miss.
        {44.5, 45.2, -72, -71.5, 0.035, {"N45W072.hgt"}},
        // The last row may pass the bottom bound by up to half a step.
        {45.05, 45.5, 6.1, 6.4, 0.3, {"N44E006.hgt"}},
        // ... or stop short of it, and then needs nothing below.
        {44.95, 45.5, 6.1, 6.4, 0.4, {}},
        {-33.5, -32.2, 150.5, 150.9, 0.1, {"S33E150.hgt"}},
        // The top row lies on the northern edges of the N00 tiles and the
        // right column on the eastern edges of the E000 tiles, which the list
        // asks for already: no N01 or E001 tile is needed.
        {-1, 1, -1, 1, 0.5, {"S01W001.hgt", "S01E000.hgt", "N00W001.hgt", "N00E000.hgt"}},
        {-35.5, -34.5, 150.5, 151, 0.1, {"S36E150.hgt", "S35E150.hgt"}},
        // Rows only on whole degrees: each tile holds its own southern row
        // and the row on its northern edge.
        {44, 47, 10, 10.5, 1, {"N44E010.hgt", "N46E010.hgt"}},
        // Longitudes above 180 wrap round, each tile named once.
        {10.2, 10.8, 170, 530, 90, {"N10W100.hgt", "N10W010.hgt", "N10E080.hgt", "N10E170.hgt"}},
        // No grid, no list.
        {-34, -34, 150, 151, 0.5, {}},
        {-34, -33, 151, 151, 0.5, {}},
        {-33, -34, 150, 151, 0.5, {}},
        {-34, -33, 150, 151, 0, {}},
        {NAN, 1, 0, 1, 0.5, {}},
    };
    for (const auto& c : cases)
    {
        const wxArrayString got = list.GetMissingFiles(c.bottom, c.top, c.left, c.right, c.res);
        EXPECT_EQ(std::vector<wxString>(got.begin(), got.end()), c.expected)
            << c.bottom << " " << c.top << " " << c.left << " " << c.right << " " << c.res;
    }
    EXPECT_TRUE(list.m_tiles.empty());   // the check neither reads nor fills the cache
}

TEST_F(HGTListTest, MissingFilesCountAnyNameAndCaseAsPresent)
{
    ASSERT_TRUE(wxFileName::Mkdir(dir.File("N46")));
    ASSERT_TRUE(wxFileName::Mkdir(dir.File("n47")));
    for (const char* name : {"n44e006.hgt", "N45E006.HGT.GZ", "N46/N46E006.SRTMGL1.hgt.zip", "n47/n47e006.hgt"})
        ASSERT_TRUE(WriteFileBytes(dir.File(name), "x"));   // present, whether or not it would load
    ASSERT_TRUE(wxFileName::Mkdir(dir.File("N48E006.hgt")));   // a folder is no tile
    ASSERT_TRUE(WriteFileBytes(dir.File("N49E006.hgt.bz2"), "x"));   // nor is another kind of file
    const wxArrayString got = list.GetMissingFiles(44.5, 49.5, 6.2, 6.8, 0.5);
    EXPECT_EQ(std::vector<wxString>(got.begin(), got.end()), (std::vector<wxString>{"N48E006.hgt", "N49E006.hgt"}));
}

TEST_F(HGTListTest, MissingFilesOfTheWholeGlobe)
{
    const wxArrayString got = list.GetMissingFiles(-90, 90, -180, 180, 0.001);
    // The North Pole's row lies on the N89 tiles' northern edges and the
    // 180th meridian on the E179 tiles' eastern edges: no N90 or E180 tile.
    EXPECT_EQ(got.size(), 180u * 360u);
    EXPECT_EQ(got.front(), "S90W180.hgt");
    EXPECT_EQ(got.back(), "N89E179.hgt");
}

TEST_F(HGTListTest, EdgePointsOfAMissingTileComeFromTheNeighbourHoldingThem)
{
    // N44W072 alone: the points on the southern and western edges of its
    // missing neighbours to the north and east lie on its own edges.
    auto value = [](int i, int j) { return 10 * i + j; };
    ASSERT_TRUE(WriteTile(dir.File("N44W072.hgt"), 1201, value));
    struct Case { double lat, lon; int expected; };
    const Case cases[] = {
        {45.0, -72.0, value(0, 0)},                       // N45W072's corner: exact sample
        {45.0, -71.5, value(0, 600)},                      // its southern edge
        {45.0, -71.5 + 1.0 / 2048, value(0, 601)},       // 0.586 of the way from one sample to the next
        {44.5, -71.0, value(600, 1200)},                   // N44W071's western edge
        {45.0, -71.0, value(0, 1200)},                     // N45W071's corner, from the south-west
        {45.5, -71.5, HGT_MISSING_TILE},                   // inside a missing tile
        {44.0, -71.0, value(1200, 1200)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(list.GetAltitude(c.lat, c.lon), c.expected) << c.lat << ", " << c.lon;

    // Along the edge only: a void across the edge does not spoil it, one on it does.
    list.Clear();
    ASSERT_TRUE(WriteTile(dir.File("N44W072.hgt"), 1201,
                          [](int i, int j) { return (i == 1 && j == 600) || (i == 0 && j == 900) ? -32768 : 50; }));
    EXPECT_EQ(list.GetAltitude(45.0, -71.5 + 1.5 / 3600), 50);
    EXPECT_EQ(list.GetAltitude(45.0, -71.25 + 1.5 / 3600), HGT_VOID);
    EXPECT_TRUE(log.records.empty());
}

TEST_F(HGTListTest, APresentTileAnswersItsOwnEdges)
{
    Tile("N44W072", 1);
    Tile("N45W072", 2);
    EXPECT_EQ(list.GetAltitude(45.0, -71.5), 2);   // the tile whose southern edge it is
    EXPECT_EQ(list.GetAltitude(44.5, -72.0), 1);
}

TEST_F(HGTListTest, ATileThatFailsToLoadGivesNoData)
{
    ASSERT_TRUE(WriteFileBytes(dir.File("N45E006.hgt"), "short"));
    EXPECT_FALSE(list.HadLoadFailure());
    EXPECT_EQ(list.GetAltitude(45.5, 6.5), HGT_VOID);
    EXPECT_EQ(list.GetAltitude(45.0, 6.5), HGT_VOID);   // no neighbour holds it: still no data
    EXPECT_TRUE(list.HadLoadFailure());
    EXPECT_EQ(list.GetAltitude(46.5, 6.5), HGT_MISSING_TILE);
    EXPECT_EQ(log.At(wxLOG_Error).size(), 1u);
    list.Clear();
    EXPECT_FALSE(list.HadLoadFailure());
}

TEST_F(HGTListTest, LongitudesAreWrappedOntoTheGlobe)
{
    ASSERT_TRUE(WriteTile(dir.File("N44W072.hgt"), 1201, [](int i, int j) { return i + j; }));
    for (double extra : {0.0, 360.0, 720.0, -360.0, -720.0})
        EXPECT_EQ(list.GetAltitude(44.5, -71.5 + extra), 600 + 600) << extra;
    EXPECT_EQ(list.GetAltitude(44.5, -71.5 + 1080), HGT_MISSING_TILE);   // beyond what any command takes
}

// One meridian, 180 or -180, and one pole, whatever the folder: the tile set
// of .hgt tiles alone, and the one that also holds a GeoTIFF (elsewhere).
TEST_F(HGTListTest, TheMeridianOf180AndThePoleHaveOneAnswerEachWay)
{
    const auto east = [](int i, int j) { return i + j; };
    const auto west = [](int i, int j) { return 5000 + i + j; };
    for (const bool raster : {false, true})
    {
        TempDir folder;
        list.m_folder = folder.Path();
        list.Clear();
        if (raster)
        {
            ASSERT_TRUE(WriteGeoTiff(folder.File("elsewhere.tif"), TestGeoTiff{}));
        }
        ASSERT_TRUE(WriteTile(folder.File("N44E179.hgt"), 1201, east));
        ASSERT_TRUE(WriteTile(folder.File("N89E000.hgt"), 1201, east));
        struct Case { double lat, lon; int expected; };
        const Case alone[] = {
            // The E179 tile's eastern column, written either way round.
            {44.5, 180, east(600, 1200)},  {44.5, -180, east(600, 1200)},
            {44.5, 540, east(600, 1200)},  {44.5, -540, east(600, 1200)},
            {44.5, 179.5, east(600, 600)}, {44.5, -179.5, HGT_MISSING_TILE},
            {45.0, -180, east(0, 1200)},   // N45W180's corner, from the south-west
            // The pole: the N89 tiles' northern row.
            {90, 0.5, east(0, 600)}, {90, 0, east(0, 0)}, {90, 1, east(0, 1200)}, {90, 2.5, HGT_MISSING_TILE},
        };
        for (const Case& c : alone)
            EXPECT_EQ(list.GetAltitude(c.lat, c.lon), c.expected) << raster << ": " << c.lat << ", " << c.lon;
        EXPECT_EQ(list.GetMissingFiles(44.2, 44.8, 179.5, 180, 0.1).size(), 0u) << raster;
        EXPECT_EQ(list.GetMissingFiles(89.5, 90, 0.2, 0.8, 0.1).size(), 0u) << raster;
        const wxArrayString across = list.GetMissingFiles(44.2, 44.8, 179.5, 180.5, 0.1);
        EXPECT_EQ(std::vector<wxString>(across.begin(), across.end()), std::vector<wxString>{"N44W180.hgt"});
        const wxArrayString pole = list.GetMissingFiles(89.5, 90, 2.2, 2.8, 0.1);
        EXPECT_EQ(std::vector<wxString>(pole.begin(), pole.end()), std::vector<wxString>{"N89E002.hgt"});

        // With the W180 tile there, it answers for its western edge, both ways.
        ASSERT_TRUE(WriteTile(folder.File("N44W180.hgt"), 1201, west));
        list.Clear();
        const Case both[] = {
            {44.5, 180, west(600, 0)}, {44.5, -180, west(600, 0)}, {44.5, -179.5, west(600, 600)},
            {44.5, 180.5, west(600, 600)}, {44.5, 179.5, east(600, 600)},
        };
        for (const Case& c : both)
            EXPECT_EQ(list.GetAltitude(c.lat, c.lon), c.expected) << raster << ": " << c.lat << ", " << c.lon;
        EXPECT_EQ(list.GetMissingFiles(44.2, 44.8, 179.5, 180.5, 0.1).size(), 0u) << raster;
    }
    EXPECT_TRUE(log.At(wxLOG_Error).empty());

    // With neither tile there, a grid up to 180 needs E179 alone, which
    // holds 180 on its eastern edge; one past it needs W180 too.
    TempDir empty;
    list.m_folder = empty.Path();
    list.Clear();
    const wxArrayString upTo = list.GetMissingFiles(44.2, 44.8, 179.5, 180, 0.1);
    EXPECT_EQ(std::vector<wxString>(upTo.begin(), upTo.end()), std::vector<wxString>{"N44E179.hgt"});
    const wxArrayString past = list.GetMissingFiles(44.2, 44.8, 179.5, 180.5, 0.1);
    EXPECT_EQ(std::vector<wxString>(past.begin(), past.end()), (std::vector<wxString>{"N44W180.hgt", "N44E179.hgt"}));
}

TEST_F(HGTListTest, TilesAreFoundInAnyLetterCaseAndInLatitudeFolders)
{
    ASSERT_TRUE(WriteTile(dir.File("n44w072.hgt"), 1201, [](int, int) { return 44; }));
    ASSERT_TRUE(WriteTile(dir.File("S10E020.HGT"), 1201, [](int, int) { return 10; }));
    ASSERT_TRUE(wxFileName::Mkdir(dir.File("N45")));
    ASSERT_TRUE(WriteTile(dir.File("N45/N45W072.hgt"), 1201, [](int, int) { return 45; }));
    // The folder itself comes first.
    ASSERT_TRUE(WriteTile(dir.File("N45/N45W073.hgt"), 1201, [](int, int) { return 1; }));
    ASSERT_TRUE(WriteTile(dir.File("N45W073.hgt"), 1201, [](int, int) { return 2; }));
    EXPECT_EQ(list.GetAltitude(44.5, -71.5), 44);   // the corner comes from the tile's name, not the file's case
    EXPECT_EQ(list.GetAltitude(-9.5, 20.5), 10);
    EXPECT_EQ(list.GetAltitude(45.5, -71.5), 45);
    EXPECT_EQ(list.GetAltitude(45.5, -72.5), 2);
    EXPECT_TRUE(log.records.empty());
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

TEST(CubicTest, ReproducesAQuadraticAndLeavesVoidsAndEdgesToTheBilinearHeight)
{
    TempDir dir;
    ASSERT_TRUE(wxFileName::Mkdir(dir.File("tiles")));
    // A quadratic surface, which Keys' kernel (a = -0.5) reproduces exactly;
    // a void at row 300, column 300.
    const auto surface = [](double i, double j) { return 1000 + 0.01 * i * i - 0.02 * j * j + 0.5 * i * j / 100; };
    ASSERT_TRUE(WriteTile(dir.File("tiles/N45E006.hgt"), 1201, [&](int i, int j) {
        return i == 300 && j == 300 ? -32768 : static_cast<int>(std::lround(surface(i, j)));
    }));
    HGTList cubic, bilinear;
    cubic.m_folder = bilinear.m_folder = dir.File("tiles");
    cubic.SetInterpolation(Interpolation::Cubic);
    // Rows count down from 46°N, columns up from 6°E; on the quadratic's
    // rounded samples the answer is within a metre of the surface.
    for (const auto& [i, j] : {std::pair<double, double>{100.25, 200.5}, {700.5, 900.75}, {1000.1, 50.9}})
    {
        const double lat = 46 - i / 1200, lon = 6 + j / 1200;
        EXPECT_NEAR(cubic.GetAltitude(lat, lon), surface(i, j), 1.0) << i << "," << j;
    }
    // On a sample: the sample itself.
    EXPECT_EQ(cubic.GetAltitude(46 - 100.0 / 1200, 6 + 200.0 / 1200), std::lround(surface(100, 200)));
    // A void among the sixteen: the bilinear height (its four are whole).
    const double lat = 46 - 301.5 / 1200, lon = 6 + 301.5 / 1200;
    EXPECT_EQ(cubic.GetAltitude(lat, lon), bilinear.GetAltitude(lat, lon));
    // Within a sample of the tile's edge: the bilinear height.
    const double edgeLat = 46 - 0.5 / 1200, edgeLon = 6 + 600.5 / 1200;
    EXPECT_EQ(cubic.GetAltitude(edgeLat, edgeLon), bilinear.GetAltitude(edgeLat, edgeLon));
    // Where the ground curves within a few samples, cubic and bilinear differ.
    ASSERT_TRUE(wxFileName::Mkdir(dir.File("wavy")));
    ASSERT_TRUE(WriteTile(dir.File("wavy/N45E006.hgt"), 1201, [](int i, int j) {
        return static_cast<int>(std::lround(1000 + 300 * std::sin(i / 5.0) * std::cos(j / 4.0)));
    }));
    cubic.m_folder = bilinear.m_folder = dir.File("wavy");
    cubic.Clear();
    bilinear.Clear();
    int differ = 0;
    for (int k = 0; k < 50; ++k)
    {
        const double a = 45.1 + k * 0.0157, b = 6.1 + k * 0.0161;
        differ += cubic.GetAltitude(a, b) != bilinear.GetAltitude(a, b);
    }
    EXPECT_GT(differ, 25);
}
