// What a hostile tryout of kestrome-cli tried: paths of any bytes, outputs
// that are inputs, limits of memory and of the system, odd outputs.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include <wx/filename.h>

#include "CliRunner.h"
#include "TestSupport.h"
#include "tiles/TileCoordinates.h"

namespace
{
std::string S(const wxString& s)
{
    return std::string(s.fn_str());
}

class HostileInputTest : public ::testing::Test
{
protected:
    TempDir dir;
    RecordingLog log;

    wxString Tile(const wxString& path, int size = 1201)
    {
        const wxFileName file(path);
        EXPECT_TRUE(wxFileName::Mkdir(file.GetPath(), 0777, wxPATH_MKDIR_FULL));
        EXPECT_TRUE(WriteTile(path, size, [](int i, int j) { return (i * 7 + j * 13) % 3000 - 200; }));
        return path;
    }
};
}

TEST_F(HostileInputTest, PathsAreUsedByteForByteWhateverTheLocale)
{
    const wxString folder = dir.File(wxString::FromUTF8("H\xC3\xB6hen"));
    const std::string tile = S(Tile(folder + "/N44W072.hgt"));
    const std::string utf8Out = S(folder + wxString::FromUTF8("/\xC3\xB6.csv"));
    const std::string badFolder = S(dir.Path()) + "/bad\xFF", badOut = badFolder + "/\xFE.warray";
    ASSERT_EQ(mkdir(badFolder.c_str(), 0755), 0);
    for (const char* locale : {"LC_ALL=C", "LC_ALL=de_DE.UTF-8", "LC_ALL=C.UTF-8"})
    {
        RunSetup setup;
        setup.environment = {"LANG=C.UTF-8", locale};
        struct Case { std::vector<std::string> args; std::string written; };
        const Case cases[] = {
            {{"tile", "--quiet", tile, "--output-dir", S(folder)}, S(folder) + "/N44W072.csv"},
            {{"tile", "--quiet", tile, utf8Out}, utf8Out},
            {{"tile", "--quiet", tile, badOut}, badOut},   // not UTF-8 at all
        };
        for (const Case& c : cases)
        {
            const CliRun run = RunCli(c.args, setup);
            EXPECT_EQ(run.status, 0) << locale << " " << c.written << ": " << run.err;
            struct stat st;
            EXPECT_EQ(stat(c.written.c_str(), &st), 0) << locale << ": " << c.written << " was not written";
            unlink(c.written.c_str());
        }
    }
}

TEST_F(HostileInputTest, NoOutputMayBeAnInput)
{
    const wxString tile = Tile(dir.File("tiles/N44W072.hgt"));
    const std::string before = ReadFileBytes(tile);
    // The standard output opened onto the tile, for reading and writing or
    // for appending: refused before a byte is written.
    for (int flags : {O_RDWR, O_WRONLY | O_APPEND})
    {
        RunSetup setup;
        setup.stdoutPath = S(tile);
        setup.stdoutFlags = flags;
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"tile", S(tile), "-"},
              std::vector<std::string>{"grid", S(dir.File("tiles")), "-", "--top=45", "--left=-72", "--bottom=44",
                                       "--right=-71", "--resolution=0.5"}})
        {
            const CliRun run = RunCli(args, setup);
            EXPECT_EQ(run.status, 1) << args[0] << ": " << run.err;
            EXPECT_NE(run.err.find("Error - the standard output is an input tile: " + S(tile)), std::string::npos)
                << run.err;
            EXPECT_EQ(ReadFileBytes(tile), before) << args[0];
        }
    }
    // One output of a run is another of its tiles: nothing of it is written.
    wxFileName::Mkdir(dir.File("out"));
    const wxString second = dir.File("out/N44W072.csv");
    ASSERT_TRUE(WriteFileBytes(second, ReadFileBytes(tile)));   // a tile, whatever its name
    const CliRun run = RunCli({"tile", "--quiet", S(tile), S(second), "--output-dir=" + S(dir.File("out"))});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("the output file is an input tile"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFileBytes(second), before);
}

TEST_F(HostileInputTest, OddOutputs)
{
    const wxString tile = Tile(dir.File("tiles/N44W072.hgt"));
    // A quote in the name of a CSV table would break its trailer's quoting.
    CliRun run = RunCli({"tile", "--quiet", S(tile), S(dir.File("a\"b.csv"))});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("may not hold a double quote"), std::string::npos) << run.err;
    EXPECT_FALSE(wxFileName::FileExists(dir.File("a\"b.csv")));
    EXPECT_EQ(RunCli({"tile", "--quiet", S(tile), S(dir.File("a\"b.asc"))}).status, 0);   // no trailer there
    // A name as long as the file system allows.
    const wxString longName = dir.File(wxString('n', 251) + ".csv");
    run = RunCli({"tile", "--quiet", S(tile), S(longName)});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(wxFileName::FileExists(longName));
    // A picture replacing a private file stays private; "-" is the standard output.
    const wxString picture = dir.File("p.png");
    ASSERT_TRUE(WriteFileBytes(picture, "old"));
    ASSERT_EQ(chmod(picture.fn_str(), 0600), 0);
    EXPECT_EQ(RunCli({"preview", "--width=64", S(tile), S(picture)}).status, 0);
    struct stat st;
    ASSERT_EQ(stat(picture.fn_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    run = RunCli({"preview", "--width=64", S(tile), "-"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(run.out, ReadFileBytes(picture));
    EXPECT_FALSE(wxFileName::FileExists("-"));
    // Standard output that takes nothing is a failure, said as one.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{"--version"},
          std::vector<std::string>{"tile", "--help"},
          std::vector<std::string>{"missing", S(dir.File("tiles")), "--top=47", "--left=6", "--bottom=46", "--right=7"}})
    {
        run = RunCli(args, "/dev/full");
        EXPECT_EQ(run.status, 1) << args[0];
        EXPECT_NE(run.err.find("Error Writing to File: standard output"), std::string::npos) << args[0];
    }
}

TEST_F(HostileInputTest, TilesThatAreNoFilesOrHaveNoCorner)
{
    const std::string nameless = S(dir.File("foo.hgt"));
    ASSERT_TRUE(WriteFileBytes(nameless, std::string(kHgtBytes3, '\0')));
    ASSERT_EQ(mkfifo(dir.File("N01E001.hgt").fn_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/zero", dir.File("N02E002.hgt").fn_str()), 0);
    ASSERT_TRUE(wxFileName::Mkdir(dir.File("N03E003.hgt")));
    struct Case { std::string tile, said; };
    const Case cases[] = {
        {nameless, "cannot tell the tile's position from its name: foo.hgt (expected a name like N45E006.hgt)"},
        {S(dir.File("N01E001.hgt")), "Error - Not a regular file: " + S(dir.File("N01E001.hgt"))},
        {S(dir.File("N02E002.hgt")), "Error - Not a regular file: " + S(dir.File("N02E002.hgt"))},
        {S(dir.File("N03E003.hgt")), "Error - Not a regular file: " + S(dir.File("N03E003.hgt"))},
    };
    for (const Case& c : cases)
        for (const char* command : {"tile", "preview"})
        {
            if (std::string(command) == "preview" && wxDirExists(c.tile))
                continue;   // a folder is what a grid's preview draws from
            const CliRun run = RunCli({command, c.tile, S(dir.File(std::string(command) == "tile" ? "o.csv" : "o.png"))});
            EXPECT_EQ(run.status, 1) << command << " " << c.tile << ": " << run.err;
            EXPECT_NE(run.err.find(c.said), std::string::npos) << command << ": " << run.err;
        }
    // The tile set takes names in any case: n44w072 lies at 44 N, 72 W.
    const wxString lower = Tile(dir.File("n44w072.hgt"));
    const CliRun run = RunCli({"tile", "--quiet", S(lower), S(dir.File("lower.warray"))});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(SplitLines(ReadFileBytes(dir.File("lower.warray")))[0], "\xEF\xBB\xBF" "45,-72");
}

TEST_F(HostileInputTest, ScarceMemoryFailsOneTileAndTheRunGoesOn)
{
#ifdef KESTROME_SANITIZED
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space at start: a program under it cannot "
                    "run within a limit of a few megabytes";
#endif
    // Ten tiles, ten jobs, and room for the program and a little more: some
    // threads do not start, some tiles find no memory. None of that may end
    // the program: every tile is written or named as lacking memory.
    const wxString first = Tile(dir.File("tiles/N44W060.hgt"));
    std::vector<std::string> args = {"tile", "--quiet", "--jobs=10", "--output-dir=" + S(dir.File("out"))};
    for (int k = 0; k < 10; ++k)
    {
        const std::string tile = S(dir.File(wxString::Format("tiles/N44W06%d.hgt", k)));
        if (k > 0)
        {
            ASSERT_EQ(link(S(first).c_str(), tile.c_str()), 0);
        }
        args.push_back(tile);
    }
    ASSERT_TRUE(wxFileName::Mkdir(dir.File("out")));
    for (unsigned long long megabytes : {20, 40, 80})
    {
        RunSetup setup;
        setup.addressSpace = megabytes << 20;
        const CliRun run = RunCli(args, setup);
        EXPECT_TRUE(run.status == 0 || run.status == 1) << megabytes << " MB: " << run.status << " " << run.err;
        for (int k = 0; k < 10; ++k)
        {
            const wxString name = wxString::Format("N44W06%d", k);
            const bool written = wxFileName::FileExists(dir.File("out/" + name + ".csv"));
            const bool lacked = run.err.find("Not enough memory") != std::string::npos &&
                                run.err.find(std::string(name.utf8_str())) != std::string::npos;
            EXPECT_TRUE(written != lacked) << megabytes << " MB, " << name << ": " << run.err;
            wxRemoveFile(dir.File("out/" + name + ".csv"));
        }
    }
}

TEST_F(HostileInputTest, AGridPreviewWithATileThatDoesNotLoadFails)
{
    Tile(dir.File("tiles/N44W072.hgt"));
    ASSERT_TRUE(WriteFileBytes(dir.File("tiles/N44W071.hgt"), "broken"));
    const CliRun run = RunCli({"preview", "--width=100", S(dir.File("tiles")), S(dir.File("p.png")), "--top=44.9",
                               "--left=-71.9", "--bottom=44.1", "--right=-70.1"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("Error: Unsupported HGT file size"), std::string::npos) << run.err;
    EXPECT_FALSE(wxFileName::FileExists(dir.File("p.png")));
    // A picture too large for memory near the pole is refused, not drawn.
    const wxString polar = Tile(dir.File("S90W180.hgt"));
    const CliRun tall = RunCli({"preview", "--width=4096", S(polar), S(dir.File("polar.png"))});
    EXPECT_EQ(tall.status, 1);
    EXPECT_NE(tall.err.find("million pixels; at most 64 million fit"), std::string::npos) << tall.err;
}

TEST_F(HostileInputTest, APreviewAnswersASignalAtOnce)
{
    const wxString tile = Tile(dir.File("tiles/N44W072.hgt"), 3601);
    // 6,000 pixels wide and 8,400 tall: seconds of drawing and compressing.
    const CliProcess p = StartCli({"preview", "--width=6000", S(tile), S(dir.File("big.png"))}, S(dir.Path()));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const auto sent = std::chrono::steady_clock::now();
    kill(p.pid, SIGTERM);
    const CliRun run = Wait(p);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    EXPECT_EQ(run.status, 143) << run.err;
#ifndef KESTROME_SANITIZED   // whose leak scan at exit alone takes seconds
    EXPECT_LT(seconds, 0.5) << "the signal was answered after " << seconds << " s";
#endif
    EXPECT_EQ(run.err, "kestrome-cli: Cancelled by User\n");
    EXPECT_FALSE(wxFileName::FileExists(dir.File("big.png")));
}
