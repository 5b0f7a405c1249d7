// Grids on a tile's own lattice: the finest tile the rectangle meets gives
// the step, the bounds move inward to its samples, its samples (and those
// of tiles on the same lattice) are copied, the others interpolated.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "export/ExportJob.h"
#include "tiles/HGTList.h"
#include "tiles/NativeLattice.h"
#include "tiles/TileFolder.h"
#include "TestSupport.h"
#include "TilesFolderTest.h"

namespace
{
class NativeGridTest : public TilesFolderTest
{
protected:
    void Tile(const wxString& name, int size, const std::function<int(int, int)>& value)
    {
        WriteFolderTile(name, size, value);
    }
    ExportJob Job(double top, double bottom, double left, double right, const wxString& output)
    {
        ExportJob job;
        job.wholeTile = false;
        job.native = true;
        job.folder = folder;
        job.grid = GridGeometry(top, bottom, left, right, 1);
        job.output = dir.File(output);
        job.SetFormat(ExportFormatForPath(job.output));
        job.operation = "NativeGridTest";
        return job;
    }
    /// The .asc's rows of heights.
    static std::vector<std::vector<int>> Rows(const wxString& asc)
    {
        std::vector<std::vector<int>> rows;
        const std::vector<std::string> lines = SplitLines(ReadFileBytes(asc));
        for (std::size_t k = 6; k < lines.size() && !lines[k].empty(); ++k)
        {
            std::istringstream in(lines[k]);
            std::vector<int> row;
            for (int v; in >> v;)
                row.push_back(v);
            rows.push_back(row);
        }
        return rows;
    }
};

// Samples of a 3" and a 1" tile: different everywhere, and so a copy is
// told from an interpolation.
int East(int i, int j)
{
    return 1000 + 7 * i + j;
}
int West(int i, int j)
{
    return 50 + i + 2 * j;
}
}

TEST_F(NativeGridTest, TwoTilesOnOneLatticeAreCopiedAcrossTheirEdge)
{
    // One void sample: copied, it stays one; interpolated, it would
    // spread to the samples around it.
    Tile("N45E006", 1201, [](int i, int j) { return i == 500 && j == 900 ? -32768 : West(i, j); });
    Tile("N45E007", 1201, East);
    // Bounds between samples move inward: 45.80001 to 45.8, 6.4996 to 6.5.
    ExportJob job = Job(45.80001, 45.2, 6.4996, 7.5, "crop.asc");
    ASSERT_TRUE(job.ResolveNative());
    EXPECT_EQ(job.lattice.source, "N45E006.hgt");
    EXPECT_EQ(job.grid.rows, 721);
    EXPECT_EQ(job.grid.columns, 1201);
    EXPECT_DOUBLE_EQ(job.grid.top, 45.8);
    EXPECT_DOUBLE_EQ(job.grid.left, 6.5);
    EXPECT_DOUBLE_EQ(job.grid.resolution, 1 / 1200.0);
    ASSERT_EQ(job.Check(), ExportJob::Verdict::Passed);
    ASSERT_TRUE(RunExport(job, tiles, ProgressCallback()));
    EXPECT_TRUE(tiles.InterpolatedTiles().empty());
    tiles.Clear();
    const auto rows = Rows(job.output);
    ASSERT_EQ(rows.size(), 721u);
    for (int i = 0; i < 721; i += 60)
        for (int j = 0; j < 1201; j += 50)
        {
            // Row i is tile row 240 + i; column j is the western tile's
            // column 600 + j, then the eastern's from its first.
            const int want = j < 600 ? West(240 + i, 600 + j) : East(240 + i, j - 600);
            if (i != 260 || j != 300)
            {
                ASSERT_EQ(rows[i][j], want) << i << ", " << j;
            }
        }
    EXPECT_EQ(rows[260][300], -32768);
    for (const auto& [i, j] : {std::pair<int, int>{259, 300}, {261, 300}, {260, 299}, {260, 301}, {261, 301}})
        EXPECT_EQ(rows[i][j], West(240 + i, 600 + j)) << i << ", " << j;
    EXPECT_EQ(job.NativeText(), wxString::FromUTF8("on the lattice of N45E006.hgt, 1/1200\u00B0 apart: latitudes 45.8 "
                                                   "to 45.2, longitudes 6.5 to 7.5 (1201 x 721 samples)"));
}

TEST_F(NativeGridTest, TheFinestTileGivesTheLatticeAndTheOthersAreInterpolatedOntoIt)
{
    Tile("N45E006", 3601, West);
    Tile("N45E007", 1201, East);
    ExportJob job = Job(45.6, 45.4, 6.9, 7.1, "mosaic.asc");
    ASSERT_TRUE(job.ResolveNative());
    EXPECT_EQ(job.lattice.source, "N45E006.hgt");
    EXPECT_EQ(job.grid.columns, 721);
    ASSERT_TRUE(RunExport(job, tiles, ProgressCallback()));
    EXPECT_EQ(tiles.InterpolatedTiles(), std::vector<wxString>{"N45E007.hgt"});
    tiles.Clear();
    const auto rows = Rows(job.output);
    ASSERT_EQ(rows.size(), 721u);
    // The 1" tile's samples as they are; between the 3" tile's samples,
    // the mean of the two around (7 per row, 1 per column, a third apart).
    EXPECT_EQ(rows[0][0], West(1440, 3240));
    EXPECT_EQ(rows[0][359], West(1440, 3599));
    EXPECT_EQ(rows[0][360], East(480, 0));   // 7.0 is the eastern tile's own column
    EXPECT_EQ(rows[0][363], East(480, 1));
    EXPECT_EQ(rows[3][360], East(481, 0));
    EXPECT_EQ(rows[1][361], RoundHalfUp(East(480, 0) + 7 / 3.0 + 1 / 3.0));
}

TEST_F(NativeGridTest, ARectangleWithoutTilesOrSamplesIsRefusedWithItsReason)
{
    Tile("N45E006", 1201, West);
    struct Case { double top, bottom, left, right; const char* why; };
    const Case cases[] = {
        {47.5, 47.2, 6.2, 6.5, "--resolution native takes the lattice of the tiles, and no tile in %s meets the grid."},
        {45.5004, 45.5001, 6.2, 6.5, "The grid holds fewer than two rows or two columns of the samples of N45E006.hgt, "
                                     "1/1200\u00B0 apart."},
    };
    for (const Case& c : cases)
    {
        log.Clear();
        ExportJob job = Job(c.top, c.bottom, c.left, c.right, "x.asc");
        EXPECT_FALSE(job.ResolveNative(kGridOptionNames));
        ASSERT_EQ(log.records.size(), 1u);
        EXPECT_EQ(log.records[0].text, "Error: Invalid grid coordinate settings.\n" +
                                           wxString::Format(wxString::FromUTF8(c.why), folder));
    }
}

TEST_F(NativeGridTest, AGeoTiffWithCellsWiderThanHighKeepsBothSteps)
{
    // Copernicus above 50 degrees: 36 rows and 24 columns a degree, sample
    // centres on whole steps from the top-left corner.
    TestGeoTiff raster;
    raster.top = 58;
    raster.left = 6;
    raster.rows = 37;
    raster.columns = 25;
    raster.longitudeStep = 1 / 24.0;
    raster.value = [](int i, int j) { return 100 + i * 10 + j; };
    ASSERT_TRUE(WriteGeoTiff(folder + "/Copernicus_DSM_COG_10_N57_00_E006_00_DEM.tif", raster));
    ExportJob job = Job(57.9, 57.1, 6.1, 6.9, "north.asc");
    ASSERT_TRUE(job.ResolveNative());
    EXPECT_DOUBLE_EQ(job.grid.resolution, 1 / 36.0);
    EXPECT_DOUBLE_EQ(job.grid.LongitudeStep(), 1 / 24.0);
    EXPECT_EQ(job.grid.rows, 29);      // 57.8888 .. 57.1111: rows 4 to 32
    EXPECT_EQ(job.grid.columns, 19);   // 6.125 .. 6.875: columns 3 to 21
    ASSERT_TRUE(RunExport(job, tiles, ProgressCallback()));
    tiles.Clear();
    const std::vector<std::string> lines = SplitLines(ReadFileBytes(job.output));
    ASSERT_GT(lines.size(), 7u);
    EXPECT_EQ(lines[4], "dx 0.041666666666666664");
    EXPECT_EQ(lines[5], "dy 0.027777777777777776");
    EXPECT_EQ(lines[7].substr(0, lines[7].find(' ')), "143");   // row 4, column 3: copied
    // The map array states both steps.
    ExportJob array = Job(57.9, 57.1, 6.1, 6.9, "north.warray");
    ASSERT_TRUE(array.ResolveNative());
    ASSERT_TRUE(RunExport(array, tiles, ProgressCallback()));
    tiles.Clear();
    EXPECT_EQ(ReadExport(array.output).data.at(2), "0.027778,0.041667");
}

TEST(NativeLattice, HoldsAndSnap)
{
    const NativeLattice lattice{3600, 3600, 45, 6, "N45E006.hgt"};
    EXPECT_TRUE(lattice.Holds(3600, 3600, 44, 7));
    EXPECT_TRUE(lattice.Holds(3600, 3600, 10, -170));   // any whole degree, either way round
    EXPECT_FALSE(lattice.Holds(1200, 1200, 45, 6));    // another spacing
    EXPECT_FALSE(lattice.Holds(3600, 3600, 45 + 0.5 / 3600, 6 + 0.5 / 3600));   // half a sample apart
    double top = 45.5, bottom = 45.1 + 0.2 / 3600, left = 6.2 - 0.7 / 3600, right = 186.3;
    ASSERT_TRUE(lattice.Snap(top, bottom, left, right));
    EXPECT_DOUBLE_EQ(top, 45.5);
    EXPECT_DOUBLE_EQ(bottom, 45.1 + 1 / 3600.0);
    EXPECT_DOUBLE_EQ(left, 6.2);
    EXPECT_DOUBLE_EQ(right, 186.3);
}
