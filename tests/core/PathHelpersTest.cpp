// The path helpers and the start folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include "TestSupport.h"
#include "files/kvwxFileCommon.h"

namespace
{
wxString Home() { return wxGetHomeDir(); }
wxString Documents() { return wxStandardPaths::Get().GetAppDocumentsDir(); }
}

TEST(PathHelpers, SplitAPath)
{
    TempDir cwd;
    ASSERT_TRUE(wxFileName::SetCwd(cwd.Path()));
    setenv("KV_TEST_DIR", "/srv/data", 1);
    struct Case { wxString path, folder, name, ext; };
    const Case cases[] = {
        {"/out/Grid.csv", "/out", "Grid.csv", "csv"},
        {"Grid.csv", "", "Grid.csv", "csv"},                  // bare name: no folder, name unchanged
        {"N45E006.hgt", "", "N45E006.hgt", "hgt"},
        {"/out/", "/out", "", ""},                            // ends in the separator: no name
        {"/my.data/N45E006", "/my.data", "N45E006", ""},      // the only dot is in a folder name
        {"/out/Grid.WARRAY", "/out", "Grid.WARRAY", "WARRAY"},
        {"/out/Grid", "/out", "Grid", ""},
        {"/a/b/../c/./Grid.csv", "/a/c", "Grid.csv", "csv"},
        {"~/maps/x.csv", Home() + "/maps", "x.csv", "csv"},
        {"$KV_TEST_DIR/x.csv", cwd.Path() + "/$KV_TEST_DIR", "x.csv", "csv"},   // "$" is no variable here
        {"/out/$HOME.csv", "/out", "$HOME.csv", "csv"},
        {"sub/x.csv", cwd.Path() + "/sub", "x.csv", "csv"},   // relative: against the working folder
        {"/out/100% \"q\" %s.csv", "/out", "100% \"q\" %s.csv", "csv"},
        {wxString::FromUTF8("/\xC3\xBC/H\xC3\xB6he.Csv"), wxString::FromUTF8("/\xC3\xBC"), wxString::FromUTF8("H\xC3\xB6he.Csv"), "Csv"},
        {"", "", "", ""},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(kvFileCommon::GetFolder(c.path), c.folder) << c.path;
        EXPECT_EQ(kvFileCommon::GetFileName(c.path), c.name) << c.path;
        EXPECT_EQ(kvFileCommon::GetExtension(c.path), c.ext) << c.path;
    }
    wxFileName::SetCwd("/");
}

TEST(PathHelpers, StartFolder)
{
    TempDir dir;
    ASSERT_TRUE(wxFileName::Mkdir(dir.File("a")));
    struct Case { wxString folder, expected; };
    const Case cases[] = {
        {dir.Path(), dir.Path()},
        {dir.Path() + "/", dir.Path() + "/"},              // an existing folder comes back as given
        {dir.File("a/x/y"), dir.File("a")},                 // two levels below an existing folder
        {dir.File("a/x/y/"), dir.File("a")},
        {"/", Documents()},                                 // the root stands for a drive root
        {"/home", Documents()},                             // ... and /home for its "Users" folder
        {"/home/", "/home/"},                               // compared as text: another spelling is kept
        {"relative/folder", Documents()},
        {"", Documents()},
        {"/no such root/x", Documents()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kvFileCommon::FindStartFolder(c.folder), c.expected) << c.folder;
}

TEST(PathHelpers, StartFolderKeepsAnotherSpellingOfHome)
{
    // "/Home" is not the stand-in for the "Users" folder: the comparison is exact.
    if (!wxFileName::DirExists("/Home"))
    {
        if (!wxFileName::Mkdir("/Home"))
            GTEST_SKIP() << "cannot create /Home here";
        EXPECT_EQ(kvFileCommon::FindStartFolder("/Home"), "/Home");
        wxFileName::Rmdir("/Home");
        return;
    }
    EXPECT_EQ(kvFileCommon::FindStartFolder("/Home"), "/Home");
}
