// Whole-tile exports, byte for byte.
#include <gtest/gtest.h>

#include <wx/dir.h>

#include <clocale>

#include "export/TileExport.h"
#include "FaultInjection.h"
#include "TestSupport.h"
#include "tiles/wxHGTFile.h"

namespace
{
// The UTF-8 byte order mark, three bytes long. Both exports are expected to start with it, so
// tests that split raw text drop it first with substr(3).
const char kBom[] = "\xEF\xBB\xBF";

// Each test gets a new fixture, hence its own folder, log and tile. The usual path is Load, then
// Csv or MapArray, which save the tile and hand back the bytes read from disk.
class TileExportTest : public ::testing::Test
{
protected:
    TempDir dir;
    RecordingLog log;
    wxHGTFile tile;

    // Sample (i, j) = i - j, with one void at (1, 2).
    void Load(const wxString& name, int size)
    {
        // Row i counts from the north edge and column j from the west, so a sample's value tells
        // its place: the north-east corner of a 1201 tile is 0 - 1200 = -1200. ASSERT macros need
        // a function returning void; a failure here leaves Load but does not end the calling test.
        ASSERT_TRUE(WriteTile(dir.File(name), size, [](int i, int j) { return (i == 1 && j == 2) ? -32768 : i - j; }));
        ASSERT_TRUE(tile.LoadFromFile(wxFileName(dir.File(name)), false));
    }
    std::string Csv(const wxString& out = "out.csv")
    {
        // EXPECT rather than ASSERT, because this function returns a value. After a failed save
        // the read still runs, and the caller's own checks decide what follows.
        EXPECT_TRUE(tile.SaveCSVFile(dir.File(out), "Kestrome v1.4"));
        return ReadFileBytes(dir.File(out));
    }
    std::string MapArray(const wxString& out = "out.warray")
    {
        EXPECT_TRUE(tile.SaveMapArray(dir.File(out), "Kestrome v1.4"));
        return ReadFileBytes(dir.File(out));
    }
    /// The trailer of a whole tile's export, line by line.
    static std::vector<std::string> Trailer(const std::string& output, const std::string& model,
                                            const std::string& source = "N45E006.hgt")
    {
        // The names go between the quotes unchanged. The model text differs by format: "DEM File"
        // in a CSV table, "DEM Files" in a map array.
        return {"\"" + output + "\"", "\"Digital Elevation Model:\",\"" + model + "\"",
                "\"Source File:\",\"" + source + "\"", "\"Generator:\",\"Kestrome v1.4\""};
    }
};
}

TEST_F(TileExportTest, CsvTableOfA3ArcSecondTile)
{
    Load("N45E006.hgt", 1201);
    const std::string text = Csv();
    ASSERT_EQ(text.compare(0, 3, kBom), 0);
    ASSERT_EQ(text.substr(text.size() - 1), "\n");
    const Exported e = ReadExport(dir.File("out.csv"));
    const auto& lines = e.data;
    ASSERT_EQ(lines.size(), 1 + 1201u);   // heading, data
    EXPECT_EQ(e.trailer, Trailer("out.csv", "SRTM .hgt DEM File"));

    // The sizeof counts the terminating null, hence the - 1. With this first cell cut off,
    // heading[0] is the longitude of column 0, so the heading has one cell fewer than a data line:
    // 1202 against 1203.
    ASSERT_EQ(lines[0].compare(0, sizeof kHeadingCell - 1, kHeadingCell), 0);
    const auto heading = Cells(lines[0].substr(sizeof kHeadingCell - 1));
    ASSERT_EQ(heading.size(), 1202u);   // 1201 longitudes and the empty cell after the last comma
    ASSERT_EQ(Cells(lines[1]).size(), 1 + 1201 + 1u);
    // Cells by line (0: the heading after its first cell) and column.
    struct Cell { int line; int column; const char* text; };
    const Cell cells[] = {
        {0, 0, "6"},      {0, 1, "6.000833"}, {0, 2, "6.001667"},   {0, 1199, "6.999167"},
        {0, 1200, "7"},   {0, 1201, ""},      {1, 0, "46"},         {1, 1, "0"},
        {1, 2, "-1"},     {1, 1201, "-1200"}, {1, 1202, ""},        {2, 0, "45.999167"},
        {2, 3, "-32768"},  // the void sample, unchanged
        {1201, 0, "45"},  {1201, 1, "1200"},  {1201, 1201, "0"},
    };
    for (const Cell& c : cells)
        EXPECT_EQ((c.line == 0 ? heading : Cells(lines[c.line]))[c.column], c.text) << c.line << ", " << c.column;
    for (int i = 0; i <= 1201; ++i)
        ASSERT_EQ(lines[i].back(), ',') << i;
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_TRUE(log.records.empty());
}

TEST_F(TileExportTest, MapArrayOfA3ArcSecondTile)
{
    Load("N45E006.hgt", 1201);
    MapArray();
    const Exported e = ReadExport(dir.File("out.warray"));
    const auto& lines = e.data;
    ASSERT_EQ(lines.size(), 3 + 1201u);
    EXPECT_EQ(e.trailer, Trailer("out.warray", "SRTM .hgt DEM Files"));
    // The north-west corner comes first, then the south-east one, latitude before longitude, then
    // the step: 1 / 1200 = 0.000833.
    EXPECT_EQ(lines[0], "46,6");
    EXPECT_EQ(lines[1], "45,7");
    EXPECT_EQ(lines[2], "0.000833,0.000833");
    for (int i = 0; i < 1201; ++i)
    {
        const auto row = Cells(lines[3 + i]);
        // Unlike a CSV line, a row here has neither a leading latitude nor a comma at its end, so
        // it splits into exactly the samples.
        ASSERT_EQ(row.size(), 1201u) << i;
        ASSERT_EQ(row[0], std::to_string(i));
        ASSERT_EQ(row[1200], std::to_string(i - 1200));
    }
    // Three header lines put sample row 1 at lines[4]. The void becomes -999 in this format, while
    // the CSV table keeps -32768.
    EXPECT_EQ(Cells(lines[4])[2], "-999");   // the void sample
}

TEST_F(TileExportTest, BothFormatsOfA1ArcSecondTile)
{
    // A tile is named for its south-west corner, so S34 covers latitudes -34 to -33 and the first
    // row lies at -33.
    Load("S34E150.hgt", 3601);
    const auto map = SplitLines(MapArray().substr(3));
    // Header, rows, two lines between data and trailer, the four trailer lines, and the empty
    // piece that splitting leaves after the final newline.
    ASSERT_EQ(map.size(), 3 + 3601 + 2 + 4 + 1u);
    EXPECT_EQ(map[0], "-33,150");
    EXPECT_EQ(map[1], "-34,151");
    EXPECT_EQ(map[2], "0.000278,0.000278");
    EXPECT_EQ(Cells(map[3]).size(), 3601u);
    EXPECT_EQ(Cells(map[3 + 3600]).back(), "0");

    const auto csv = SplitLines(Csv().substr(3));
    ASSERT_EQ(csv.size(), 1 + 3601 + 2 + 4 + 1u);
    const auto heading = Cells(csv[0].substr(sizeof kHeadingCell - 1));
    EXPECT_EQ(heading.size(), 3602u);
    EXPECT_EQ(heading[1], "150.000278");
    EXPECT_EQ(heading[3600], "151");
    EXPECT_EQ(Cells(csv[1])[0], "-33");
    // South of the equator the value still falls from row to row: -33 - 1 / 3600 = -33.000278.
    EXPECT_EQ(Cells(csv[2])[0], "-33.000278");
    EXPECT_EQ(Cells(csv[3600])[0], "-33.999722");
    EXPECT_EQ(Cells(csv[3601])[0], "-34");
    EXPECT_EQ(Cells(csv[3601]).size(), 3603u);
}

TEST_F(TileExportTest, TilesAtTheEquatorAndGreenwichUseTheExponentForm)
{
    // The step next to zero is 1 / 1200 = 0.00083333, which is written with an exponent. The
    // longitude meets it in column 1, the latitude in the last row but one.
    Load("N00E000.hgt", 1201);
    auto lines = SplitLines(Csv().substr(3));
    auto heading = Cells(lines[0].substr(sizeof kHeadingCell - 1));
    EXPECT_EQ(heading[0], "0");
    EXPECT_EQ(heading[1], "8.333333e-04");
    EXPECT_EQ(Cells(lines[1200])[0], "8.333333e-04");
    EXPECT_EQ(Cells(lines[1201])[0], "0");

    // Loading again replaces the samples of the same tile object. This tile reaches zero from the
    // negative side, at its north and east edges, where the text has to be "0" without a minus
    // sign.
    Load("S01W001.hgt", 1201);
    lines = SplitLines(Csv().substr(3));
    heading = Cells(lines[0].substr(sizeof kHeadingCell - 1));
    EXPECT_EQ(heading[1199], "-8.333333e-04");
    EXPECT_EQ(heading[1200], "0");
    EXPECT_EQ(Cells(lines[1])[0], "0");
    EXPECT_EQ(Cells(lines[2])[0], "-8.333333e-04");
    EXPECT_EQ(Cells(lines[1201])[0], "-1");
    const auto map = SplitLines(MapArray().substr(3));
    EXPECT_EQ(map[0], "0,-1");
    EXPECT_EQ(map[1], "-1,0");
}

TEST_F(TileExportTest, OutputNamesAreWrittenAsTheyAre)
{
    Load("N45E006.hgt", 1201);
    // The second name would come out changed if it were ever used as a format string. Its inner
    // quotes are expected as they stand, not doubled.
    const wxString names[] = {wxString::FromUTF8("H\xC3\xB6hen \xE6\x97\xA5.csv"), "100% \"quoted\" %s %d.csv"};
    for (const auto& name : names)
    {
        Csv(name);
        EXPECT_EQ(ReadExport(dir.File(name)).trailer, Trailer(std::string(name.utf8_str()), "SRTM .hgt DEM File"));
    }
    EXPECT_TRUE(log.records.empty());
    const wxString map = wxString::FromUTF8("K\xC3\xA4rte.warray");
    MapArray(map);
    EXPECT_EQ(ReadExport(dir.File(map)).trailer, Trailer("K\xC3\xA4rte.warray", "SRTM .hgt DEM Files"));
}

TEST_F(TileExportTest, AnEmptyVersionTextGivesEmptyQuotes)
{
    Load("N45E006.hgt", 1201);
    ASSERT_TRUE(tile.SaveCSVFile(dir.File("v.csv"), ""));
    const auto lines = SplitLines(ReadFileBytes(dir.File("v.csv")));
    // The last piece is the empty one after the final newline, so the generator line is the one
    // before it.
    EXPECT_EQ(lines[lines.size() - 2], "\"Generator:\",\"\"");
}

TEST_F(TileExportTest, TheOutputIsTheSameUnderADecimalCommaLocale)
{
    Load("N45E006.hgt", 1201);
    // The same file names in two folders, so that the trailers match too.
    ASSERT_TRUE(wxFileName::Mkdir(dir.File("c")));
    ASSERT_TRUE(wxFileName::Mkdir(dir.File("de")));
    // These must be saved before the locale changes, as they are the reference for the second
    // pair.
    const std::string csvC = Csv("c/out.csv"), mapC = MapArray("c/out.warray");
    // A failed setlocale returns null and leaves the locale as it was, so skipping here needs no
    // restoring.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "the de_DE.UTF-8 locale is not installed";
    const std::string csvDe = Csv("de/out.csv"), mapDe = MapArray("de/out.warray");
    // The locale belongs to the whole process, so it is set back before the checks and the tests
    // that follow.
    std::setlocale(LC_ALL, "C.UTF-8");
    // Comparing inside EXPECT_TRUE keeps a failure from printing two whole exports.
    EXPECT_TRUE(csvC == csvDe);
    EXPECT_TRUE(mapC == mapDe);
}

TEST_F(TileExportTest, ATileWithoutSamplesWritesNothing)
{
    const wxString out = dir.File("keep.csv");
    ASSERT_TRUE(WriteFileBytes(out, "old contents"));
    // Two ways to have no samples are tried: a tile never loaded, and below, one loaded and then
    // freed. The old contents survive only if the samples are checked before the output is opened.
    EXPECT_FALSE(tile.SaveCSVFile(out, "v"));
    EXPECT_FALSE(tile.SaveMapArray(out, "v"));
    Load("N45E006.hgt", 1201);
    tile.FreeData();
    EXPECT_FALSE(tile.SaveCSVFile(out, "v"));
    EXPECT_EQ(ReadFileBytes(out), "old contents");
    ASSERT_EQ(log.records.size(), 3u);
    const char* functions[] = {"wxHGTFile::SaveCSVFile", "wxHGTFile::SaveMapArray", "wxHGTFile::SaveCSVFile"};
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ(log.records[k].text, "Error: HGT data not intialised");
        EXPECT_EQ(log.records[k].function, functions[k]);
        EXPECT_EQ(log.records[k].level, wxLOG_Error);
    }
}

TEST_F(TileExportTest, AnOutputThatDoesNotOpenIsReported)
{
    Load("N45E006.hgt", 1201);
    const wxString out = dir.File("no such folder/out.csv");
    EXPECT_FALSE(tile.SaveCSVFile(out, "v"));
    EXPECT_FALSE(tile.SaveMapArray(out, "v"));
    const auto errors = log.At(wxLOG_Error);
    ASSERT_GE(errors.size(), 2u);
    // Only the last error is pinned, so others may be logged ahead of it.
    EXPECT_EQ(errors.back().text, "Error - Failed to open file:\n" + out);
    EXPECT_EQ(errors.back().function, "kvFileCommon::OpenFailedMessage");
    EXPECT_FALSE(wxFileName::DirExists(dir.File("no such folder")));
}

TEST_F(TileExportTest, AFullDiskIsAWriteError)
{
    Load("S34E150.hgt", 3601);
    for (bool csv : {true, false})
    {
        log.Clear();
        // On Linux /dev/full opens normally but fails writes with "no space left", so the error
        // arises after the open.
        EXPECT_FALSE(csv ? tile.SaveCSVFile("/dev/full", "v") : tile.SaveMapArray("/dev/full", "v"));
        EXPECT_TRUE(log.Has(wxLOG_Error, "Error Writing to File:\n/dev/full", "kvFileCommon::FileWriteErrorMessage"));
    }
}

TEST_F(TileExportTest, AFullOrReadOnlyDiskFailsWithItsReport)
{
    // A full disk is a write error that leaves the partial file; a
    // read-only one cannot open the output at all.
    struct Case { const char* folder; bool readOnly; const char* size; const char* output; const char* report; };
    const Case cases[] = {
        {"small", false, "128k", "out.csv", "Error Writing to File:\n"},
        {"ro", true, "64k", "out.warray", "Error - Failed to open file:\n"},
    };
    Load("N45E006.hgt", 1201);
    for (const Case& c : cases)
    {
        log.Clear();
        const ScopedTmpfs mounted(dir.File(c.folder), c.readOnly, c.size);
        if (!mounted.IsOk())
            GTEST_SKIP() << "cannot mount a small or read-only file system here";
        const wxString out = dir.File(c.folder) + "/" + c.output;
        // The format follows from the extension of the path, so the two cases also cover both text
        // formats.
        EXPECT_FALSE(SaveTile(tile, ExportFormatForPath(out), out, "v")) << c.folder;
        const auto errors = log.At(wxLOG_Error);
        ASSERT_FALSE(errors.empty()) << c.folder;
        EXPECT_EQ(errors.back().text, c.report + out);
        if (c.readOnly)
            continue;
        const std::string partial = ReadFileBytes(out);
        // The whole table needs at least two bytes for each of 1201 x 1201 samples, about 2.8 MB.
        // More than 64 KiB on a 128 KiB disk shows that the save stopped midway.
        EXPECT_GT(partial.size(), 64u * 1024);
        EXPECT_EQ(partial.compare(0, 3, kBom), 0);
    }
}

TEST_F(TileExportTest, AGeoTiffWithoutRoomSaysWhyAndPutsNothingInPlace)
{
    // Its samples wait beside the output before the file is made: a disk
    // too small for them is said to be full, in the report of the output.
    Load("N45E006.hgt", 1201);
    // At two bytes each, the samples take 2,884,802 bytes, well over this 1 MiB.
    const ScopedTmpfs small(dir.File("small"), false, "1m");
    if (!small.IsOk())
        GTEST_SKIP() << "cannot mount a small file system here";
    const wxString out = dir.File("small/out.tif");
    EXPECT_FALSE(SaveTile(tile, ExportFormat::GeoTiff, out, "v"));
    const auto errors = log.At(wxLOG_Error);
    // Exactly two, in order: the cause first, then the general report naming the output.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].text,
              "Error: " + out + ": cannot write the staging file beside the output: No space left on device");
    EXPECT_EQ(errors[1].text, "Error Writing to File:\n" + out);
    // Nothing half made, and no staging file left.
    wxArrayString left;
    // Hidden files are listed too, so a staging file with a leading dot would not be missed. An
    // empty output file is tolerated.
    wxDir::GetAllFiles(dir.File("small"), &left, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN);
    for (const wxString& f : left)
        EXPECT_EQ(wxFileName(f).GetFullName(), "out.tif") << f;
    if (!left.empty())
    {
        EXPECT_EQ(ReadFileBytes(out).size(), 0u);
    }
}

TEST_F(TileExportTest, AFailedCloseIsAWriteError)
{
    Load("N45E006.hgt", 1201);
    for (bool csv : {true, false})
    {
        log.Clear();
        const wxString out = dir.File(csv ? "closed.csv" : "closed.warray");
        // Armed anew for each format, just before its save, and reset straight after so that no
        // later close can fail. The disk has room here, so the close alone must turn the result
        // into a failure.
        Fault::FailNextClose();
        EXPECT_FALSE(csv ? tile.SaveCSVFile(out, "v") : tile.SaveMapArray(out, "v"));
        Fault::Reset();
        const auto errors = log.At(wxLOG_Error);
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.back().text, "Error Writing to File:\n" + out);
        EXPECT_EQ(errors.back().function, "kvFileCommon::FileWriteErrorMessage");
    }
}
