// kestrome-cli points and gpx as a user runs them: standard input and
// output, reports, exit statuses, files replaced whole, and memory.
#include <gtest/gtest.h>

#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

#include <wx/filename.h>

#include "CliRunner.h"
#include "TestSupport.h"

namespace
{
// Paths go to the program and into the expected messages as UTF-8, so a temporary folder with
// accented letters compares equal whatever the locale.
std::string S(const wxString& s) { return std::string(s.utf8_str()); }

// Each test gets a fresh folder with a single 1201 x 1201 tile whose height is its row plus its
// column, counted from the north-west corner, so the expected heights can be worked out by hand:
// 45.5,6.5 is row 600, column 600, hence 1200, and 45.25,6.75 is row 900, column 900, hence 1800.
class PointsCliTest : public ::testing::Test
{
protected:
    TempDir dir;

    void SetUp() override
    {
        ASSERT_TRUE(wxFileName::Mkdir(dir.File("tiles")));
        ASSERT_TRUE(WriteTile(dir.File("tiles/N45E006.hgt"), 1201, [](int i, int j) { return i + j; }));
    }
    // Runs points over the fixture's tiles with input as its standard input. The text goes through
    // a file that each call overwrites. The check in here is an EXPECT because ASSERT needs a
    // function returning void.
    CliRun Points(const std::vector<std::string>& args, const std::string& input)
    {
        EXPECT_TRUE(WriteFileBytes(dir.File("stdin"), input));
        RunSetup setup;
        setup.stdinPath = S(dir.File("stdin"));
        std::vector<std::string> all = {"points", S(dir.File("tiles"))};
        all.insert(all.end(), args.begin(), args.end());
        return RunCli(all, setup);
    }
};
}

TEST_F(PointsCliTest, FromStandardInputToStandardOutputWithAReport)
{
    // With no INPUT or OUTPUT the program falls back to the standard streams; the second run below
    // names both as "-". This table has a header, which gains a column name, while the second has
    // none and gets none.
    CliRun run = Points({}, "lat,lon\n45.5,6.5\n45.25,6.75\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "lat,lon,elevation\n45.5,6.5,1200\n45.25,6.75,1800\n");
    EXPECT_EQ(run.err, "kestrome-cli: 2 points: 2 with a height, 0 without one\n");

    // Some without a height: the rest is written, the status is 1.
    run = Points({"-", "-"}, "45.5,6.5\n45.5,7.5\nx,y\n");
    // The point at 7.5 east needs N45E007, which the fixture does not write, and "x,y" is no
    // position. Both rows still come out, with an empty last cell, so output rows match input rows
    // one for one.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "45.5,6.5,1200\n45.5,7.5,\nx,y,\n");
    EXPECT_EQ(run.err, "kestrome-cli: 3 points: 1 with a height, 2 without one\n"
                       "kestrome-cli: 1 in missing tiles: N45E007.hgt\n"
                       "kestrome-cli: 1 whose coordinates cannot be read, on line 3\n");
}

TEST_F(PointsCliTest, FilesAreReplacedWholeAndOnlyWhenComplete)
{
    ASSERT_TRUE(WriteFileBytes(dir.File("in.csv"), "45.5;6.5\n"));
    // The old content is there to be replaced: anything left of it after the run would break the
    // exact comparison below.
    ASSERT_TRUE(WriteFileBytes(dir.File("out.csv"), "old"));
    CliRun run = RunCli({"points", S(dir.File("tiles")), S(dir.File("in.csv")), S(dir.File("out.csv"))});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFileBytes(dir.File("out.csv")), "45.5;6.5;1200\n");

    // A GPX that is not well formed: reported, the old output kept.
    ASSERT_TRUE(WriteFileBytes(dir.File("bad.gpx"), "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\"><wpt>"));
    run = RunCli({"gpx", S(dir.File("tiles")), S(dir.File("bad.gpx")), S(dir.File("out.csv"))});
    // The input is 52 characters long, so column 53 is just past its end, where the parser still
    // waits for the closing tags. out.csv must still hold the result of the run before.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "kestrome-cli: Error: " + S(dir.File("bad.gpx")) +
                           ": not well-formed XML at line 1, column 53: no element found\n");
    EXPECT_EQ(ReadFileBytes(dir.File("out.csv")), "45.5;6.5;1200\n");

    // A bare output name is in the working folder.
    ASSERT_TRUE(WriteFileBytes(dir.File("t.gpx"), "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\">"
                                                  "<wpt lat=\"45.5\" lon=\"6.5\"/></gpx>"));
    RunSetup setup;
    // The tiles, the input and the output are all relative here, so they resolve only if the
    // program runs in the test's folder.
    setup.workingFolder = S(dir.Path());
    run = RunCli({"gpx", "tiles", "t.gpx", "t-out.gpx"}, setup);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFileBytes(dir.File("t-out.gpx")), "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\">"
                                                    "<wpt lat=\"45.5\" lon=\"6.5\"><ele>1200</ele></wpt></gpx>");
    EXPECT_EQ(run.err, "kestrome-cli: 1 point: 1 given a height, 0 kept as they were, 0 without a height\n");

    // The input is never the output.
    run = RunCli({"points", S(dir.File("tiles")), S(dir.File("in.csv")), S(dir.File("in.csv"))});
    EXPECT_EQ(run.status, 1);
    // Had the run gone ahead, the row would have gained ";1200"; the unchanged bytes show that the
    // refusal comes before any writing.
    EXPECT_EQ(ReadFileBytes(dir.File("in.csv")), "45.5;6.5\n");
}

TEST_F(PointsCliTest, APipeIsReadAsItComes)
{
    // What `points tiles <(command)` hands over: a FIFO, with a writer that
    // comes later.
    const std::string fifo = S(dir.File("points.fifo"));
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The trailing & makes the shell return at once, so system() gives 0 while the writer still
    // sleeps. Without it the test would hang: opening a FIFO for writing waits for a reader, and
    // the program that reads has not been started yet. The doubled backslashes leave the \n for
    // the shell's printf to expand.
    const std::string writer = "sleep 0.2; printf 'lat,lon\\n45.5,6.5\\n' > '" + fifo + "' &";
    ASSERT_EQ(std::system(writer.c_str()), 0);
    CliRun run = RunCli({"points", S(dir.File("tiles")), fifo, "-"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "lat,lon,elevation\n45.5,6.5,1200\n");
}

TEST_F(PointsCliTest, UsageErrorsExitWith2)
{
    const std::string tiles = S(dir.File("tiles"));
    // An empty said matches any message, since find("") returns 0; for those cases the exit status
    // alone is checked.
    struct Case { std::vector<std::string> args; std::string said; };
    const Case cases[] = {
        {{"points", tiles, "-", "-", "--interpolation=lanczos"}, "--interpolation must be one of bilinear, nearest, cubic; not 'lanczos'"},
        {{"points", tiles, "--tile-memory=0"}, "--tile-memory takes megabytes"},
        {{"points", tiles, "a", "b", "c"}, ""},
        {{"gpx", tiles}, ""},
        {{"points", tiles, "", "-"}, "INPUT and OUTPUT need a name"},
        {{"points"}, ""},
    };
    for (const auto& c : cases)
    {
        const CliRun run = RunCli(c.args);
        EXPECT_EQ(run.status, 2) << c.args.size() << ": " << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    }
    // A folder that is not there is no usage error, but a failure.
    const CliRun run = RunCli({"points", S(dir.File("gone")), "-", "-"});
    // Status 2 is kept for a command line that is wrong in itself; this one is well formed and
    // fails on what it finds on disk.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "kestrome-cli: Error: Invalid Path to SRTM HGT Files: " + S(dir.File("gone")) + "\n");
}

TEST_F(PointsCliTest, AMillionPointsOverTwoHundredTilesStayUnder200MB)
{
#ifdef KESTROME_SANITIZED
    GTEST_SKIP() << "AddressSanitizer's shadow memory and quarantine are no measure of the program's own";
#endif
    // Two hundred 1-arc-second tiles (one file, linked under each name),
    // visited in turn by a million points: 5,000 a tile.
    ASSERT_TRUE(WriteTile(dir.File("big.hgt"), 3601, [](int i, int j) { return (i + j) % 3000; }));
    // Ten rows of twenty tiles: k = 0 is N10E100, k = 21 is N11E101 and k = 199 is N19E119. The
    // input loop below must use the same k / 20 and k % 20, or its points would miss the tiles.
    for (int k = 0; k < 200; ++k)
        ASSERT_EQ(link(dir.File("big.hgt").fn_str(),
                       dir.File(wxString::Format("tiles/N%02dE%03d.hgt", 10 + k / 20, 100 + k % 20)).fn_str()),
                  0);
    std::string input;
    // A line is 21 bytes, so the million take 21 MB and fit without the string growing.
    input.reserve(30u << 20);
    char line[64];
    for (int p = 0; p < 1000000; ++p)
    {
        // k is the tile and q the point within it, laid out on a grid of 71 steps a degree. The
        // offsets run from 0 to 70/71 and never reach 1, which would be the next tile. For p =
        // 105072, k = 21 and q = 72, giving 11.014085,101.014085.
        const int k = p / 5000, q = p % 5000;
        std::snprintf(line, sizeof line, "%.6f,%.6f\n", 10 + k / 20 + (q % 71) / 71.0, 100 + k % 20 + (q / 71) / 71.0);
        input += line;
    }
    ASSERT_TRUE(WriteFileBytes(dir.File("million.csv"), input));
    input.clear();
    // clear() alone keeps the capacity; this asks for the memory back, so that the test does not
    // hold the table while the program is measured.
    input.shrink_to_fit();
    const CliRun run = RunCli({"points", S(dir.File("tiles")), S(dir.File("million.csv")), S(dir.File("out.csv")),
                               "--no-fsync"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "kestrome-cli: 1000000 points: 1000000 with a height, 0 without one\n");
    RecordProperty("peak_kilobytes", static_cast<int>(run.peakKilobytes));
    std::printf("a million points over 200 tiles: peak %ld kB\n", run.peakKilobytes);
    // The bound is 204800 kB, room for a handful of these tiles but far from all of them: a run
    // that kept each tile it had visited would fail here.
    EXPECT_LT(run.peakKilobytes, 200 * 1024);
}
