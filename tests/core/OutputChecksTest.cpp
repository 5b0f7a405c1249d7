// The checks on an output file.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <wx/dir.h>

#include <sys/stat.h>
#include <unistd.h>

#include "TestSupport.h"
#include "files/kvwxFileCommon.h"
#include "tiles/TileFolder.h"
#include "FaultInjection.h"
#include "files/OutputTarget.h"

namespace
{
// Tests what happens before and around writing an output: the numbered name chosen when a file is
// already there, the folder and permission checks, the refusal of tile names, input tiles and
// anything that is not a regular file, and the removal of what a killed run left. The fixture
// gives each test its own temporary folder and log recorder, and most tests compare both the
// returned answer and the logged record. Cases that depend on the user or on a mount are skipped
// where the machine cannot provide them.
class OutputChecksTest : public ::testing::Test
{
protected:
    TempDir dir;
    RecordingLog log;
    // ASSERT_TRUE leaves only this helper when it fails. The calling test is marked as failed but
    // runs on, so later checks may fail for want of the file.
    void Touch(const wxString& name) { ASSERT_TRUE(WriteFileBytes(dir.File(name), "x")); }
};
}

TEST_F(OutputChecksTest, NumberedNames)
{
    struct Case { std::vector<wxString> present; wxString chosen, expected; };
    // The number goes before the last extension only (a.b.csv gives a.b(1).csv), and the lowest
    // free one is taken, even in a gap: with Grid(2).csv present the answer is still Grid(1).csv.
    // A name that already ends in a number is not counted on but gets a second one.
    const Case cases[] = {
        {{"Grid.csv", "Grid(1).csv"}, "Grid.csv", "Grid(2).csv"},
        {{"Grid.csv"}, "Grid.csv", "Grid(1).csv"},
        {{"Grid"}, "Grid", "Grid(1)"},
        {{"Grid(1).csv"}, "Grid(1).csv", "Grid(1)(1).csv"},
        {{"Grid.csv", "Grid(2).csv"}, "Grid.csv", "Grid(1).csv"},
        {{}, "New.csv", "New.csv"},                           // not there: unchanged
        {{"a.b.csv"}, "a.b.csv", "a.b(1).csv"},
    };
    for (const auto& c : cases)
    {
        // A folder for each case, because files of an earlier case would use up numbers:
        // Grid(1).csv left from the first would turn the second case's answer into Grid(2).csv.
        TempDir d;
        for (const auto& p : c.present)
            ASSERT_TRUE(WriteFileBytes(d.File(p), "x"));
        wxFileName file(d.File(c.chosen));
        EXPECT_TRUE(kvFileCommon::MakeNumberedName(file)) << c.chosen;
        EXPECT_EQ(file.GetFullPath(), d.File(c.expected)) << c.chosen;
    }
}

TEST_F(OutputChecksTest, NumberedNamesRunOutAfter9999)
{
    Touch("Grid.csv");
    for (int n = 1; n <= 9999; ++n)
        Touch(wxString::Format("Grid(%i).csv", n));
    wxFileName file(dir.File("Grid.csv"));
    // With every number taken the call fails and leaves the name as it was, so the caller still
    // holds the original path and not a half-made one.
    EXPECT_FALSE(kvFileCommon::MakeNumberedName(file));
    EXPECT_EQ(file.GetFullPath(), dir.File("Grid.csv"));
    // Freeing just the last number shows that the limit is inclusive: 9999 itself is still tried.
    wxRemoveFile(dir.File("Grid(9999).csv"));
    EXPECT_TRUE(kvFileCommon::MakeNumberedName(file));
    EXPECT_EQ(file.GetFullName(), "Grid(9999).csv");
}

TEST_F(OutputChecksTest, WritableTargetsPass)
{
    Touch("old.csv");
    // A file that does not exist yet and one that would be overwritten both pass, and neither
    // leaves anything in the log.
    EXPECT_TRUE(kvFileCommon::CanWriteFile(wxFileName(dir.File("new.csv"))));
    EXPECT_TRUE(kvFileCommon::CanWriteFile(wxFileName(dir.File("old.csv"))));
    EXPECT_TRUE(log.records.empty());
}

TEST_F(OutputChecksTest, RefusalsNameTheFullPath)
{
    struct Case { wxFileName file; wxString text; };
    // An empty name leaves an empty line where the path would be. The folder called 100%s checks
    // that a path is logged as plain text: used as a format string, its %s would be taken for a
    // conversion.
    const Case cases[] = {
        {wxFileName(), "Error - invalid filename:\n\n"},
        {wxFileName(dir.File("gone/out.csv")), "Error - folder does not exist:\n" + dir.File("gone/out.csv") + "\n"},
        {wxFileName(dir.File("100%s/out.csv")), "Error - folder does not exist:\n" + dir.File("100%s/out.csv") + "\n"},
    };
    for (const auto& c : cases)
    {
        log.Clear();
        EXPECT_FALSE(kvFileCommon::CanWriteFile(c.file));
        ASSERT_EQ(log.records.size(), 1u);
        EXPECT_EQ(log.records[0].text, c.text);
        EXPECT_EQ(log.records[0].function, "kvFileCommon::CanWriteFile");
        EXPECT_EQ(log.records[0].level, wxLOG_Error);
    }
}

TEST_F(OutputChecksTest, PermissionRefusalsForAnOrdinaryUser)
{
    // The other user needs search permission on this folder to reach the two below it; without it
    // both checks could fail for the wrong reason.
    ASSERT_EQ(chmod(dir.Path().fn_str(), 0755), 0);
    ASSERT_TRUE(wxFileName::Mkdir(dir.File("locked")));
    // Mode 0555 lets others list and enter the folder but create nothing in it. The folder "open"
    // is the opposite, writable by all, so there only the file's own mode 0444 can cause the
    // refusal.
    ASSERT_EQ(chmod(dir.File("locked").fn_str(), 0555), 0);
    ASSERT_TRUE(wxFileName::Mkdir(dir.File("open")));
    ASSERT_EQ(chmod(dir.File("open").fn_str(), 0777), 0);
    Touch("open/readonly.csv");
    ASSERT_EQ(chmod(dir.File("open/readonly.csv").fn_str(), 0444), 0);
    bool ok = false;
    // The lambda packs everything into one string, a T or F for each call and then each logged
    // text after a bar, so a single comparison covers the answers, the messages and their order.
    const std::string out = RunAsNobody([&] {
        RecordingLog childLog;
        std::string s;
        s += kvFileCommon::CanWriteFile(wxFileName(dir.File("locked/out.csv"))) ? "T" : "F";
        s += kvFileCommon::CanWriteFile(wxFileName(dir.File("open/readonly.csv"))) ? "T" : "F";
        for (const auto& r : childLog.records)
            s += "|" + std::string(r.text.utf8_str());
        return s;
    }, ok);
    if (!ok)
        GTEST_SKIP() << "cannot switch to the user 'nobody' here, and root may write anywhere";
    EXPECT_EQ(out, "FF|Error - no write permission on this folder:\n" + std::string(dir.File("locked/out.csv").utf8_str()) +
                       "\n|Error - File is in use, or you do not have write permission:\n" +
                       std::string(dir.File("open/readonly.csv").utf8_str()) + "\n");
}

TEST_F(OutputChecksTest, AReadOnlyFileSystemRefusesEvenRoot)
{
    const wxString ro = dir.File("ro");
    // Mode bits do not stop root, so it takes a read-only mount to make the folder unwritable
    // here. The message is the same as for a folder without write permission.
    ScopedTmpfs mounted(ro, true, "64k");
    if (!mounted.IsOk())
        GTEST_SKIP() << "cannot mount a read-only file system here";
    EXPECT_FALSE(kvFileCommon::CanWriteFile(wxFileName(ro + "/out.csv")));
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_EQ(log.records[0].text, "Error - no write permission on this folder:\n" + ro + "/out.csv\n");
}

TEST_F(OutputChecksTest, OutputsThatWouldDestroyAnInputOrHangAreRefused)
{
    Touch("N45E006.hgt");
    Touch("other.csv");
    Touch("old.csv");
    // A hard link is a second name for the same file, so comparing paths would not reveal it. The
    // tile has to exist before it can be linked.
    ASSERT_EQ(link(dir.File("N45E006.hgt").fn_str(), dir.File("linked.csv").fn_str()), 0);
    ASSERT_EQ(symlink(dir.File("N45E006.hgt").fn_str(), dir.File("pointing.csv").fn_str()), 0);
    ASSERT_EQ(mkfifo(dir.File("fifo.csv").fn_str(), 0644), 0);
    ASSERT_TRUE(wxFileName::Mkdir(dir.File("folder.csv")));
    // The second input does not exist, so the check must also cope with an input that cannot be
    // found on disk.
    const std::vector<wxString> inputs = {dir.File("N45E006.hgt"), dir.File("absent.hgt")};
    const wxString tileName = "Error - an output file may not be named like an HGT tile:\n%s\n";
    const wxString notRegular = "Error - the output is not a regular file:\n%s\n";
    const wxString isInput = "Error - the output file is an input tile:\n%s\n";
    struct Case { wxString path; wxString refusal; };
    const Case cases[] = {
        {dir.File("new.csv"), ""},
        {dir.File("old.csv"), ""},
        {dir.File("other.csv"), ""},
        {dir.File("N45E006.hgt"), tileName},        // the input itself, refused by its name
        {dir.File("N46E006.HGT"), tileName},        // any tile name, in any letter case, new or not
        {dir.File("x.hgt.zip"), tileName},
        {dir.File("x.SRTMGL1.hgt.zip"), tileName},
        {dir.File("x.Hgt.Gz"), tileName},
        {dir.File("x.hgt.csv"), ""},
        {dir.File("linked.csv"), isInput},          // a hard link to the input tile
        {dir.File("pointing.csv"), isInput},        // a symbolic link to it
        {dir.File("fifo.csv"), notRegular},         // opening it would wait for a reader for ever
        {dir.File("folder.csv"), notRegular},
        {"/dev/null", notRegular},
    };
    for (const auto& c : cases)
    {
        log.Clear();
        // As every output is checked: its name first, then the file.
        EXPECT_EQ(TileFolder::CheckOutputName(c.path) && kvFileCommon::IsSafeOutput(wxFileName(c.path), inputs),
                  c.refusal.empty())
            << c.path;
        if (c.refusal.empty())
        {
            EXPECT_TRUE(log.records.empty()) << c.path;
            continue;
        }
        // N45E006.hgt is both a tile name and an input, yet logs one record: && stops after the
        // name check, so IsSafeOutput is not reached.
        ASSERT_EQ(log.records.size(), 1u) << c.path;
        EXPECT_EQ(log.records[0].text, wxString::Format(c.refusal, c.path));
        EXPECT_EQ(log.records[0].function,
                  c.refusal == tileName ? "TileFolder::CheckOutputName" : "kvFileCommon::IsSafeOutput");
    }
}

TEST_F(OutputChecksTest, WhereThereAreNoUnnamedFilesAKilledRunsFileIsRemovedByTheNext)
{
    // On a file system without unnamed files (FUSE, old NFS) the output is
    // named while it is written: after who made it, so that a later run
    // into the folder can tell a killed run's file from a running one's.
    Fault::NoUnnamedFiles();
    char bootText[64] = {};
    std::FILE* boot = std::fopen("/proc/sys/kernel/random/boot_id", "r");
    ASSERT_TRUE(boot && std::fgets(bootText, sizeof bootText, boot));
    std::fclose(boot);
    // The first eight characters of the boot id make up the first part of the temporary name; the
    // process id and eight more characters follow.
    const std::string thisBoot = std::string(bootText).substr(0, 8);
    const std::string otherBoot = thisBoot == "00000000" ? "11111111" : "00000000";
    // A process that has ended, to name a file after.
    const pid_t gone = fork();
    // _exit ends the child at once, without running the test program's exit handlers or writing
    // out stdio buffers copied by fork.
    if (gone == 0)
        _exit(0);
    ASSERT_GT(gone, 0);
    // Until it is waited for, an ended child stays in the process table and its id would still
    // look like a running process.
    waitpid(gone, nullptr, 0);
    struct Left { std::string name; bool stale; };
    // In the first entry the process id is that of this very test, but ids mean nothing across
    // boots, so the file is stale all the same. The entry ending in -12-abc has three characters
    // where eight belong, so it is left alone even though its boot is another one.
    const Left left[] = {
        {".kestrome-" + otherBoot + "-" + std::to_string(getpid()) + "-abcdEFGH", true},   // another boot
        {".kestrome-" + thisBoot + "-" + std::to_string(gone) + "-abcdEFGH", true},        // a process gone
        {".kestrome-" + thisBoot + "-" + std::to_string(getpid()) + "-abcdEFGH", false},   // a run still running
        {".kestrome-" + thisBoot + "-1-abcdEFGH", false},                                   // init: running
        {".kestrome-notes", false},                                                         // not one of ours
        {".kestrome-" + otherBoot + "-12-abc", false},                                      // named otherwise
        {"N45E006.partial", false},
    };
    for (const Left& l : left)
        ASSERT_TRUE(WriteFileBytes(dir.File(l.name), "left"));

    OutputTarget target;
    ASSERT_TRUE(target.Open(dir.File("out.csv"), OutputTarget::Mode::Replacing, false));
    // While it is written, the output has a name of this boot and process.
    wxArrayString named;
    // The temporary names begin with a dot, so wxDIR_HIDDEN is needed for them to be listed at
    // all.
    wxDir::GetAllFiles(dir.Path(), &named, ".kestrome-" + thisBoot + "-" + std::to_string(getpid()) + "-*",
                       wxDIR_FILES | wxDIR_HIDDEN);
    EXPECT_EQ(named.size(), 2u);   // its own, and the one left above as a running run's
    std::fputs("new", target.Stream());
    EXPECT_TRUE(target.Finish(true));
    Fault::Reset();
    EXPECT_EQ(ReadFileBytes(dir.File("out.csv")), "new");
    for (const Left& l : left)
        EXPECT_EQ(wxFileName::FileExists(dir.File(l.name)), !l.stale) << l.name;
}
