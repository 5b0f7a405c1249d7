// What a second tryout, as a newcomer and as a hostile user, still broke:
// signals while a pipe is idle, standard input and output one file, closed
// standard files, files beside an output that cannot be written.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include <wx/filename.h>

#include "CliRunner.h"
#include "TestSupport.h"

namespace
{
std::string S(const wxString& s)
{
    return std::string(s.fn_str());
}

using Clock = std::chrono::steady_clock;

// A folder of one tile, N45E006, whose sample (i, j) is i + j; the runs
// report on their standard error, not to a log of this process.
class TryoutMendsTest : public ::testing::Test
{
protected:
    TempDir dir;

    void SetUp() override
    {
        ASSERT_TRUE(wxFileName::Mkdir(dir.File("tiles")));
        ASSERT_TRUE(WriteTile(dir.File("tiles/N45E006.hgt"), 1201, [](int i, int j) { return i + j; }));
    }
};
}

TEST_F(TryoutMendsTest, ASignalWhileThePipeIsIdleStopsAtOnceAndKeepsTheOldFile)
{
    // A writer that says a line and then sleeps, holding the pipe open; and
    // a FIFO that nobody opens at all.
    struct Case { const char* what; bool writer; int signal; int status; };
    const Case cases[] = {
        {"a writer asleep, SIGINT", true, SIGINT, 130},
        {"a writer asleep, SIGTERM", true, SIGTERM, 143},
        {"nobody writing, SIGINT", false, SIGINT, 130},
        {"nobody writing, SIGTERM", false, SIGTERM, 143},
    };
    for (const Case& c : cases)
    {
        const std::string fifo = S(dir.File("points.fifo"));
        ::unlink(fifo.c_str());
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        ASSERT_TRUE(WriteFileBytes(dir.File("keep.csv"), "the old file"));
        if (c.writer)
        {
            const std::string writer =
                "timeout 5 sh -c \"exec 3>'" + fifo + "'; printf 'lat,lon\\n45.5,6.5\\n' >&3; sleep 4\" &";
            ASSERT_EQ(std::system(writer.c_str()), 0);
        }
        const CliProcess p = StartCli({"points", S(dir.File("tiles")), fifo, S(dir.File("keep.csv"))}, S(dir.Path()));
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        const auto sent = Clock::now();
        ::kill(p.pid, c.signal);
        const CliRun run = Wait(p);
        EXPECT_LT(Clock::now() - sent, std::chrono::milliseconds(1000)) << c.what;
        EXPECT_EQ(run.status, c.status) << c.what << ": " << run.err;
        EXPECT_EQ(run.err, "kestrome-cli: Cancelled by User\n") << c.what;
        EXPECT_EQ(ReadFileBytes(dir.File("keep.csv")), "the old file") << c.what;
    }
    // The writers end by themselves (timeout 5); the FIFO goes with the folder.
}

TEST_F(TryoutMendsTest, StandardInputAndOutputOneFileIsRefused)
{
    // points - - < t.csv >> t.csv would read its own output until the disk
    // is full.
    const std::string table = "lat,lon\n45.5,6.5\n";
    ASSERT_TRUE(WriteFileBytes(dir.File("t.csv"), table));
    RunSetup setup;
    setup.stdinPath = S(dir.File("t.csv"));
    setup.stdoutPath = S(dir.File("t.csv"));
    setup.stdoutFlags = O_WRONLY | O_APPEND;
    const CliRun run = RunCli({"points", S(dir.File("tiles")), "-", "-"}, setup);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "kestrome-cli: Error - the output is the input file itself: standard input\n");
    EXPECT_EQ(ReadFileBytes(dir.File("t.csv")), table);
    // A named output that is the input, by another name, likewise.
    ASSERT_EQ(::link(dir.File("t.csv").fn_str(), dir.File("same.csv").fn_str()), 0);
    const CliRun named = RunCli({"points", S(dir.File("tiles")), S(dir.File("t.csv")), S(dir.File("same.csv"))});
    EXPECT_EQ(named.status, 1);
    EXPECT_EQ(named.err, "kestrome-cli: Error - the output is the input file itself: " + S(dir.File("t.csv")) + "\n");
    // Different files through a terminal or pipes are no such thing.
    EXPECT_EQ(RunCli({"points", S(dir.File("tiles")), S(dir.File("t.csv")), "-"}).out,
              "lat,lon,elevation\n45.5,6.5,1200\n");
}

TEST_F(TryoutMendsTest, WithStandardFilesClosedNoReportReachesTheOutput)
{
    // A point in a missing tile makes a report; with standard error closed,
    // the output's own file would take its number and receive it.
    ASSERT_TRUE(WriteFileBytes(dir.File("in.csv"), "lat,lon\n45.5,6.5\n45.5,7.5\n"));
    const std::string command = std::string(KESTROME_CLI_PATH) + " points '" + S(dir.File("tiles")) + "' '" +
                                S(dir.File("in.csv")) + "' '" + S(dir.File("out.csv")) + "' ";
    for (const char* closing : {"2>&-", "<&- 2>&-", ">&- 2>&-"})
    {
        wxRemoveFile(dir.File("out.csv"));
        const int status = std::system((command + closing).c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << closing;   // a point without a height
        EXPECT_EQ(ReadFileBytes(dir.File("out.csv")), "lat,lon,elevation\n45.5,6.5,1200\n45.5,7.5,\n") << closing;
    }
}

TEST_F(TryoutMendsTest, EveryFileBesideAnOutputIsCheckedBeforeAnyIsPutInPlace)
{
    // E.pgw a folder: neither E.png nor E.prj may appear, then the run fail.
    ASSERT_TRUE(wxFileName::Mkdir(dir.File("E.pgw")));
    const CliRun run = RunCli({"tile", S(dir.File("tiles/N45E006.hgt")), S(dir.File("E.png"))});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "kestrome-cli: Error - the output is not a regular file: " + S(dir.File("E.pgw")) + "\n");
    EXPECT_FALSE(wxFileName::FileExists(dir.File("E.png")));
    EXPECT_FALSE(wxFileName::FileExists(dir.File("E.prj")));
    // A FIFO beside an ASCII grid would hang the run at its end.
    ASSERT_EQ(::mkfifo(dir.File("G.prj").fn_str(), 0600), 0);
    const CliRun grid = RunCli({"tile", S(dir.File("tiles/N45E006.hgt")), S(dir.File("G.asc"))});
    EXPECT_EQ(grid.status, 1);
    EXPECT_FALSE(wxFileName::FileExists(dir.File("G.asc")));
}

TEST_F(TryoutMendsTest, UpperCaseExtensionsWriteTheirFormats)
{
    const std::string tile = S(dir.File("tiles/N45E006.hgt"));
    EXPECT_EQ(RunCli({"tile", tile, S(dir.File("A.PNG"))}).status, 0);
    EXPECT_EQ(ReadFileBytes(dir.File("A.PNG")).substr(0, 8), "\x89PNG\r\n\x1A\n");
    EXPECT_TRUE(wxFileName::FileExists(dir.File("A.pgw")));
    EXPECT_EQ(RunCli({"tile", tile, S(dir.File("B.Asc"))}).status, 0);
    EXPECT_EQ(ReadFileBytes(dir.File("B.Asc")).substr(0, 6), "ncols ");
    // WARRAY has always been a CSV table: only .warray is a map array.
    EXPECT_EQ(RunCli({"tile", tile, S(dir.File("C.WARRAY"))}).status, 0);
    EXPECT_EQ(ReadFileBytes(dir.File("C.WARRAY")).substr(3, 10), "\"Latitude\xE2");
}

TEST_F(TryoutMendsTest, AWideVoidLeavesNoPitInAHeightmap)
{
    // A 300 x 300 void: its middle lies beyond the 100 samples that
    // weighing reaches. The value 0 is the lowest height's (one sample in
    // the corner) in a stretch, and no height's in an offset: no other
    // sample may be 0, the pit a void left.
    ASSERT_TRUE(WriteTile(dir.File("tiles/N45E006.hgt"), 1201, [](int i, int j) {
        return i >= 400 && i < 700 && j >= 400 && j < 700 ? -32768 : i + j == 0 ? 100 : 500 + (i + j) % 300;
    }));
    for (const char* mapping : {"--heightmap=stretch", "--heightmap=offset"})
    {
        const CliRun run = RunCli({"tile", mapping, S(dir.File("tiles/N45E006.hgt")), S(dir.File("hm.r16"))});
        EXPECT_EQ(run.status, 0) << run.err;
        const std::string raw = ReadFileBytes(dir.File("hm.r16"));
        ASSERT_EQ(raw.size(), 2u * 1201 * 1201);
        std::size_t pits = 0;
        for (std::size_t k = 0; k < raw.size(); k += 2)
            pits += raw[k] == 0 && raw[k + 1] == 0;
        EXPECT_EQ(pits, std::string(mapping) == "--heightmap=stretch" ? 1u : 0u) << mapping;
        EXPECT_NE(run.err.find("void samples lay more than 100 samples from any height; they were filled from the "
                               "outside in"),
                  std::string::npos)
            << run.err;
    }
    // Other formats keep the tile's voids unless asked.
    const CliRun asc = RunCli({"tile", S(dir.File("tiles/N45E006.hgt")), S(dir.File("v.asc"))});
    EXPECT_NE(ReadFileBytes(dir.File("v.asc")).find(" -32768 "), std::string::npos);
}

TEST_F(TryoutMendsTest, AFirstLineOfMillionsOfCellsTakesLittleMemory)
{
#ifdef KESTROME_SANITIZED
    GTEST_SKIP() << "AddressSanitizer's shadow memory is no measure of the program's own";
#endif
    // Sixteen million empty cells, just short of the longest line taken:
    // the first line is read a cell at a time.
    std::string input(16000000, ',');
    input += "\n45.5,6.5\n";
    ASSERT_TRUE(WriteFileBytes(dir.File("wide.csv"), input));
    const CliRun run = RunCli({"points", S(dir.File("tiles")), S(dir.File("wide.csv")), S(dir.File("out.csv"))});
    EXPECT_EQ(run.status, 1) << run.err;   // the first line has no coordinates
    EXPECT_LT(run.peakKilobytes, 200 * 1024) << "peak " << run.peakKilobytes / 1024 << " MB";
}

TEST_F(TryoutMendsTest, NoByteOfAFileNameOrTagReachesTheTerminalAsAControl)
{
    // A GeoTIFF whose name holds an escape sequence and a bell, refused for
    // its projection: the report names it with those bytes written out.
    TestGeoTiff utm;
    utm.epsg = 32632;
    const wxString name = wxString::FromUTF8("bad\x1b[2J\x07.tif");
    ASSERT_TRUE(WriteGeoTiff(dir.File("tiles/" + name), utm));
    ASSERT_TRUE(WriteFileBytes(dir.File("in.csv"), "lat,lon\n45.5,6.5\n"));
    const CliRun run = RunCli({"points", S(dir.File("tiles")), S(dir.File("in.csv")), S(dir.File("out.csv"))});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\x07'), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("bad\\x1b[2J\\x07.tif: it is in EPSG:32632"), std::string::npos) << run.err;
}

TEST_F(TryoutMendsTest, ABrokenGeoTiffInAGridsFolderIsNamedAndFailsTheGridThatMayNeedIt)
{
    // broken.tif could hold any place: a grid with points that no tile
    // holds names it, whether it stops or proceeds, and does not succeed.
    ASSERT_TRUE(WriteFileBytes(dir.File("tiles/broken.tif"), std::string("II*\0garbage", 11)));
    const std::string report = "Error: Cannot use GeoTIFF tile " + S(dir.File("tiles/broken.tif")) + ": ";
    for (const char* missing : {"--missing=stop", "--missing=proceed"})
    {
        const CliRun run = RunCli({"grid", S(dir.File("tiles")), S(dir.File("g.csv")), "--top=46.5", "--left=6.1",
                                   "--bottom=45.5", "--right=6.9", "--resolution=0.1", missing});
        EXPECT_EQ(run.status, 1) << missing << ": " << run.err;
        EXPECT_NE(run.err.find(report), std::string::npos) << missing << ": " << run.err;
        EXPECT_EQ(run.err.find(report), run.err.rfind(report)) << missing << ": " << run.err;
    }
    // Where every point has a tile, the file is named and the grid written.
    const CliRun whole = RunCli({"grid", S(dir.File("tiles")), S(dir.File("g.csv")), "--top=45.9", "--left=6.1",
                                 "--bottom=45.1", "--right=6.9", "--resolution=0.1"});
    EXPECT_EQ(whole.status, 0) << whole.err;
    EXPECT_NE(whole.err.find(report), std::string::npos) << whole.err;
}
