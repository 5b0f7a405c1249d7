// GeoTIFF tiles: the tags read, the files refused, the product names, and
// the tile set's lookups on each product's own lattice.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <wx/filename.h>
#include <wx/log.h>

#include "TestSupport.h"
#include "files/FormatNumber.h"
#include "tiles/GeoTiff.h"
#include "tiles/HGTList.h"
#include "tiles/LatticeTile.h"
#include "tiles/TileFolder.h"
#include "tiles/TileProducts.h"
#include "tiles/TileReader.h"

namespace
{
const char* const kCopernicus45 = "Copernicus_DSM_COG_10_N45_00_E006_00_DEM.tif";
const char* const kCopernicus44 = "Copernicus_DSM_COG_10_N44_00_E006_00_DEM.tif";

class GeoTiffTest : public ::testing::Test
{
protected:
    TempDir dir;
    RecordingLog log;

    std::string Refusal(const TestGeoTiff& raster)
    {
        const wxString path = dir.File("t.tif");
        EXPECT_TRUE(WriteGeoTiff(path, raster));
        GeoTiff file;
        std::string why;
        EXPECT_FALSE(file.Open(path, why));
        return why;
    }
};
}

TEST_F(GeoTiffTest, ThePlaceOfTheFirstSampleFollowsTheRasterType)
{
    // A point raster's tie point is its first sample; an area raster's is
    // its first cell's corner, half a step beyond the sample.
    for (bool point : {true, false})
    {
        TestGeoTiff raster;
        raster.point = point;
        raster.rows = 20;
        raster.columns = 30;
        raster.latitudeStep = 1 / 20.0;
        raster.longitudeStep = 1 / 30.0;
        ASSERT_TRUE(WriteGeoTiff(dir.File("t.tif"), raster));
        GeoTiff file;
        std::string why;
        ASSERT_TRUE(file.Open(dir.File("t.tif"), why)) << why;
        const GeoTiffInfo& info = file.Info();
        EXPECT_EQ(info.pointRaster, point);
        EXPECT_NEAR(info.top, 46, 1e-12);
        EXPECT_NEAR(info.left, 6, 1e-12);
        EXPECT_EQ(info.width, 30);
        EXPECT_EQ(info.height, 20);
        EXPECT_EQ(info.LatitudeSteps(), 20);   // whole: a sample's place is exact
        EXPECT_EQ(info.LongitudeSteps(), 30);
        std::vector<float> rows(2 * 30);
        ASSERT_TRUE(file.ReadRows(17, 2, rows.data(), why)) << why;   // across two blocks
        EXPECT_FLOAT_EQ(rows[3], raster.value(17, 3));
        EXPECT_FLOAT_EQ(rows[30 + 29], raster.value(18, 29));
    }
}

TEST_F(GeoTiffTest, EveryLayoutAndCompressionGivesTheSameSamples)
{
    // The common products' layout is inflated by the program itself, the
    // others by libtiff: all must read alike, across blocks and at the edges.
    struct Case
    {
        const char* what;
        bool floating;
        int block, compression, predictor;
    };
    const Case cases[] = {
        {"DEFLATE, floating-point predictor, tiles", true, 16, 8, 3},
        {"DEFLATE, no predictor, tiles", true, 16, 8, 1},
        {"DEFLATE, floating-point predictor, strips", true, 0, 8, 3},
        {"DEFLATE, no predictor, strips", true, 0, 8, 1},
        {"LZW, floating-point predictor", true, 16, 5, 3},
        {"uncompressed floats", true, 0, 1, 0},
        {"DEFLATE, horizontal predictor, 16-bit", false, 16, 8, 2},
        {"uncompressed 16-bit", false, 16, 1, 0},
    };
    for (const Case& c : cases)
    {
        TestGeoTiff raster;
        raster.rows = 37;     // blocks that do not fill the raster
        raster.columns = 41;
        raster.floating = c.floating;
        raster.block = c.block;
        raster.compression = c.compression;
        raster.predictor = c.predictor;
        raster.value = [&](int i, int j) { return (c.floating ? -412.75 : -412) + i * 97 + j * (c.floating ? 3.5 : 3); };
        ASSERT_TRUE(WriteGeoTiff(dir.File("t.tif"), raster)) << c.what;
        GeoTiff file;
        std::string why;
        ASSERT_TRUE(file.Open(dir.File("t.tif"), why)) << c.what << ": " << why;
        for (const auto& [first, count] : {std::pair<int, int>{0, 37}, {15, 3}, {36, 1}})
        {
            std::vector<float> rows(static_cast<std::size_t>(count) * 41);
            ASSERT_TRUE(file.ReadRows(first, count, rows.data(), why)) << c.what << ": " << why;
            for (int i = 0; i < count; ++i)
                for (int j = 0; j < 41; ++j)
                    ASSERT_EQ(rows[static_cast<std::size_t>(i) * 41 + j], static_cast<float>(raster.value(first + i, j)))
                        << c.what << " at " << first + i << ", " << j;
        }
    }
}

TEST_F(GeoTiffTest, FilesThatHoldNoHeightsInDegreesAreRefusedSayingWhy)
{
    struct Case
    {
        const char* what;
        TestGeoTiff raster;
        std::vector<const char*> said;
    };
    TestGeoTiff plain, utm, bands, ed50, fine, polar, wide, huge;
    plain.geoKeys = false;
    utm.epsg = 32632;
    bands.bands = 3;
    ed50.epsg = 4230;
    fine.latitudeStep = fine.longitudeStep = 1e-20;
    // One row at latitude 150: a step of 170 degrees put it there.
    polar.rows = 2;
    polar.top = 150;
    polar.latitudeStep = 170;
    // More samples a side than one file may hold (cheap: one row, compressed).
    wide.rows = 1;
    wide.columns = 1000001;
    wide.block = 0;
    wide.longitudeStep = 1e-4;
    // One block whose samples would take 65 MB decoded, in a file of a few
    // kilobytes: refused from the header, before anything is decoded.
    huge.rows = huge.columns = 16;
    huge.block = 4112;
    const Case cases[] = {
        {"a plain TIFF", plain, {"not a GeoTIFF"}},
        {"a block of 65 MB decoded", huge,
         {"its blocks (4112 x 4112, 65 MB each decoded) are larger than the 64 MB", "gdal_translate -co TILED=YES"}},
        {"a projected GeoTIFF", utm, {"EPSG:32632", "not in latitude and longitude", "gdalwarp -t_srs EPSG:4326"}},
        {"three bands", bands, {"3 bands"}},
        {"another datum", ed50, {"EPSG:4230", "WGS 84", "gdalwarp"}},
        {"a pixel scale of 1e-20", fine, {"its pixel scale (1e-20 by 1e-20 degrees) is finer than"}},
        {"a sample beyond the pole", polar, {"beyond the globe"}},
        {"wider than one file may be", wide,
         {"its size (1000001 x 1) is more than Kestrome reads from one file", "gdal_translate -srcwin"}},
    };
    for (const Case& c : cases)
    {
        const std::string why = Refusal(c.raster);
        for (const char* text : c.said)
            EXPECT_NE(why.find(text), std::string::npos) << c.what << ": " << why;
    }
    ASSERT_TRUE(WriteFileBytes(dir.File("notes.tif"), "just some text, not a TIFF"));
    GeoTiff file;
    std::string why;
    EXPECT_FALSE(file.Open(dir.File("notes.tif"), why));
    EXPECT_NE(why.find("not a TIFF"), std::string::npos) << why;
}

TEST_F(GeoTiffTest, AFileCutShortFailsItsReadNotTheProgram)
{
    TestGeoTiff raster;
    raster.rows = raster.columns = 64;
    raster.value = [](int i, int j) { return std::sin(i * 0.7) * 300 + j * 1.37; };   // does not compress away
    ASSERT_TRUE(WriteGeoTiff(dir.File("t.tif"), raster));
    const std::string bytes = ReadFileBytes(dir.File("t.tif"));
    ASSERT_TRUE(WriteFileBytes(dir.File("t.tif"), bytes.substr(0, bytes.size() / 2)));
    GeoTiff file;
    std::string why;
    if (!file.Open(dir.File("t.tif"), why))
        return;   // the directory itself was cut: refused at once, as it should be
    std::vector<float> rows(64 * 64);
    EXPECT_FALSE(file.ReadRows(0, 64, rows.data(), why));
    EXPECT_NE(why.find("cannot be read"), std::string::npos) << why;
}

TEST_F(GeoTiffTest, ProductNamesGiveTheirCellAndBackAgain)
{
    struct Case
    {
        const char* name;
        bool tile;
        TileProduct product;
        bool hasCell;
        int south, west;
        const char* reader;   ///< the kind of lattice tile that reads it, if any
    };
    const Case cases[] = {
        {"Copernicus_DSM_COG_10_N45_00_E006_00_DEM.tif", true, TileProduct::Copernicus30, true, 45, 6, "GeoTIFF"},
        {"copernicus_dsm_cog_30_s12_00_w077_00_dem.TIF", true, TileProduct::Copernicus90, true, -12, -77, "GeoTIFF"},
        {"NASADEM_HGT_n45e006.zip", true, TileProduct::Nasadem, true, 45, 6, nullptr},
        {"ALPSMLC30_S033W071_DSM.tif", true, TileProduct::Aw3d30, true, -33, -71, "GeoTIFF"},
        {"ASTGTMV003_N45E006_dem.tif", true, TileProduct::Aster, true, 45, 6, "GeoTIFF"},
        {"ASTGTMV003_N45E006_num.tif", false, TileProduct::GeoTiff, false, 0, 0, "GeoTIFF"},   // beside a tile, not one
        {"USGS_13_n46w072.tif", true, TileProduct::Usgs13, true, 45, -72, "GeoTIFF"},           // its north-west corner
        {"my survey.tiff", true, TileProduct::GeoTiff, false, 0, 0, "GeoTIFF"},
        {"Copernicus_DSM_COG_20_N45_00_E006_00_DEM.tif", true, TileProduct::GeoTiff, false, 0, 0, "GeoTIFF"},
        {"N45E006.hgt", false, TileProduct::GeoTiff, false, 0, 0, nullptr},
        {"NASADEM_HGT_n45e006.txt", false, TileProduct::GeoTiff, false, 0, 0, nullptr},
    };
    for (const Case& c : cases)
    {
        ProductName name;
        ASSERT_EQ(TileProducts::OfName(c.name, name), c.tile) << c.name;
        const TileReader* reader = TileReaders::For(c.name);
        EXPECT_EQ(reader ? std::string(reader->kind) : "none", c.reader ? c.reader : "none") << c.name;
        if (!c.tile)
            continue;
        EXPECT_EQ(name.product, c.product) << c.name;
        EXPECT_EQ(name.hasCell, c.hasCell) << c.name;
        if (!c.hasCell)
            continue;
        EXPECT_EQ(name.south, c.south) << c.name;
        EXPECT_EQ(name.west, c.west) << c.name;
        // The missing-tile list names the tile as its publisher does.
        EXPECT_TRUE(TileProducts::FileName(c.product, c.south, c.west).IsSameAs(c.name, false)) << c.name;
    }
}

TEST_F(GeoTiffTest, HeightsKeepUpToTwoDecimals)
{
    const std::pair<double, const char*> cases[] = {
        {1234, "1234"},     {1234.5, "1234.5"}, {1234.25, "1234.25"}, {-0.25, "-0.25"},  {-12.344, "-12.34"},
        {0.004, "0"},       {-0.004, "0"},      {2.999, "3"},         {-32768, "-32768"}, {841.325012, "841.33"},
    };
    for (const auto& c : cases)
    {
        char text[kHeightRoom];
        EXPECT_EQ(std::string(text, FormatHeightTo(text, c.first)), c.second) << c.first;
    }
}

namespace
{
// A Copernicus tile of the test's size: 36 rows a degree, its first sample
// on the north-west corner, its southern and eastern edges left to the
// neighbours.
TestGeoTiff Copernicus(int south, const std::function<double(int, int)>& value)
{
    TestGeoTiff raster;
    raster.top = south + 1;
    raster.value = value;
    return raster;
}

// A raster of 10 x 10 blocks of 16 x 16 samples, rising to the south and east.
TestGeoTiff ManyBlocks()
{
    TestGeoTiff raster = Copernicus(45, [](int i, int j) { return 100 + i * 0.5 + j * 0.25; });
    raster.rows = raster.columns = 160;
    raster.latitudeStep = raster.longitudeStep = 1 / 160.0;
    raster.block = 16;
    return raster;
}
}

TEST_F(GeoTiffTest, TheStripBetweenTilesTakesTheNeighboursSamplesOrTheEdge)
{
    ASSERT_TRUE(WriteGeoTiff(dir.File(kCopernicus45), Copernicus(45, [](int i, int j) { return 100 + i + j / 4.0; })));
    HGTList tiles;
    tiles.m_folder = dir.Path();
    // On the lattice: the samples themselves, and bilinear between them.
    EXPECT_DOUBLE_EQ(tiles.GetHeight(46, 6), 100);
    EXPECT_DOUBLE_EQ(tiles.GetHeight(46 - 3 / 36.0, 6 + 8 / 36.0), 105);
    EXPECT_NEAR(tiles.GetHeight(46 - 3.5 / 36.0, 6 + 8.5 / 36.0), 105.625, 1e-9);
    EXPECT_EQ(tiles.GetAltitude(46 - 3.5 / 36.0, 6 + 8.5 / 36.0), 106);   // whole metres round half up
    // The southern strip with no tile below takes the last row.
    EXPECT_NEAR(tiles.GetHeight(45 + 0.5 / 36, 6 + 8 / 36.0), 100 + 35 + 2, 1e-9);
    // lat 45.0 is the tile below's own sample: missing, and named so.
    EXPECT_EQ(tiles.GetHeight(45, 6.5), HGT_MISSING_TILE);
    EXPECT_EQ(tiles.MissingFileName(45, 6.5), kCopernicus44);
    const wxArrayString missing = tiles.GetMissingFiles(45.02, 45.9, 6.1, 6.9, 0.01);
    EXPECT_TRUE(missing.empty()) << missing[0];   // the strip beside a present tile asks for none
    const wxArrayString below = tiles.GetMissingFiles(44.9, 45.9, 6.1, 6.9, 0.01);
    ASSERT_EQ(below.size(), 1u);
    EXPECT_EQ(below[0], kCopernicus44);

    // With the tile below, the strip interpolates across the edge.
    ASSERT_TRUE(WriteGeoTiff(dir.File(kCopernicus44), Copernicus(44, [](int, int j) { return 500 + j; })));
    tiles.Clear();
    EXPECT_DOUBLE_EQ(tiles.GetHeight(45, 6 + 8 / 36.0), 508);
    EXPECT_NEAR(tiles.GetHeight(45 + 0.25 / 36, 6 + 8 / 36.0), 0.75 * 508 + 0.25 * 137, 1e-9);
    EXPECT_TRUE(tiles.GetMissingFiles(44.9, 45.9, 6.1, 6.9, 0.01).empty());
    EXPECT_TRUE(log.records.empty());
}

TEST_F(GeoTiffTest, TheFinestTileAnswersAndATieGoesToTheHgtTile)
{
    // An SRTM tile of 3 arc-seconds, and GeoTIFFs over part of it: one
    // finer (2"), one as fine (3"), one coarser (100").
    ASSERT_TRUE(WriteTile(dir.File("N45E006.hgt"), 1201, [](int, int) { return 7; }));
    TestGeoTiff finer;
    finer.rows = finer.columns = 181;
    finer.latitudeStep = finer.longitudeStep = 1 / 1800.0;
    finer.top = 45.9;
    finer.left = 6.1;
    finer.value = [](int, int) { return 1000.5; };
    ASSERT_TRUE(WriteGeoTiff(dir.File("finer.tif"), finer));
    TestGeoTiff same = finer;
    same.latitudeStep = same.longitudeStep = 1 / 1200.0;
    same.top = 45.5;
    same.left = 6.5;
    same.value = [](int, int) { return 2000.5; };
    ASSERT_TRUE(WriteGeoTiff(dir.File("same.tif"), same));
    TestGeoTiff coarser = Copernicus(45, [](int, int) { return 3000.5; });
    ASSERT_TRUE(WriteGeoTiff(dir.File("coarser.tif"), coarser));

    HGTList tiles;
    tiles.m_folder = dir.Path();
    EXPECT_DOUBLE_EQ(tiles.GetHeight(45.85, 6.15), 1000.5);   // the finer GeoTIFF
    EXPECT_DOUBLE_EQ(tiles.GetHeight(45.45, 6.55), 7);        // a tie: the .hgt tile
    EXPECT_DOUBLE_EQ(tiles.GetHeight(45.2, 6.2), 7);          // the coarser one only where nothing else is
    EXPECT_TRUE(tiles.HasFractions());

    // Without the .hgt tile the coarser GeoTIFF answers where the finer ones do not.
    ASSERT_TRUE(wxRemoveFile(dir.File("N45E006.hgt")));
    tiles.Clear();
    EXPECT_DOUBLE_EQ(tiles.GetHeight(45.45, 6.55), 2000.5);
    EXPECT_DOUBLE_EQ(tiles.GetHeight(45.2, 6.2), 3000.5);
    EXPECT_EQ(tiles.GetAltitude(45.2, 6.2), 3001);
    EXPECT_TRUE(log.records.empty());
}

TEST_F(GeoTiffTest, ABrokenTileIsNoDataAndReported)
{
    TestGeoTiff raster = Copernicus(45, [](int i, int j) { return std::sin(i * 0.7) * 300 + j * 1.37; });
    raster.rows = raster.columns = 64;
    raster.latitudeStep = raster.longitudeStep = 1 / 64.0;
    ASSERT_TRUE(WriteGeoTiff(dir.File(kCopernicus45), raster));
    const std::string bytes = ReadFileBytes(dir.File(kCopernicus45));
    ASSERT_TRUE(WriteFileBytes(dir.File(kCopernicus45), bytes.substr(0, bytes.size() * 2 / 3)));
    HGTList tiles;
    tiles.m_folder = dir.Path();
    EXPECT_EQ(tiles.GetAltitude(45.5, 6.5), HGT_VOID);
    EXPECT_TRUE(tiles.HadLoadFailure());
    ASSERT_FALSE(log.records.empty());
    EXPECT_TRUE(log.records[0].text.Contains(kCopernicus45)) << log.records[0].text;
}

TEST_F(GeoTiffTest, IntegerProductsAnswerWholeMetresAndNoDataIsAVoid)
{
    TestGeoTiff aster;
    aster.floating = false;
    aster.point = false;
    aster.noData = "-9999";
    aster.value = [](int i, int j) { return i == 10 && j == 10 ? -9999 : 100 + i + 3 * j; };
    ASSERT_TRUE(WriteGeoTiff(dir.File("ASTGTMV003_N45E006_dem.tif"), aster));
    HGTList tiles;
    tiles.m_folder = dir.Path();
    EXPECT_FALSE(tiles.HasFractions());
    EXPECT_DOUBLE_EQ(tiles.GetHeight(46 - 2.5 / 36, 6 + 2.5 / 36), 100 + 2.5 + 7.5);   // between four samples
    EXPECT_EQ(tiles.GetHeight(46 - 10.5 / 36, 6 + 10.5 / 36), HGT_VOID);             // touching the void
    EXPECT_EQ(tiles.GetHeight(46 - 10.25 / 36, 6 + 10 / 36.0), HGT_VOID);
}

TEST_F(GeoTiffTest, PointsOverMoreTilesThanTheBudgetHoldsReloadThemAndStayRight)
{
    // Two tiles side by side, each as large as the budget: points that go
    // back and forth, and into the strip whose samples come from the other
    // tile, load them again and again; the tile a lookup reads from stays
    // while its neighbour is loaded.
    ASSERT_TRUE(WriteGeoTiff(dir.File(kCopernicus45), Copernicus(45, [](int i, int j) { return 100 + i + j / 4.0; })));
    TestGeoTiff east = Copernicus(45, [](int i, int j) { return 1000 + i + j; });
    east.left = 7;
    ASSERT_TRUE(WriteGeoTiff(dir.File("Copernicus_DSM_COG_10_N45_00_E007_00_DEM.tif"), east));
    const std::size_t tileBytes = 36 * 36 * sizeof(float);
    HGTList tiles;
    tiles.m_folder = dir.Path();
    tiles.SetRowWindows(false);
    tiles.SetMemoryBudget(tileBytes + 100);
    for (int round = 0; round < 3; ++round)
    {
        EXPECT_DOUBLE_EQ(tiles.GetHeight(46 - 3 / 36.0, 6 + 8 / 36.0), 105);
        EXPECT_DOUBLE_EQ(tiles.GetHeight(46 - 3 / 36.0, 7 + 2 / 36.0), 1005);
        EXPECT_NEAR(tiles.GetHeight(46 - 3 / 36.0, 7 - 0.5 / 36), 0.5 * (103 + 35 / 4.0) + 0.5 * 1003, 1e-9);
        EXPECT_LE(tiles.LoadedBytes(), 2 * tileBytes);
    }
    EXPECT_GE(tiles.Loads(), 4u);   // dropped and loaded again
    EXPECT_TRUE(log.records.empty());
}

TEST_F(GeoTiffTest, PointsReadOnlyTheBlocksTheyTouch)
{
    // A raster of many blocks: points read the blocks they fall in, the
    // latest few kept, and answer as a grid's rows do.
    const TestGeoTiff raster = ManyBlocks();
    ASSERT_TRUE(WriteGeoTiff(dir.File(kCopernicus45), raster));
    HGTList points;
    points.m_folder = dir.Path();
    points.SetRowWindows(false);
    unsigned seed = 7;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) / 16777216.0;
    };
    for (int k = 0; k < 2000; ++k)
    {
        const double y = next() * 159, x = next() * 159;
        EXPECT_NEAR(points.GetHeight(46 - y / 160, 6 + x / 160), 100 + y * 0.5 + x * 0.25, 1e-6) << y << ", " << x;
    }
    // The blocks kept, not the raster.
    EXPECT_EQ(points.LoadedBytes(), LatticeTile::kKeptBlocks * 16 * 16 * sizeof(float) + 16 * 16 * sizeof(float));
    // The strip to the south takes the last row, from its block.
    EXPECT_NEAR(points.GetHeight(45 + 0.5 / 160, 6 + 10 / 160.0), 100 + 159 * 0.5 + 10 * 0.25, 1e-9);
    EXPECT_TRUE(log.records.empty());
}

TEST_F(GeoTiffTest, TheBlocksKeptForPointsFitTheBudget)
{
    // 100 blocks of 1 kB, and a budget of four and a bit: three are kept
    // beside the room one is decoded in, and points still answer from every
    // block. A raster of four blocks, which would be read whole, is read by
    // blocks when the budget is less; one whose block alone takes more than
    // the budget is refused, saying so.
    const TestGeoTiff raster = ManyBlocks();
    ASSERT_TRUE(WriteGeoTiff(dir.File(kCopernicus45), raster));
    const std::size_t blockBytes = 16 * 16 * sizeof(float);
    HGTList points;
    points.m_folder = dir.Path();
    points.SetRowWindows(false);
    points.SetMemoryBudget(4 * blockBytes + 100);
    for (int y = 0; y < 160; y += 7)
        for (int x = 0; x < 160; x += 13)
            EXPECT_NEAR(points.GetHeight(46 - y / 160.0, 6 + x / 160.0), 100 + y * 0.5 + x * 0.25, 1e-6) << y << ", " << x;
    EXPECT_EQ(points.LoadedBytes(), 4 * blockBytes);

    TestGeoTiff small = raster;
    small.rows = small.columns = 32;
    small.latitudeStep = small.longitudeStep = 1 / 32.0;
    ASSERT_TRUE(WriteGeoTiff(dir.File(kCopernicus45), small));
    GeoTiff header;
    std::string why;
    ASSERT_TRUE(header.Open(dir.File(kCopernicus45), why)) << why;
    const LatticeTile::Plan free = LatticeTile::PlanFor(header.Info(), LatticeTile::Holding::Blocks, 0);
    EXPECT_EQ(free.holding, LatticeTile::Holding::Whole);
    EXPECT_EQ(free.bytes, 4 * blockBytes);
    const LatticeTile::Plan tight = LatticeTile::PlanFor(header.Info(), LatticeTile::Holding::Blocks, 3 * blockBytes);
    EXPECT_EQ(tight.holding, LatticeTile::Holding::Blocks);
    EXPECT_EQ(tight.keptBlocks, 2);
    EXPECT_EQ(tight.bytes, 3 * blockBytes);
    EXPECT_TRUE(log.records.empty());

    HGTList tiny;
    tiny.m_folder = dir.Path();
    tiny.SetRowWindows(false);
    tiny.SetMemoryBudget(blockBytes);
    EXPECT_EQ(tiny.GetHeight(45.5, 6.5), HGT_VOID);
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_NE(log.records[0].text.find("one of its blocks (16 x 16) takes 2 kB to read, more than the 1 kB"),
              wxString::npos) << log.records[0].text;
}

TEST_F(GeoTiffTest, StripsWithoutPlacesAreRefusedNotReadFromTheHeader)
{
    // A strip file whose StripOffsets lists the first of its strips only:
    // the others would be read from offset 0, the file's own header.
    TestGeoTiff raster;
    raster.block = 0;          // strips of one row
    raster.compression = 1;    // none
    raster.floating = false;
    const wxString path = dir.File("t.tif");
    ASSERT_TRUE(WriteGeoTiff(path, raster));
    std::string bytes = ReadFileBytes(path);
    ASSERT_EQ(bytes.substr(0, 4), std::string("II*\0", 4));
    const auto u16 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8;
    };
    const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    const std::size_t ifd = u32(4);
    bool patched = false;
    for (std::uint32_t e = 0; e < u16(ifd); ++e)
    {
        const std::size_t entry = ifd + 2 + 12 * e;
        if (u16(entry) != 273)   // StripOffsets
            continue;
        ASSERT_EQ(u16(entry + 2), 4u);   // LONG
        ASSERT_EQ(u32(entry + 4), 36u);  // one a row
        const std::uint32_t first = u32(u32(entry + 8));
        const char one[4] = {1, 0, 0, 0};
        bytes.replace(entry + 4, 4, one, 4);
        const char at[4] = {char(first & 255), char(first >> 8 & 255), char(first >> 16 & 255), char(first >> 24)};
        bytes.replace(entry + 8, 4, at, 4);
        patched = true;
    }
    ASSERT_TRUE(patched);
    ASSERT_TRUE(WriteFileBytes(path, bytes));
    GeoTiff file;
    std::string why;
    EXPECT_FALSE(file.Open(path, why));
    EXPECT_NE(why.find("strip offsets do not place block 1 of 36"), std::string::npos) << why;
}

TEST_F(GeoTiffTest, ALastStripPaddedToAWholeStripIsRead)
{
    // Float32 DEFLATE strips of 10 rows, the last written with all 10 where
    // the raster has 6 more: read as far as the raster goes, as GDAL does.
    for (const bool padded : {false, true})
    {
        TestGeoTiff raster;
        raster.block = 0;
        raster.rowsPerStrip = 10;
        raster.padLastStrip = padded;
        ASSERT_TRUE(WriteGeoTiff(dir.File(kCopernicus45), raster));
        HGTList tiles;
        tiles.m_folder = dir.Path();
        tiles.SetNearest(true);
        for (const int i : {0, 29, 30, 35})
            EXPECT_DOUBLE_EQ(tiles.GetHeight(46 - i / 36.0, 6 + 8 / 36.0), 100 + i + 8 / 4.0) << padded << " " << i;
        tiles.Clear();
    }
    EXPECT_TRUE(log.records.empty());
}

TEST_F(GeoTiffTest, WhatLibtiffWarnsOfIsPassedOnOnceAsTheProgramsWarning)
{
    // A directory whose first two tags are out of order: libtiff reads it,
    // warning that it is invalid. The tile is used, and the warning comes
    // once, naming the file; a tile without a fault draws none.
    ASSERT_TRUE(WriteGeoTiff(dir.File(kCopernicus45), Copernicus(45, [](int i, int j) { return 100 + i + j / 4.0; })));
    std::string bytes = ReadFileBytes(dir.File(kCopernicus45));
    ASSERT_EQ(bytes.substr(0, 4), std::string("II*\0", 4));
    const auto u32 = [&bytes](std::size_t at) {
        return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8 |
               std::uint32_t(std::uint8_t(bytes[at + 2])) << 16 | std::uint32_t(std::uint8_t(bytes[at + 3])) << 24;
    };
    const std::size_t directory = u32(4);
    std::swap_ranges(bytes.begin() + directory + 2, bytes.begin() + directory + 14, bytes.begin() + directory + 14);
    ASSERT_TRUE(WriteFileBytes(dir.File(kCopernicus45), bytes));
    HGTList tiles;
    tiles.m_folder = dir.Path();
    for (int k = 0; k < 3; ++k)
        EXPECT_DOUBLE_EQ(tiles.GetHeight(46 - 3 / 36.0, 6 + 8 / 36.0), 105);
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_EQ(log.records[0].level, wxLOG_Warning);
    EXPECT_TRUE(log.records[0].text.StartsWith("Warning: GeoTIFF tile " + dir.File(kCopernicus45) + ": "))
        << log.records[0].text;
    EXPECT_TRUE(log.records[0].text.Contains("not sorted")) << log.records[0].text;
}
