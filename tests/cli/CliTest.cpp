// kestrome-cli run as a user runs it: the real binary, its outputs, its
// exit statuses and its reports.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "export/TileExport.h"
#include "CliRunner.h"
#include "export/ExportFormat.h"
#include "tiles/GridGeometry.h"
#include "tiles/HGTList.h"
#include "KestromeVersion.h"
#include "relief/PngWriter.h"
#include "TestSupport.h"
#include "tiles/wxHGTFile.h"

namespace
{
std::string S(const wxString& s) { return std::string(s.utf8_str()); }

// The fixture gives a test a folder of its own, with input tiles in `tiles` and reference outputs
// in `window`. The references are made during the test by calling the library's writers in this
// process, and the tests compare them with what the separate program wrote, so a change to a
// writer changes both sides alike.
class CliTest : public ::testing::Test
{
protected:
    TempDir dir;
    RecordingLog log;   // the reference writers' reports stay here

    void SetUp() override { ASSERT_TRUE(wxFileName::Mkdir(dir.File("tiles"))); }
    wxString Tile(const wxString& name, int size = 1201)
    {
        const wxString path = dir.File("tiles/" + name);
        // The heights run from -200 (i = j = 0) to 2799 (i = 421, j = 4: 2947 + 52 = 2999, less
        // 200). None is -32768, the value of a void, so these tiles have no voids. The tests of
        // heightmaps count on this range.
        EXPECT_TRUE(WriteTile(path, size, [](int i, int j) { return (i * 7 + j * 13) % 3000 - 200; }));
        return path;
    }
    /// What the window's single-tile writers write for `tile` to a file named `name`.
    std::string WindowTile(const wxString& tile, const wxString& name)
    {
        wxFileName::Mkdir(dir.File("window"));
        wxHGTFile t;
        EXPECT_TRUE(t.LoadFromFile(wxFileName(tile), false));
        // The output keeps the name that the program was given, in another folder: the trailer
        // names the file, so the bytes match only under the same name.
        const wxString out = dir.File("window/" + name);
        // The name picks the writer, as it does for the program. Whatever is not a map array is
        // written here as CSV, so this reference serves those two formats and no others.
        EXPECT_TRUE(ExportFormatForPath(out) == ExportFormat::MapArray ? t.SaveMapArray(out, KESTROME_VERSION_TEXT)
                                                                       : t.SaveCSVFile(out, KESTROME_VERSION_TEXT));
        return ReadFileBytes(out);
    }
    /// What the grid writer writes for the window (it serves MainFrame's writers).
    std::string WindowGrid(const GridGeometry& grid, const wxString& name)
    {
        wxFileName::Mkdir(dir.File("window"));
        const wxString out = dir.File("window/" + name);
        // The folder of tiles is the one that Tile fills; a tile that a test has not made there is
        // not there for the reference either.
        ExportGrid(dir.File("tiles"), grid, out, KESTROME_VERSION_TEXT);
        return ReadFileBytes(out);
    }
    /// The size of the largest file that process `pid` has open and that
    /// has no name: the output it is writing.
    static std::size_t BytesWrittenUnnamed(pid_t pid)
    {
        std::size_t largest = 0;
        // Linux lists a process's open files here as links. If the process has ended, the folder
        // cannot be opened and the result is 0.
        const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
        if (DIR* d = opendir(fds.c_str()))
        {
            while (const dirent* e = readdir(d))
            {
                char target[4096];
                const std::string fd = fds + "/" + e->d_name;
                // readlink does not end the text with a null, so the string below is built from
                // the length `n`.
                const ssize_t n = readlink(fd.c_str(), target, sizeof target - 1);
                struct stat st;
                // The kernel marks the link of a file without a name with "(deleted)". That text
                // is no path to the file, so stat goes through the link in /proc, which leads to
                // the open file itself.
                if (n > 0 && std::string(target, n).find("(deleted)") != std::string::npos &&
                    stat(fd.c_str(), &st) == 0)
                    largest = std::max(largest, static_cast<std::size_t>(st.st_size));
            }
            closedir(d);
        }
        return largest;
    }
    /// The names in a folder, the hidden ones included.
    std::vector<std::string> Listing(const wxString& folder)
    {
        std::vector<std::string> names;
        if (DIR* d = opendir(folder.fn_str()))
        {
            while (dirent* e = readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    names.push_back(e->d_name);
            closedir(d);
        }
        // readdir gives the names in no set order; sorted, they can be compared with a written
        // list. A folder that cannot be opened gives an empty list.
        std::sort(names.begin(), names.end());
        return names;
    }
};
}

TEST_F(CliTest, VersionAndHelp)
{
    CliRun run = RunCli({"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "kestrome-cli (Kestrome) " KESTROME_VERSION "\n");
    // Help is looked for before the options are parsed, so "tile --help" succeeds though it names
    // no tile, and the text goes to standard output with nothing on standard error.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"tile", "--help"}, {"grid", "--help"}, {"missing", "-h"}})
    {
        run = RunCli(args);
        EXPECT_EQ(run.status, 0) << args[0];
        EXPECT_NE(run.out.find("Usage"), std::string::npos) << args[0];
        EXPECT_TRUE(run.err.empty()) << run.err;
    }
}

TEST_F(CliTest, OneTileIsWrittenAsTheWindowWritesIt)
{
    const wxString tile3 = Tile("N45E006.hgt"), tile1 = Tile("S01W001.hgt", 3601);
    wxFileName::Mkdir(dir.File("cli"));
    struct Case { wxString tile; wxString name; };
    // An extension in capitals and a name without one must lead the program to the same format as
    // the library. The tile of 3601 samples a side repeats the check at the larger size.
    const Case cases[] = {{tile3, "out.csv"}, {tile3, "out.warray"}, {tile3, "out.WARRAY"}, {tile3, "noextension"},
                          {tile1, "big.csv"}, {tile1, "big.warray"}};
    for (const auto& c : cases)
    {
        // The program writes into `cli` and the reference goes into `window`, so neither can
        // overwrite the other although the names are the same.
        const CliRun run = RunCli({"tile", S(c.tile), S(dir.File("cli/" + c.name))});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(run.err.empty()) << run.err;
        EXPECT_EQ(ReadFileBytes(dir.File("cli/" + c.name)), WindowTile(c.tile, c.name)) << c.name;
    }
    // "-" is standard output, and the trailer names it so.
    const CliRun run = RunCli({"tile", S(tile3), "-"});
    EXPECT_EQ(run.status, 0);
    // The reference is a real file named "-" in the `window` folder, which gives its trailer the
    // same name.
    EXPECT_EQ(run.out, WindowTile(tile3, "-"));
}

TEST_F(CliTest, ManyTilesToAFolderAreTheSameWhateverTheJobs)
{
    std::vector<std::string> tiles;
    // The names cover north and south, east and west, and the zero degrees. With three jobs for
    // four tiles, the work cannot be shared out one tile to a job.
    for (const char* name : {"N45E006.hgt", "N45E007.hgt", "S10W020.hgt", "N00E000.hgt"})
        tiles.push_back(S(Tile(name)));
    for (const char* jobs : {"1", "3"})
        for (const char* format : {"csv", "warray"})
        {
            // Each pair of jobs and format has a folder of its own, such as out-3-csv, so a file
            // left by an earlier round cannot pass for one of this round.
            const wxString out = dir.File(wxString("out-") + jobs + "-" + format);
            wxFileName::Mkdir(out);
            // The three ways to give a value are mixed on purpose of the check: joined by an
            // equals sign, as the next word, and after a short option.
            std::vector<std::string> args = {"tile", "--output-dir=" + S(out), "--format", format, "-j", jobs};
            args.insert(args.end(), tiles.begin(), tiles.end());
            const CliRun run = RunCli(args);
            EXPECT_EQ(run.status, 0) << run.err;
            for (const std::string& t : tiles)
            {
                const wxString name = wxFileName(t).GetName() + "." + format;
                EXPECT_EQ(ReadFileBytes(out + "/" + name), WindowTile(t, name)) << jobs << " " << name;
            }
        }
}

TEST_F(CliTest, AGridIsWrittenAsTheWindowWritesIt)
{
    Tile("N45E006.hgt");
    Tile("N46E006.hgt");
    wxFileName::Mkdir(dir.File("cli"));
    struct Case { const char* name; std::vector<std::string> bounds; GridGeometry grid; };
    // Both grids cross latitude 46 and so draw on both tiles. The geometry takes top, bottom,
    // left, right and step, while the options come in another order and in both spellings; each
    // bound must still reach its own place.
    const Case cases[] = {
        {"a.csv", {"--top=46.7", "--left=6.1", "--bottom=45.2", "--right=6.9", "--resolution=0.01"},
         GridGeometry(46.7, 45.2, 6.1, 6.9, 0.01)},
        {"b.warray", {"--top", "46.2", "--left", "6", "--bottom", "45.8", "--right", "7", "--resolution", "0.004"},
         GridGeometry(46.2, 45.8, 6, 7, 0.004)},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> args = {"grid", S(dir.File("tiles")), S(dir.File(wxString("cli/") + c.name))};
        args.insert(args.end(), c.bounds.begin(), c.bounds.end());
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ReadFileBytes(dir.File(wxString("cli/") + c.name)), WindowGrid(c.grid, c.name)) << c.name;
    }
}

TEST_F(CliTest, ANativeGridSaysWhatItIsOnAndWhatWasInterpolated)
{
    Tile("N45E006.hgt", 3601);
    Tile("N45E007.hgt");
    // The box straddles longitude 7, the edge between the fine tile and the coarse one. The finer
    // spacing wins: 0.2 degrees at 3600 steps a degree are 720 steps, so 721 samples each way. The
    // other tile has 1200 steps a degree and has to be interpolated.
    const std::vector<std::string> bounds = {"--top=45.6", "--bottom=45.4", "--left=6.9", "--right=7.1"};
    std::vector<std::string> args = {"grid", S(dir.File("tiles")), S(dir.File("n.asc")), "--resolution=native"};
    args.insert(args.end(), bounds.begin(), bounds.end());
    const CliRun run = RunCli(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("kestrome-cli: n.asc: on the lattice of N45E006.hgt, 1/3600\u00B0 apart: latitudes 45.6 "
                           "to 45.4, longitudes 6.9 to 7.1 (721 x 721 samples)\n"
                           "kestrome-cli: n.asc: interpolated onto it (another spacing, or half a sample apart): "
                           "N45E007.hgt\n"),
              std::string::npos)
        << run.err;
    // No tile there, or a step that is no word it knows.
    args = {"grid", S(dir.File("tiles")), S(dir.File("m.asc")), "--resolution=native", "--top=10.6", "--bottom=10.4",
            "--left=6.9", "--right=7.1"};
    // The option itself is valid here and only the tiles are lacking, so the status is 1; the
    // misspelt word below is a usage error, with 2.
    const CliRun none = RunCli(args);
    EXPECT_EQ(none.status, 1) << none.err;
    EXPECT_NE(none.err.find("no tile in"), std::string::npos) << none.err;
    // Index 3 is the resolution: the command, the folder and the output come before it.
    args[3] = "--resolution=natve";
    EXPECT_EQ(RunCli(args).status, 2);
}

TEST_F(CliTest, NegativeNumbersInEitherOptionForm)
{
    Tile("S34E150.hgt");
    // With an equals sign the minus cannot be taken for the start of an option; as a word of its
    // own, in the second run, "-33.2" could be. Both must give the same grid.
    const CliRun a = RunCli({"grid", S(dir.File("tiles")), S(dir.File("a.csv")), "--top=-33.2", "--bottom=-33.8",
                             "--left=150.1", "--right=150.9", "--resolution=0.1"});
    const CliRun b = RunCli({"grid", S(dir.File("tiles")), S(dir.File("b.csv")), "--top", "-33.2", "--bottom", "-33.8",
                             "--left", "150.1", "--right", "150.9", "--resolution", "0.1"});
    EXPECT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(b.status, 0) << b.err;
    const Exported e = ReadExport(dir.File("a.csv"));
    // One line of longitudes and seven rows, from -33.2 to -33.8 by 0.1.
    ASSERT_EQ(e.data.size(), 8u);
    EXPECT_EQ(e.data[1].substr(0, 6), "-33.2,");
    // Just the data are compared, since the two files have different names.
    EXPECT_EQ(e.data, ReadExport(dir.File("b.csv")).data);
}

TEST_F(CliTest, MissingListsTheTilesInTheWindowsOrder)
{
    Tile("N45E006.hgt");
    CliRun run = RunCli({"missing", S(dir.File("tiles")), "--top=46.5", "--bottom=44.5", "--left=5.5", "--right=6.5"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The box touches latitudes 44 to 46 and longitudes 5 and 6, six tiles in all, less the one
    // that exists. They are listed from south to north, and from west to east within a latitude.
    EXPECT_EQ(run.out, "N44E005.hgt\nN44E006.hgt\nN45E005.hgt\nN46E005.hgt\nN46E006.hgt\n");
    // With the grid's own step, only the tiles its points fall in.
    run = RunCli({"missing", S(dir.File("tiles")), "--top=46", "--bottom=45", "--left=6", "--right=7",
                  "--resolution=0.5"});
    EXPECT_EQ(run.status, 0);
    // The points at latitude 46 and longitude 7 lie on the outer edge of N45E006, whose samples
    // include that edge, so no neighbouring tile is needed.
    EXPECT_EQ(run.out, "");
}

TEST_F(CliTest, UsageErrorsExitWith2)
{
    Tile("N45E006.hgt");
    const std::string tiles = S(dir.File("tiles")), out = S(dir.File("out.csv"));
    const std::vector<std::string> bounds = {"--top=46", "--left=6", "--bottom=45", "--right=7"};
    // The extra options come after the four bounds, so a second --top is refused as a repeat and
    // does not replace the first.
    auto grid = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {"grid", tiles, out};
        args.insert(args.end(), bounds.begin(), bounds.end());
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };
    struct Case { std::vector<std::string> args; std::string said; };
    // `said` is a part of the message and not the whole. Names such as a.hgt belong to no file,
    // yet the status is 2 and not 1: a mistake in the command line is reported before the tiles
    // are looked for. "nan" is read as a number and then refused as a coordinate, while "abc" is
    // refused as no number at all.
    const Case cases[] = {
        {{}, "Usage"},
        {{"convert"}, "unknown command 'convert'"},
        {{"tile", "--bogus", "x.hgt", "x.csv"}, "Unknown long option 'bogus'"},
        {{"tile", "x.hgt"}, "give one TILE and one OUTPUT"},
        {{"tile", "a.hgt", "b.hgt", "c.csv"}, "give one TILE and one OUTPUT"},
        {{"tile", "a.hgt", "a.csv", "--format=csv"}, "--format goes with --output-dir"},
        {{"tile", "a.hgt", "--output-dir=/tmp", "--format=txt"}, "--format must be one of csv, warray, asc, xyz, png, r16, tif; not 'txt'"},
        {{"tile", "a.hgt", "a.csv", "--heightmap=offset"}, "--heightmap goes with a heightmap"},
        {{"tile", "a.hgt", "a.png", "--heightmap=steep"}, "--heightmap must be stretch or offset, not 'steep'"},
        {{"tile", "a.hgt", "a.csv", "--fill-voids=0"}, "--fill-voids takes a distance in samples from 1 to 10000"},
        {{"tile", "a.hgt", "a.csv", "--fill-voids=far"}, "not 'far'"},
        {{"tile", "a.hgt", "--output-dir=/tmp", "--jobs=0"}, "--jobs must be a whole number"},
        {{"tile", "--jobs=two", "a.hgt"}, "--jobs must be a whole number of at least 1, not 'two'"},
        {{"tile", "a/N45E006.hgt", "b/N45E006.hgt.gz", "--output-dir=/tmp"}, "two tiles would both be written"},
        {grid({}), "--resolution is needed"},
        {grid({"--resolution"}), "resolution"},                       // a missing number
        {grid({"--resolution=abc"}), "--resolution needs a number, not 'abc'"},
        {grid({"--resolution=0"}), "Error: Invalid grid coordinate settings. --resolution must be greater than 0."},
        {grid({"--resolution=nan"}), "Error: Invalid grid coordinate settings. --resolution is not a number."},
        {{"grid", tiles, out, "--top=44", "--left=6", "--bottom=45", "--right=7", "--resolution=0.1"},
         "Error: Invalid grid coordinate settings. --top (44) must be north of --bottom (45)."},
        {grid({"--resolution=0.1", "--top=47"}), "--top is given twice; give it once"},
        {{"grid", tiles, out, "--top=95", "--left=6", "--bottom=45", "--right=7", "--resolution=0.1"},
         "Error: Invalid grid coordinate settings. --top (95): latitudes lie between -90 and 90."},
        {{"missing", tiles, "--top=46", "--left=-3e9", "--bottom=45", "--right=7"},
         "Error: Invalid grid coordinate settings. --left (-3000000000): longitudes lie between -540 and 540."},
        {{"grid", tiles, "", "--top=46", "--left=6", "--bottom=45", "--right=7", "--resolution=0.1"},
         "OUTPUT needs a name"},
        {{"tile", "a.hgt", "--output-dir="}, "--output-dir needs a folder"},
        {grid({"--resolution=0.1", "--missing=maybe"}), "--missing must be stop or proceed"},
        {grid({"--resolution=0.1", "--samples=100"}), "give --resolution or --samples, not both"},
        {grid({"--samples=1"}), "--samples must be a whole number of at least 2, not '1'"},
        {{"missing", tiles, "--top=46", "--left=6", "--bottom=45"}, "--right is needed"},
    };
    for (const auto& c : cases)
    {
        const CliRun run = RunCli(c.args);
        // A label for the failure messages; the first case has no arguments, so the indexes are
        // checked before use.
        const std::string line = c.args.empty() ? "" : c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : "");
        EXPECT_EQ(run.status, 2) << line << ": " << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << line << ": " << run.err;
        // `out` is the output of the grid cases: a refused command must not have created it.
        EXPECT_FALSE(wxFileName::FileExists(out)) << line;
    }
}

TEST_F(CliTest, HeightmapsSayHowTheirValuesStandForMetres)
{
    const wxString tile = Tile("N45E006.hgt");
    const CliRun run = RunCli({"tile", S(tile), S(dir.File("t.png"))});
    EXPECT_EQ(run.status, 0) << run.err;
    // The tile's heights run from -200 to 2799.
    EXPECT_NE(run.err.find("kestrome-cli: t.png: heightmap 1201 x 1201: lowest -200 m, highest 2799 m; "
                           "metres = -200 + value * 2999 / 65535"),
              std::string::npos) << run.err;
    // 2999 m over 65535 values at 128 values a centimetre: a Z scale of 585.7511; the middle value at 1299.5 m.
    EXPECT_NE(run.err.find("kestrome-cli: t.png: Unreal: Z scale 585.7511, location Z 129952.3 cm"),
              std::string::npos) << run.err;
    // The terrain height is the whole range, 2799 - (-200) = 2999 m, and the position is its
    // lowest point.
    EXPECT_NE(run.err.find("kestrome-cli: t.png: Unity: terrain height 2999 m at position y -200 m"),
              std::string::npos) << run.err;
    // The picture holds no coordinates that these tests read, so the files that place it on the
    // map are looked for beside it, under the same base name.
    for (const char* beside : {"t.pgw", "t.prj"})
        EXPECT_TRUE(wxFileName::FileExists(dir.File(beside))) << beside;
    const CliRun offset = RunCli({"tile", "--heightmap=offset", S(tile), S(dir.File("t.r16"))});
    EXPECT_EQ(offset.status, 0) << offset.err;
    EXPECT_NE(offset.err.find("metres = value - 32768"), std::string::npos) << offset.err;
    // In this mapping one step is one metre, 100 cm, and at 128 values a centimetre that gives a
    // scale of 12800. The middle value, 32768, stands for 0 m, hence the location of 0, whatever
    // the tile's own heights are.
    EXPECT_NE(offset.err.find("Unreal: Z scale 12800.0000, location Z 0.0 cm"), std::string::npos) << offset.err;
    // The raw file is bare samples, so the mapping is also written into the text file beside it.
    EXPECT_NE(ReadFileBytes(dir.File("t.hdr")).find("metres = value - 32768"), std::string::npos);
}

TEST_F(CliTest, VoidsAreFilledOnlyWhenAskedButAlwaysForHeightmaps)
{
    const wxString tile = dir.File("tiles/N45E006.hgt");
    // A block of 4 by 3 voids, twelve samples, well inside a tile that is otherwise flat at 500 m,
    // so whatever fills it can come from one height alone.
    ASSERT_TRUE(WriteTile(tile, 1201, [](int i, int j) { return i >= 10 && i < 14 && j >= 20 && j < 23 ? -32768 : 500; }));
    for (const char* extra : {"", "--fill-voids", "--fill-voids=1"})
    {
        std::vector<std::string> args = {"tile", S(tile), S(dir.File("t.asc"))};
        if (*extra)
            args.push_back(extra);
        ASSERT_EQ(RunCli(args).status, 0) << extra;
        const std::string text = ReadFileBytes(dir.File("t.asc"));
        const std::string header = "NODATA_value -32768\n";
        std::size_t voids = 0;
        // The header names the void value too, so the count starts behind that line; otherwise
        // each count would be one too high.
        for (std::size_t at = text.find("-32768", text.find(header) + header.size()); at != std::string::npos;
             at = text.find("-32768", at + 1))
            ++voids;
        // Unfilled: all twelve; filled within 100: none; within 1: the two
        // samples in the middle of the 4 x 3 block are farther than that.
        EXPECT_EQ(voids, std::string(extra) == "" ? 12u : std::string(extra) == "--fill-voids" ? 0u : 2u) << extra;
    }
    // Without the option, the formats of a tile's heights stay byte for byte
    // what the window writes.
    ASSERT_EQ(RunCli({"tile", S(tile), S(dir.File("t.csv"))}).status, 0);
    EXPECT_EQ(ReadFileBytes(dir.File("t.csv")), WindowTile(tile, "t.csv"));
    // A heightmap is filled whatever is asked: no value of the void's 0 in it
    // (500 m is 33268 in the offset mapping).
    ASSERT_EQ(RunCli({"tile", "--heightmap=offset", S(tile), S(dir.File("t.r16"))}).status, 0);
    const std::string raw = ReadFileBytes(dir.File("t.r16"));
    // Two bytes a sample and nothing else: the file has no header that could put zero bytes into
    // the search below.
    ASSERT_EQ(raw.size(), 2u * 1201 * 1201);
    // A void would be -32768 + 32768 = 0, two zero bytes. 33268 is 0x81F4, with no zero byte in
    // it, so a match cannot straddle two good samples. The length is given because a plain literal
    // would end at its first null.
    EXPECT_EQ(raw.find(std::string("\0\0", 2)), std::string::npos);
}

TEST_F(CliTest, SamplesPutThatManyAcrossTheWiderSpan)
{
    Tile("N45E006.hgt");
    // The box is 1 degree wide and half a degree high, so the count applies to the longitudes: 505
    // samples make 504 steps.
    const CliRun run = RunCli({"grid", "--samples=505", S(dir.File("tiles")), S(dir.File("g.asc")), "--top=45.75",
                               "--left=6", "--bottom=45.25", "--right=7"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = SplitLines(ReadFileBytes(dir.File("g.asc")));
    // The lines below are read by index, so a shorter file has to stop the test here.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "ncols 505");
    // The step of 1/504 degree serves both directions: half a degree is 252 steps, so 253 rows.
    EXPECT_EQ(lines[1], "nrows 253");
    EXPECT_EQ(lines[4], "cellsize 0.001984126984126984");   // 1 / 504
}

TEST_F(CliTest, AFailedTileIsReportedAndTheOthersAreStillWritten)
{
    const wxString good = Tile("N45E006.hgt");
    // Seven bytes, a size that no tile has. The second tile named below does not exist at all, and
    // the good one comes last, behind both failures.
    ASSERT_TRUE(WriteFileBytes(dir.File("tiles/N01E001.hgt"), "corrupt"));
    const wxString out = dir.File("out");
    wxFileName::Mkdir(out);
    const CliRun run = RunCli({"tile", "-o", S(out), S(dir.File("tiles/N01E001.hgt")), S(dir.File("tiles/N09E009.hgt")),
                               S(good)});
    // One failed tile is enough for a status of 1, even though another output was written.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("kestrome-cli: Error: Unsupported HGT file size: " + S(dir.File("tiles/N01E001.hgt"))),
              std::string::npos) << run.err;
    EXPECT_NE(run.err.find("kestrome-cli: Error - File not found: " + S(dir.File("tiles/N09E009.hgt"))),
              std::string::npos) << run.err;
    // The failed tiles leave neither an empty file nor an unfinished one in the folder.
    EXPECT_EQ(Listing(out), std::vector<std::string>{"N45E006.csv"});
    EXPECT_EQ(ReadFileBytes(out + "/N45E006.csv"), WindowTile(good, "N45E006.csv"));
}

TEST_F(CliTest, MissingTilesStopTheGridOrAreSeaLevel)
{
    Tile("N45E006.hgt");
    // The columns are 6.5, 7 and 7.5. The tile at hand holds the first two, 7 being its edge; the
    // last falls in N45E007, which is not there.
    std::vector<std::string> args = {"grid", S(dir.File("tiles")), S(dir.File("g.csv")), "--top=45.5",
                                     "--left=6.5", "--bottom=45", "--right=7.5", "--resolution=0.5"};
    CliRun run = RunCli(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("Missing HGT files"), std::string::npos);
    EXPECT_NE(run.err.find("  N45E007.hgt\n"), std::string::npos) << run.err;
    // The grid is refused as a whole, before any file appears under the output's name.
    EXPECT_FALSE(wxFileName::FileExists(dir.File("g.csv")));

    args.push_back("--missing=proceed");
    run = RunCli(args);
    EXPECT_EQ(run.status, 0) << run.err;
    const Exported e = ReadExport(dir.File("g.csv"));
    // One line of longitudes and the rows for 45.5 and 45.
    ASSERT_EQ(e.data.size(), 3u);
    // A row ends with a comma. The search starts one character before it and so finds the comma in
    // front of the last value, which leaves ",0," for a height of 0.
    EXPECT_EQ(e.data[1].substr(e.data[1].rfind(',', e.data[1].size() - 2)), ",0,");   // 7.5 is sea level
}

TEST_F(CliTest, AFolderThatIsGoneFails)
{
    const CliRun run = RunCli({"grid", S(dir.File("gone")), S(dir.File("g.csv")), "--top=46", "--left=6",
                               "--bottom=45", "--right=7", "--resolution=0.5"});
    EXPECT_EQ(run.status, 1);
    // The whole text is compared: a missing folder is one report, not a list of all the tiles that
    // could not be found in it.
    EXPECT_EQ(run.err, "kestrome-cli: Error: Invalid Path to SRTM HGT Files: " + S(dir.File("gone")) + "\n");
}

TEST_F(CliTest, ReportsNameWhatIsWrongAndOutputDirIsMade)
{
    const std::string tile = S(Tile("N45E006.hgt"));
    // This path is not created in the test, and the check after the loop makes sure that the
    // program has not created it either.
    const std::string gone = S(dir.File("gone"));
    const std::vector<std::string> bounds = {"--top=46", "--left=6", "--bottom=45", "--right=7"};
    struct Case { std::vector<std::string> args; int status; std::string err; };
    // The status tells where the mistake lies: 1 when the command is well formed but the files or
    // folders do not allow it, 2 when the command line alone shows it, as with an output that does
    // not end in .png.
    const Case cases[] = {
        // The folder that is missing, not the file that would be in it.
        {{"tile", tile, gone + "/N45E006.csv"}, 1, "kestrome-cli: Error - folder does not exist: " + gone + "\n"},
        {{"grid", S(dir.File("tiles")), gone + "/g.csv", "--top=46", "--left=6", "--bottom=45", "--right=7",
          "--resolution=0.5"},
         1, "kestrome-cli: Error - folder does not exist: " + gone + "\n"},
        {{"preview", tile, gone + "/p.png"}, 1, "kestrome-cli: Error - folder does not exist: " + gone + "\n"},
        // A source that is neither a tile nor a folder is named as missing,
        // whatever options came with it.
        {{"preview", gone, S(dir.File("p.png")), "--top=46", "--left=6", "--bottom=45", "--right=7"}, 1,
         "kestrome-cli: Error - File not found: " + gone + "\n"},
        {{"preview", tile, S(dir.File("p.jpg"))}, 2,
         "kestrome-cli: OUTPUT must end in .png: the picture is a PNG, not 'p.jpg'\n"},
        {{"preview", tile, S(dir.File("p"))}, 2, "kestrome-cli: OUTPUT must end in .png: the picture is a PNG, not 'p'\n"},
        // --output-dir below a file cannot be made.
        {{"tile", tile, "--output-dir=" + tile + "/sub"}, 1,
         "kestrome-cli: Error - cannot make the folder: Not a directory: " + tile + "/sub\n"},
    };
    for (const auto& c : cases)
    {
        const CliRun run = RunCli(c.args);
        EXPECT_EQ(run.status, c.status) << c.args[0] << " " << c.args[2];
        // The messages are compared in full, so a second report following from the first would
        // fail here too.
        EXPECT_EQ(run.err, c.err) << c.args[0] << " " << c.args[2];
    }
    // Folders are made for --output-dir alone; the folder of a single output has to exist already.
    EXPECT_FALSE(wxFileName::Exists(dir.File("gone")));
    EXPECT_FALSE(wxFileName::Exists(dir.File("p.jpg")));

    // --output-dir is made with its parents, as mkdir -p makes it, and a
    // PNG name in any case is a PNG.
    CliRun run = RunCli({"tile", tile, "--output-dir=" + S(dir.File("new/deeper")), "--format=xyz", "--quiet"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(wxFileName::FileExists(dir.File("new/deeper/N45E006.xyz")));
    run = RunCli({"preview", tile, S(dir.File("p.PNG"))});
    EXPECT_EQ(run.status, 0) << run.err;
}

TEST_F(CliTest, AnInputIsNeverAnOutput)
{
    const wxString tile = Tile("N45E006.hgt");
    const std::string before = ReadFileBytes(tile);
    // A hard link is a second name for the same file. Comparing paths would not reveal that these
    // outputs are the tile; it takes the identity of the file itself.
    ASSERT_EQ(link(tile.fn_str(), dir.File("linked.csv").fn_str()), 0);
    ASSERT_EQ(link(tile.fn_str(), dir.File("tiles/grid.csv").fn_str()), 0);
    struct Case { std::vector<std::string> args; std::string said; };
    // The first case is refused by the look of its name. The other two have harmless names and are
    // refused because they are the tile, once as the direct input and once among the tiles that
    // the grid reads from its folder.
    const Case cases[] = {
        {{"tile", S(tile), S(tile)}, "an output file may not be named like an HGT tile"},
        {{"tile", S(tile), S(dir.File("linked.csv"))}, "the output file is an input tile"},
        {{"grid", S(dir.File("tiles")), S(dir.File("tiles/grid.csv")), "--top=45.5", "--left=6.5", "--bottom=45.2",
          "--right=6.7", "--resolution=0.1"},
         "the output file is an input tile"},
    };
    for (const auto& c : cases)
    {
        const CliRun run = RunCli(c.args);
        EXPECT_EQ(run.status, 1) << c.args[2];
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        // Read again after each case, since the exit status alone would not show a tile that had
        // been truncated before the refusal.
        EXPECT_EQ(ReadFileBytes(tile), before);
    }
}

TEST_F(CliTest, AFullDiskLeavesTheOldFileAndNoTemporaryOne)
{
    const wxString tile = Tile("N45E006.hgt");
    // Standard output on a device that is always full.
    CliRun run = RunCli({"tile", S(tile), "-"}, "/dev/full");
    // Each write to /dev/full fails for lack of space, so the data cannot be delivered and the run
    // must not end with 0.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("kestrome-cli: Error Writing to File: -"), std::string::npos) << run.err;

    // A small file system that fills up: the file that was there stays as it was.
    const wxString small = dir.File("small");
    ScopedTmpfs mounted(small, false, "1m");
    // Mounting takes rights that not all systems give the tests. The part with /dev/full has been
    // checked by now and is not lost by skipping here.
    if (!mounted.IsOk())
        GTEST_SKIP() << "cannot mount a small file system here to fill it";
    // The tile has over 1.4 million samples, and as text each takes at least a digit and a comma,
    // so the output cannot fit into one megabyte and the failure comes while writing.
    ASSERT_TRUE(WriteFileBytes(small + "/out.csv", "the old file"));
    run = RunCli({"tile", S(tile), S(small + "/out.csv")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("kestrome-cli: Error Writing to File: " + S(small + "/out.csv")), std::string::npos) << run.err;
    EXPECT_EQ(ReadFileBytes(small + "/out.csv"), "the old file");
    // The listing includes hidden names, so a temporary file would show up here.
    EXPECT_EQ(Listing(small), std::vector<std::string>{"out.csv"});
}

TEST_F(CliTest, AReadOnlyFolderIsRefusedBeforeWriting)
{
    const wxString tile = Tile("N45E006.hgt");
    const wxString ro = dir.File("ro");
    // A read-only file system refuses root as well, whom the permission bits of a folder would not
    // stop; the test therefore gives the same result for both.
    ScopedTmpfs mounted(ro, true, "64k");
    if (!mounted.IsOk())
        GTEST_SKIP() << "cannot mount a read-only file system here";
    const CliRun run = RunCli({"tile", S(tile), S(ro + "/out.csv")});
    EXPECT_EQ(run.status, 1);
    // The full text is compared: the refusal is the one report, with no failed write behind it.
    EXPECT_EQ(run.err, "kestrome-cli: Error - no write permission on this folder: " + S(ro + "/out.csv") + "\n");
}

TEST_F(CliTest, AFinishedFileReplacesTheOldOneAndKeepsItsPermissions)
{
    const wxString tile = Tile("N45E006.hgt");
    const wxString out = dir.File("out.csv");
    ASSERT_TRUE(WriteFileBytes(out, "old"));
    // The finished output is a new file that takes over the old one's name, so the mode has to be
    // carried across. 0640 bars other users, which a file created with the usual defaults does
    // not.
    ASSERT_EQ(chmod(out.fn_str(), 0640), 0);
    const CliRun run = RunCli({"tile", S(tile), S(out)});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFileBytes(out), WindowTile(tile, "out.csv"));
    struct stat st;
    ASSERT_EQ(stat(out.fn_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // The `window` folder comes from the reference made above; beside it and the tiles there is
    // just the output, with no temporary file.
    EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"out.csv", "tiles", "window"}));
}

TEST_F(CliTest, SignalsCancelBetweenRowsAndLeaveTheOldFile)
{
    // A grid long enough to be stopped while it runs: 25 million points.
    Tile("N45E006.hgt", 3601);
    const wxString out = dir.File("out.csv");
    struct Case { int signal; int status; };
    // The statuses are 128 plus the numbers 2, 15, 1 and 9. For the first three the program
    // catches the signal and exits with that value; SIGKILL cannot be caught, and there the value
    // comes from how the process ended.
    for (const Case c : {Case{SIGINT, 130}, Case{SIGTERM, 143}, Case{SIGHUP, 129}, Case{SIGKILL, 137}})
    {
        ASSERT_TRUE(WriteFileBytes(out, "the old file"));
        // The files that capture the outputs go into the folder of tiles, which keeps them out of
        // the listing checked at the end. One degree at 0.0002 is 5001 points a side.
        const CliProcess p = StartCli({"grid", S(dir.File("tiles")), S(out), "--top=46", "--left=6", "--bottom=45",
                                       "--right=7", "--resolution=0.0002"},
                                      S(dir.File("tiles")));
        // Once the file being written, which has no name yet, has grown.
        bool started = false;
        // At most 400 looks, 10 ms apart, so an export that does not start fails the test after
        // some seconds and does not hang it.
        for (int k = 0; k < 400 && !started; ++k)
        {
            // Four megabytes show that rows are being written. A signal sent earlier could arrive
            // before the program has set up its handling, and would then test something else.
            started = BytesWrittenUnnamed(p.pid) > (4 << 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(started) << "the export never got going";
        kill(p.pid, c.signal);
        const CliRun run = Wait(p);
        EXPECT_EQ(run.status, c.status);
        // A killed process gets no chance to say anything; the others report the cancellation once
        // and nothing more.
        EXPECT_EQ(run.err, c.signal == SIGKILL ? "" : "kestrome-cli: Cancelled by User\n");
        EXPECT_EQ(ReadFileBytes(out), "the old file");
        // Nothing is left beside it, not even by a run that was killed.
        EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"out.csv", "tiles"})) << c.signal;
    }
}

TEST_F(CliTest, AProgressBarOnATerminalOnly)
{
    // Nearly 13 million samples, which gives the export time to draw its bar.
    const wxString tile = Tile("N45E006.hgt", 3601);
    // Not a terminal: reports only.
    CliRun run = RunCli({"tile", S(tile), S(dir.File("a.csv"))});
    EXPECT_EQ(run.err, "");
    // A terminal: a bar redrawn in place, then cleared.
    run = RunCliOnTerminal({"tile", S(tile), S(dir.File("b.csv"))});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("%"), std::string::npos) << run.out;
    // A carriage return goes back to the start of the line, and the bracket is the first character
    // of the bar's text, so this pair shows that the bar is redrawn in place.
    EXPECT_NE(run.out.find("\r["), std::string::npos) << run.out;
    // Four characters: the return, then the escape sequence that erases to the end of the line.
    EXPECT_EQ(run.out.substr(run.out.size() - 4), "\r\033[K") << "the bar is not cleared at the end";
    // --quiet: nothing.
    run = RunCliOnTerminal({"tile", "--quiet", S(tile), S(dir.File("c.csv"))});
    EXPECT_EQ(run.status, 0);
    // `out` holds both outputs of a terminal run, so an empty string covers reports as well as the
    // bar.
    EXPECT_EQ(run.out, "");
}

TEST_F(CliTest, CompressedTilesAreReadAndNamedAfterTheirTile)
{
    const wxString plain = Tile("N45E006.hgt");
    const wxString packed = dir.File("tiles/N45E006.hgt.gz");
    // The plain tile stays beside the packed one, since gzip writes to its standard output here.
    if (std::system(("gzip -c " + S(plain) + " > " + S(packed)).c_str()) != 0)
        GTEST_SKIP() << "no gzip command here";
    const wxString out = dir.File("out");
    wxFileName::Mkdir(out);
    const CliRun run = RunCli({"tile", "--output-dir", S(out), S(packed)});
    EXPECT_EQ(run.status, 0) << run.err;
    // Both endings, .gz and .hgt, are dropped from the tile's name before the format's own is
    // added.
    EXPECT_EQ(Listing(out), std::vector<std::string>{"N45E006.csv"});
    // Called for the file it leaves in `window`, which is read below; the bytes it returns are not
    // needed.
    WindowTile(plain, "N45E006.csv");
    const Exported fromArchive = ReadExport(out + "/N45E006.csv");
    // The data alone can agree: the trailer names the source file, and that is the archive in one
    // and the plain tile in the other.
    EXPECT_EQ(fromArchive.data, ReadExport(dir.File("window/N45E006.csv")).data);
    ASSERT_EQ(fromArchive.trailer.size(), 4u);
    EXPECT_EQ(fromArchive.trailer[2], "\"Source File:\",\"N45E006.hgt.gz\"");
}

TEST_F(CliTest, PreviewWritesAPictureOfATileOrAGrid)
{
    const wxString tile = Tile("N45E006.hgt");
    CliRun run = RunCli({"preview", S(tile), S(dir.File("tile.png")), "--width=300"});
    EXPECT_EQ(run.status, 0) << run.err;
    RgbImage picture;
    ASSERT_TRUE(LoadPng(dir.File("tile.png"), picture));
    EXPECT_EQ(picture.width, 300);
    EXPECT_EQ(picture.height, 428);   // one degree by one at 45.5 degrees north: 300 / cos 45.5
    // A height of its own: the same scale, more ground east and west.
    run = RunCli({"preview", S(tile), S(dir.File("short.png")), "--width=300", "--height=214"});
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(LoadPng(dir.File("short.png"), picture));
    // 214 is half the height that followed from the width above. The width stays as asked, and the
    // picture is not shrunk to keep its shape.
    EXPECT_EQ(picture.width, 300);
    EXPECT_EQ(picture.height, 214);
    // Without a width: 1024.
    run = RunCli({"preview", S(dir.File("tiles")), S(dir.File("grid.png")), "--top=45.8", "--left=6.2",
                  "--bottom=45.3", "--right=6.9"});
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(LoadPng(dir.File("grid.png"), picture));
    EXPECT_EQ(picture.width, 1024);

    struct Case { std::vector<std::string> args; int status; std::string said; };
    // The commands share one output name, and the check after the loop covers them together. A
    // bound makes sense for a folder and is refused for a single tile, while a folder needs all
    // four. The tile that does not exist is the one case with 1, since its command line is in
    // order.
    const Case cases[] = {
        {{"preview", S(tile), S(dir.File("x.png")), "--width=abc"}, 2, "--width must be a whole number"},
        {{"preview", S(tile), S(dir.File("x.png")), "--height=8"}, 2, "--height must be a whole number from 16"},
        {{"preview", S(tile), S(dir.File("x.png")), "--top=46"}, 2, "--top goes with a FOLDER"},
        {{"preview", S(dir.File("tiles")), S(dir.File("x.png")), "--top=46"}, 2, "--left is needed"},
        {{"preview", S(dir.File("tiles")), S(dir.File("x.png")), "--top=45", "--left=6", "--bottom=46", "--right=7"},
         2, "Error: Invalid grid coordinate settings. --top (45) must be north of --bottom (46)."},
        {{"preview", S(dir.File("tiles/N09E009.hgt")), S(dir.File("x.png"))}, 1, "Error - File not found"},
        {{"preview", S(tile), S(tile)}, 2, "OUTPUT must end in .png"},   // the tile is never written over
    };
    for (const auto& c : cases)
    {
        run = RunCli(c.args);
        EXPECT_EQ(run.status, c.status) << c.said << ": " << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    }
    EXPECT_FALSE(wxFileName::FileExists(dir.File("x.png")));
}
