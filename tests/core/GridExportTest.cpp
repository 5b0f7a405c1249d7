// The grid writer of the core library, as both front ends call it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include <wx/dir.h>

#include "FaultInjection.h"
#include "export/ExportJob.h"
#include "tiles/GridGeometry.h"
#include "tiles/HGTList.h"
#include "tiles/wxHGTFile.h"
#include "TestSupport.h"
#include "TilesFolderTest.h"

namespace
{
const char* const kOperation = "GridExportTest::Export";

class GridExportTest : public TilesFolderTest
{
protected:
    void Tile(const wxString& name, const std::function<int(int, int)>& value, int size = 1201)
    {
        WriteFolderTile(name, size, value);
    }
    /// One export as a front end runs it, then the cache emptied. `percent`
    /// is asked before each row, as ⌊100 × row / rows⌋.
    bool Export(const GridGeometry& grid, const wxString& output,
                const std::function<bool(int percent)>& percent = nullptr, wxString tileFolder = wxString())
    {
        ExportJob job;
        job.wholeTile = false;
        job.folder = tileFolder.empty() ? folder : tileFolder;
        job.grid = grid;
        job.output = output;
        job.format = ExportFormatForPath(output);
        job.versionText = "Kestrome v1.4";
        job.operation = kOperation;
        ProgressCallback progress;
        if (percent)
            progress = [&](const Progress& news) { return news.done == news.total || percent(news.Percent()); };
        const bool result = RunExport(job, tiles, progress);
        tiles.Clear();
        return result;
    }
    static GridGeometry Grid(double top, double bottom, double left, double right, double resolution)
    {
        return GridGeometry(top, bottom, left, right, resolution);
    }
    /// A cancelled replacing output: the file it would replace as it was,
    /// nothing left beside it (its name starts "kept"), the cancel reported.
    void ExpectTheOldFileKept(const wxString& out)
    {
        EXPECT_EQ(ReadFileBytes(out), "the old file");
        wxArrayString files;
        wxDir::GetAllFiles(dir.Path(), &files, "kept*");
        EXPECT_EQ(files.size(), 1u);
        const auto errors = log.At(wxLOG_Error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].text, "Cancelled by User");
    }
};
}

TEST_F(GridExportTest, RowsAndColumnsOfTheGrid)
{
    Tile("N45E006", [](int, int) { return 100; });
    Tile("N44E006", [](int, int) { return 100; });
    Tile("N45E007", [](int, int) { return 100; });
    struct Case { double top, bottom, left, right, res; std::vector<std::string> rows, columns; };
    const Case cases[] = {
        {46, 45, 6, 7, 0.5, {"46", "45.5", "45"}, {"6", "6.5", "7"}},
        {46, 45, 6, 7, 0.4, {"46", "45.6", "45.2", "44.8"}, {"6", "6.4", "6.8", "7.2"}},
        {46, 45, 6, 7, 0.3, {"46", "45.7", "45.4", "45.1"}, {"6", "6.3", "6.6", "6.9"}},
        {-85, -95, 6, 7, 5, {"-85", "-90", "-90"}, {"6"}},
        {46, 45.5, 6, 7, 1, {"46", "45"}, {"6", "7"}},   // 0.5 rounds up: two rows
    };
    for (const auto& c : cases)
    {
        const wxString output = dir.File("grid.csv");
        EXPECT_TRUE(Export(Grid(c.top, c.bottom, c.left, c.right, c.res), output));
        const Exported e = ReadExport(output);
        ASSERT_EQ(e.data.size(), 1 + c.rows.size()) << c.res;
        ASSERT_EQ(e.data[0].compare(0, sizeof kHeadingCell - 1, kHeadingCell), 0);
        auto heading = Cells(e.data[0].substr(sizeof kHeadingCell - 1));
        heading.pop_back();   // the empty cell after the last comma
        EXPECT_EQ(heading, c.columns) << c.res;
        for (std::size_t i = 0; i < c.rows.size(); ++i)
        {
            const auto cells = Cells(e.data[1 + i]);
            ASSERT_EQ(cells.size(), 1 + c.columns.size() + 1);
            EXPECT_EQ(cells[0], c.rows[i]) << c.res;
            EXPECT_EQ(cells.back(), "");
        }
        EXPECT_EQ(e.trailer, (std::vector<std::string>{"\"grid.csv\"", "\"Digital Elevation Model:\",\"SRTM .hgt DEM File\"",
                                                        "\"Generator:\",\"Kestrome v1.4\""}));
    }
    EXPECT_TRUE(log.At(wxLOG_Error).empty());
}

TEST_F(GridExportTest, HeightsVoidsEdgesAndMissingTilesInBothFormats)
{
    // N45E006 holds 100 + j / 600 with a void at its centre; N45E007 and
    // N44E007 are missing, so the points on N45E007's western edge are read
    // from N45E006's eastern column, and the rest of it is sea level.
    Tile("N45E006", [](int i, int j) { return (i == 600 && j == 600) ? -32768 : 100 + j / 600; });
    EXPECT_TRUE(Export(Grid(45.5, 45, 6.5, 7.5, 0.5), dir.File("grid.csv")));
    const Exported csv = ReadExport(dir.File("grid.csv"));
    ASSERT_EQ(csv.data.size(), 3u);
    EXPECT_EQ(csv.data[1], "45.5,-999,102,0,");
    EXPECT_EQ(csv.data[2], "45,101,102,0,");

    EXPECT_TRUE(Export(Grid(45.5, 45, 6.5, 7.5, 0.5), dir.File("grid.warray")));
    const Exported map = ReadExport(dir.File("grid.warray"));
    ASSERT_EQ(map.data.size(), 5u);
    EXPECT_EQ(map.data[0], "45.5,6.5");
    EXPECT_EQ(map.data[1], "45,7.5");
    EXPECT_EQ(map.data[2], "0.5,0.5");
    EXPECT_EQ(map.data[3], "-999.000,102.000,0.000");
    EXPECT_EQ(map.data[4], "101.000,102.000,0.000");
    EXPECT_EQ(map.trailer, (std::vector<std::string>{"\"grid.warray\"", "\"Digital Elevation Model:\",\"SRTM .hgt DEM Files\"",
                                                     "\"Generator:\",\"Kestrome v1.4\""}));
    EXPECT_TRUE(log.At(wxLOG_Error).empty());
}

TEST_F(GridExportTest, ARectangleInAbsentTilesIsSeaLevel)
{
    EXPECT_TRUE(Export(Grid(-33, -34, 150, 151, 0.25), dir.File("grid.csv")));
    const Exported e = ReadExport(dir.File("grid.csv"));
    ASSERT_EQ(e.data.size(), 6u);
    EXPECT_EQ(e.data[1], "-33,0,0,0,0,0,");
    EXPECT_EQ(e.data[5], "-34,0,0,0,0,0,");
    EXPECT_TRUE(log.records.empty());
}

TEST_F(GridExportTest, AFolderThatDoesNotExistGivesNoRows)
{
    EXPECT_FALSE(Export(Grid(46, 45, 6, 7, 0.5), dir.File("grid.csv"), {}, dir.File("absent")));
    Exported e = ReadExport(dir.File("grid.csv"));
    EXPECT_EQ(e.data.size(), 1u);   // the heading line only
    EXPECT_EQ(e.trailer.size(), 3u);

    EXPECT_FALSE(Export(Grid(46, 45, 6, 7, 0.5), dir.File("grid.warray"), {}, dir.File("absent")));
    e = ReadExport(dir.File("grid.warray"));
    EXPECT_EQ(e.data.size(), 3u);   // the corner and cell-size lines only
    EXPECT_EQ(e.trailer.size(), 3u);
    EXPECT_TRUE(log.records.empty());   // nothing from the export itself
}

TEST_F(GridExportTest, ProgressBeforeEveryRowAndACancelBetweenRows)
{
    Tile("N45E006", [](int, int) { return 7; });
    std::vector<int> seen;
    EXPECT_TRUE(Export(Grid(45.9, 45.0, 6, 6.5, 0.1), dir.File("grid.csv"),
                       [&](int percent) { seen.push_back(percent); return true; }));
    EXPECT_EQ(seen, (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90}));

    // Stopped before the sixth row: five whole rows, then the trailer.
    EXPECT_FALSE(Export(Grid(45.9, 45.0, 6, 6.5, 0.1), dir.File("grid.csv"),
                        [&](int percent) { return percent < 50; }));
    const Exported e = ReadExport(dir.File("grid.csv"));
    ASSERT_EQ(e.data.size(), 1 + 5u);
    for (std::size_t i = 1; i < e.data.size(); ++i)
        EXPECT_EQ(e.data[i].substr(e.data[i].find(',')), ",7,7,7,7,7,7,");
    EXPECT_EQ(e.trailer.size(), 3u);
    const auto errors = log.At(wxLOG_Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, "Cancelled by User");
    EXPECT_EQ(errors[0].function, kOperation);
}

TEST_F(GridExportTest, AFolderRemovedBetweenRowsStopsTheRowsAtTheNextRow)
{
    Tile("N45E006", [](int, int) { return 7; });
    const GridGeometry grid = Grid(45.9, 45.0, 6, 6.5, 0.1);
    const bool result = Export(grid, dir.File("grid.csv"), [&](int percent) {
        if (percent == 20)   // row 2: the tile is loaded, and its row has been checked
        {
            wxRemoveFile(folder + "/N45E006.hgt");
            wxRmdir(folder);
        }
        return true;
    });
    EXPECT_FALSE(result);
    const Exported e = ReadExport(dir.File("grid.csv"));
    ASSERT_EQ(e.data.size(), 1 + 3u);   // rows 0 to 2, each whole
    EXPECT_EQ(Cells(e.data[3]).size(), 1 + 6 + 1u);
    EXPECT_EQ(e.trailer.size(), 3u);
    EXPECT_TRUE(log.records.empty());   // the writer's own check notices it: no lookup reports it
}

TEST_F(GridExportTest, AFolderRemovedDuringALongRowStopsItAtTheNextCheck)
{
    // One row of four million points in one tile: the folder goes while the
    // row is being written, and the row ends at the next check, which comes
    // every 4,096 samples.
    Tile("N45E006", [](int, int) { return 7; });
    const int columns = 4000001;
    const GridGeometry grid = Grid(45.5, 45.5 - 1e-9, 6, 6.9, 0.9 / (columns - 1));
    ASSERT_EQ(grid.columns, columns);
    const wxString output = dir.File("long.warray");
    std::thread remover;
    std::atomic<bool> removed{false};
    const bool result = Export(grid, output, [&](int) {
        remover = std::thread([&] {
            // Once a few megabytes of the row have reached the file.
            struct stat st;
            const std::string path(output.fn_str());
            while (::stat(path.c_str(), &st) == 0 && st.st_size < 4000000)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            wxRemoveFile(folder + "/N45E006.hgt");
            wxRmdir(folder);
            removed = true;
        });
        return true;
    });
    remover.join();
    ASSERT_TRUE(removed);
    EXPECT_FALSE(result);
    const Exported e = ReadExport(output);
    ASSERT_EQ(e.data.size(), 3 + 1u);
    const std::size_t written = Cells(e.data[3]).size();
    EXPECT_LT(written, static_cast<std::size_t>(columns)) << "the row was not stopped";
    EXPECT_EQ(written % kFolderCheckInterval, 0u) << "stopped elsewhere than at a check";
    EXPECT_EQ(e.data[3].substr(0, 12), "7.000,7.000,");
    EXPECT_EQ(e.trailer.size(), 3u);
    EXPECT_TRUE(log.records.empty());
}

TEST_F(GridExportTest, TilesAreLoadedOnceAndReleasedOnceTheRowsHavePassedThem)
{
    for (const char* name : {"N44E006", "N45E006", "N46E006"})
        Tile(name, [](int, int) { return 1; });
    std::vector<std::set<wxString>> loadedBeforeRow;
    const bool result = Export(Grid(46.95, 44.05, 6.2, 6.4, 0.1), dir.File("grid.csv"), [&](int) {
        std::set<wxString> loaded;
        for (const auto& t : tiles.m_tiles)
            if (t.second)
                loaded.insert(t.first);
        loadedBeforeRow.push_back(loaded);
        return true;
    });
    EXPECT_TRUE(result);
    EXPECT_EQ(tiles.Loads(), 3u);
    ASSERT_EQ(loadedBeforeRow.size(), 30u);
    for (std::size_t i = 0; i < loadedBeforeRow.size(); ++i)
        EXPECT_LE(loadedBeforeRow[i].size(), 1u) << "row " << i << " holds more than one band of tiles";
    EXPECT_EQ(loadedBeforeRow[9], std::set<wxString>{"N46E006"});
    EXPECT_TRUE(loadedBeforeRow[10].empty());   // 45.95: N46E006 is released before the row
    EXPECT_EQ(loadedBeforeRow[11], std::set<wxString>{"N45E006"});
    EXPECT_EQ(loadedBeforeRow[21], std::set<wxString>{"N44E006"});
}

TEST_F(GridExportTest, ATileThatFailsToLoadIsNoDataAndTheExportFails)
{
    ASSERT_TRUE(WriteFileBytes(folder + "/N45E006.hgt", "not a tile"));
    Tile("N45E007", [](int, int) { return 5; });
    EXPECT_FALSE(Export(Grid(45.5, 45.25, 6.5, 7.5, 0.25), dir.File("grid.warray")));
    const Exported e = ReadExport(dir.File("grid.warray"));
    ASSERT_EQ(e.data.size(), 3 + 2u);
    // The failed tile's points, then N45E007's western edge: its own.
    EXPECT_EQ(e.data[3], "-999.000,-999.000,5.000,5.000,5.000");
    const auto errors = log.At(wxLOG_Error);
    ASSERT_EQ(errors.size(), 1u);   // the loader's report, once
    EXPECT_EQ(errors[0].text, "Error: Unsupported HGT file size: " + folder + "/N45E006.hgt");
}

TEST_F(GridExportTest, ATileShortenedDuringTheExportFailsItWithAReport)
{
    // The rows read their tile a window at a time: one cut short meanwhile
    // cannot answer the rows after the cut. Its points are no data, the
    // export fails, and the program goes on.
    Tile("N45E006", [](int, int) { return 5; });
    const wxString path = folder + "/N45E006.hgt";
    int rows = 0;
    const bool result = Export(Grid(45.99, 45.01, 6.1, 6.2, 1.0 / 1200), dir.File("cut.csv"), [&](int) {
        if (++rows == 3)
        {
            EXPECT_EQ(truncate(path.fn_str(), 1000), 0);
        }
        return true;
    });
    EXPECT_FALSE(result);
    EXPECT_TRUE(log.Has(wxLOG_Error, "Error Reading from File:\n" + path));
    const Exported e = ReadExport(dir.File("cut.csv"));
    ASSERT_GT(e.data.size(), 100u);
    EXPECT_EQ(Cells(e.data[1])[1], "5");                       // read before the cut
    EXPECT_EQ(Cells(e.data.back())[1], "-999");                 // after it: no data
}

TEST_F(GridExportTest, WriteAndCloseFailuresAreWriteErrors)
{
    Tile("N45E006", [](int, int) { return 1; });
    // A large grid fails while its rows are written, a small one only when
    // its last bytes reach the disk, and neither is a success.
    for (double resolution : {0.001, 0.5})
    {
        log.Clear();
        EXPECT_FALSE(Export(Grid(46, 45, 6, 7, resolution), "/dev/full")) << resolution;
        const auto errors = log.At(wxLOG_Error);
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.back().text, "Error Writing to File:\n/dev/full");
        EXPECT_EQ(errors.back().function, "kvFileCommon::FileWriteErrorMessage");
    }
    // Everything written, then the close fails.
    log.Clear();
    Fault::FailNextClose();
    const bool result = Export(Grid(46, 45, 6, 7, 0.5), dir.File("grid.csv"));
    Fault::Reset();
    EXPECT_FALSE(result);
    const auto errors = log.At(wxLOG_Error);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back().text, "Error Writing to File:\n" + dir.File("grid.csv"));
}

TEST_F(GridExportTest, ACancelIsReportedRatherThanAWriteError)
{
    EXPECT_FALSE(Export(Grid(46, 45, 6, 7, 0.5), "/dev/full", [](int percent) { return percent == 0; }));
    const auto errors = log.At(wxLOG_Error);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back().text, "Cancelled by User");
}

TEST_F(GridExportTest, XyzOfASmallGridIsExactlyAsExpected)
{
    // Sample (i, j) = 2i - j, one void; the tile east of it is missing.
    // Grid points fall on samples: 45.5 is row 600, 45.4 row 720, 6.9
    // column 1080, 7 column 1200 (the tile's own east edge). Longitudes are
    // the doubles left + j × step, written as the shortest text that reads
    // back the same (6.9 + 2 × 0.1 is not 7.1).
    Tile("N45E006", [](int i, int j) { return i == 720 && j == 1080 ? -32768 : 2 * i - j; });
    EXPECT_TRUE(Export(Grid(45.5, 45.4, 6.9, 7.1, 0.1), dir.File("grid.xyz")));   // a missing tile is sea level
    EXPECT_EQ(ReadFileBytes(dir.File("grid.xyz")), "6.9 45.5 120\n"
                                                   "7 45.5 0\n"
                                                   "7.1000000000000005 45.5 0\n"
                                                   "6.9 45.4 -32768\n"
                                                   "7 45.4 240\n"
                                                   "7.1000000000000005 45.4 0\n");
}

TEST_F(GridExportTest, XyzOfAWholeTileIsExactlyAsExpected)
{
    // The same tile whole: every sample a line, at its own coordinates in
    // whole arc-seconds from the corner.
    Tile("N45E006", [](int i, int j) { return i == 1 && j == 2 ? -32768 : 2 * i - j; });
    wxHGTFile tile;
    ASSERT_TRUE(tile.LoadFromFile(wxFileName(folder + "/N45E006.hgt"), false));
    ExportJob job;
    job.output = dir.File("tile.xyz");
    job.format = ExportFormat::XyzPoints;
    ASSERT_TRUE(RunExport(job, tile));
    const std::vector<std::string> lines = SplitLines(ReadFileBytes(job.output));
    ASSERT_EQ(lines.size(), 1201u * 1201 + 1);   // and an empty one after the last line feed
    struct Line { std::size_t at; const char* text; };
    const Line expected[] = {
        {0, "6 46 0"},
        {1, "6.0008333333333335 46 -1"},
        {1200, "7 46 -1200"},
        {1201, "6 45.99916666666667 2"},
        {1201 + 2, "6.001666666666667 45.99916666666667 -32768"},
        {1201u * 1201 - 1, "7 45 1200"},
        {1201u * 1201, ""},
    };
    for (const Line& l : expected)
        EXPECT_EQ(lines[l.at], l.text) << "line " << l.at;
}

TEST_F(GridExportTest, XyzRowsWiderThanTheKeptLongitudesWriteTheSameLines)
{
    // Up to 65,536 columns a row's longitudes are formatted once; a wider
    // row formats them cell by cell. The first 50,001 columns of a row of
    // 70,001 are the lines of a row of 50,001.
    Tile("N45E006", [](int i, int j) { return (i + j) % 1000; });
    const double step = 1e-5;
    ASSERT_TRUE(Export(Grid(45.5, 45.5, 6.0, 6.7, step), dir.File("wide.xyz")));
    ASSERT_TRUE(Export(Grid(45.5, 45.5, 6.0, 6.5, step), dir.File("narrow.xyz")));
    const std::string wide = ReadFileBytes(dir.File("wide.xyz"));
    const std::string narrow = ReadFileBytes(dir.File("narrow.xyz"));
    ASSERT_EQ(std::count(wide.begin(), wide.end(), '\n'), 70001);
    ASSERT_EQ(std::count(narrow.begin(), narrow.end(), '\n'), 50001);
    EXPECT_EQ(wide.compare(0, narrow.size(), narrow), 0);
    EXPECT_EQ(SplitLines(wide)[70000].substr(0, 9), "6.7 45.5 ");
}

TEST_F(GridExportTest, AStretchedHeightmapMeasuresFirstAndAnswersCancelThere)
{
    Tile("N45E006", [](int i, int) { return i; });
    ExportJob job;
    job.wholeTile = false;
    job.folder = folder;
    job.grid = Grid(45.9, 45.0, 6, 6.5, 0.1);   // 10 rows
    job.output = dir.File("map.r16");
    job.SetFormat(ExportFormat::RawHeightmap);
    job.operation = kOperation;

    // Each mapping's passes: a stretch reads the heights twice, an offset
    // once; the last question comes when the last row is written.
    for (HeightmapMapping mapping : {HeightmapMapping::Stretch, HeightmapMapping::Offset})
    {
        job.heightmap = mapping;
        std::vector<std::pair<long, long>> asked;
        ASSERT_TRUE(RunExport(job, tiles, [&](const Progress& news) {
            const long done = static_cast<long>(news.done), total = static_cast<long>(news.total);
            asked.emplace_back(done, total);
            return true;
        }));
        tiles.Clear();
        const long rows = mapping == HeightmapMapping::Stretch ? 20 : 10;
        ASSERT_EQ(asked.size(), static_cast<std::size_t>(rows + 1));
        for (long k = 0; k <= rows; ++k)
            EXPECT_EQ(asked[k], std::make_pair(k, rows));
    }

    // A cancel while measuring ends the export there: no row is written.
    job.heightmap = HeightmapMapping::Stretch;
    long last = -1;
    EXPECT_FALSE(RunExport(job, tiles, [&](const Progress& news) {
        const long done = static_cast<long>(news.done);
        last = done;
        return done < 3;
    }));
    tiles.Clear();
    EXPECT_EQ(last, 3);
    const auto errors = log.At(wxLOG_Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, "Cancelled by User");
    EXPECT_EQ(ReadFileBytes(job.output), "");   // in place: the file is there, and holds no row
}

TEST_F(GridExportTest, AGeoTiffAnswersCancelWhileItIsMadeAfterTheLastRow)
{
    // Its overviews and tiles are made once every row is read: a cancel
    // then still stops it, and the file it would replace stays.
    Tile("N45E006", [](int i, int j) { return i + j; });
    const wxString out = dir.File("kept.tif");
    ASSERT_TRUE(WriteFileBytes(out, "the old file"));
    ExportJob job;
    job.wholeTile = false;
    job.folder = folder;
    job.grid = Grid(45.9, 45.0, 6, 6.9, 0.001);   // 901 rows, 901 columns: two overviews
    job.output = out;
    job.outputMode = OutputTarget::Mode::Replacing;
    job.SetFormat(ExportFormat::GeoTiff);
    job.operation = kOperation;
    int afterLastRow = 0;
    EXPECT_FALSE(RunExport(job, tiles, [&](const Progress& news) {
        const long done = static_cast<long>(news.done), total = static_cast<long>(news.total);
        afterLastRow += done == total - 1;
        return afterLastRow < 3;   // the last row, then once while making it
    }));
    tiles.Clear();
    EXPECT_EQ(afterLastRow, 3);
    ExpectTheOldFileKept(out);

    // Asked yes every time, it is put in place: a TIFF, little-endian.
    EXPECT_TRUE(RunExport(job, tiles, [](const Progress&) { return true; }));
    tiles.Clear();
    EXPECT_EQ(ReadFileBytes(out).substr(0, 4), std::string("II*\0", 4));
}

TEST_F(GridExportTest, ACancelAsTheOutputReachesTheDiskKeepsTheFileItWouldReplace)
{
    // A replacing output is asked about once more when it is written and
    // synced, just before it is put in place: a no there (a signal during
    // the sync) keeps the old file, and nothing is left beside it.
    Tile("N45E006", [](int, int) { return 7; });
    const wxString out = dir.File("kept.csv");
    ASSERT_TRUE(WriteFileBytes(out, "the old file"));
    ExportJob job;
    job.wholeTile = false;
    job.folder = folder;
    job.grid = Grid(45.9, 45.0, 6, 6.5, 0.1);   // 10 rows
    job.output = out;
    job.outputMode = OutputTarget::Mode::Replacing;
    job.operation = kOperation;
    int lastAsked = 0;
    EXPECT_FALSE(RunExport(job, tiles, [&](const Progress& news) {
        const long done = static_cast<long>(news.done), total = static_cast<long>(news.total);
        lastAsked += done == total;
        return lastAsked < 2;   // yes after the last row, no before the file goes in place
    }));
    tiles.Clear();
    EXPECT_EQ(lastAsked, 2);
    ExpectTheOldFileKept(out);

    // Asked yes every time, it is put in place.
    EXPECT_TRUE(RunExport(job, tiles, [](const Progress&) { return true; }));
    tiles.Clear();
    EXPECT_EQ(ReadExport(out).data.size(), 11u);
}
