// The folder index: which file the tile set reads for a tile when several
// could hold it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/filename.h>

#include "TestSupport.h"
#include "tiles/TileFolder.h"

namespace
{
struct Case
{
    std::vector<std::string> files;   ///< relative to the folder
    std::string chosen;               ///< what Find("N44W072") gives; empty for none
};
}

TEST(TileFolder, TheFirstFileOfTheOrderHoldsTheTile)
{
    const Case cases[] = {
        // In the folder itself: .hgt, .hgt.zip, .SRTMGL1.hgt.zip, .SRTMGL3.hgt.zip, .hgt.gz.
        {{"N44W072.hgt.gz", "N44W072.SRTMGL3.hgt.zip", "N44W072.SRTMGL1.hgt.zip", "N44W072.hgt.zip", "N44W072.hgt"},
         "N44W072.hgt"},
        {{"N44W072.hgt.gz", "N44W072.SRTMGL3.hgt.zip", "N44W072.SRTMGL1.hgt.zip", "N44W072.hgt.zip"},
         "N44W072.hgt.zip"},
        {{"N44W072.hgt.gz", "N44W072.SRTMGL3.hgt.zip", "N44W072.SRTMGL1.hgt.zip"}, "N44W072.SRTMGL1.hgt.zip"},
        {{"N44W072.hgt.gz", "N44W072.SRTMGL3.hgt.zip"}, "N44W072.SRTMGL3.hgt.zip"},
        {{"N44W072.hgt.gz"}, "N44W072.hgt.gz"},
        // The folder before its latitude subfolder, whatever the kind.
        {{"N44/N44W072.hgt", "N44W072.hgt.gz"}, "N44W072.hgt.gz"},
        {{"N44/N44W072.hgt.gz", "N44/N44W072.hgt"}, "N44/N44W072.hgt"},
        // Any letter case; of two names that differ only in case, the first
        // in character order, whatever order the folder lists them in.
        {{"n44w072.hgt"}, "n44w072.hgt"},
        {{"n44w072.hgt", "N44W072.hgt"}, "N44W072.hgt"},
        {{"N44W072.HGT.ZIP", "n44w072.hgt.gz"}, "N44W072.HGT.ZIP"},
        {{"n44/n44w072.hgt"}, "n44/n44w072.hgt"},
        // Not this tile's: a subfolder of another latitude, a folder named
        // like a tile, a name with more after it.
        {{"N45/N44W072.hgt"}, ""},
        {{"N44W072.hgt/x"}, ""},
        {{"N44W072.hgt.bak", "N44W072b.hgt", "xN44W072.hgt"}, ""},
    };
    int k = 0;
    for (const Case& c : cases)
    {
        TempDir dir;
        for (const std::string& file : c.files)
        {
            const wxFileName path(dir.File(file));
            ASSERT_TRUE(wxFileName::Mkdir(path.GetPath(), 0777, wxPATH_MKDIR_FULL));
            ASSERT_TRUE(WriteFileBytes(path.GetFullPath(), "x"));
        }
        const TileFolder folder(dir.Path());
        const wxString found = folder.Find("N44W072");
        EXPECT_EQ(found, c.chosen.empty() ? wxString() : dir.File(c.chosen)) << "case " << k;
        EXPECT_EQ(folder.Has("N44W072"), !c.chosen.empty()) << "case " << k;
        EXPECT_EQ(folder.Files().size(), c.chosen.empty() ? 0u : 1u) << "case " << k;
        ++k;
    }
}

TEST(TileFolder, AFolderThatCannotBeListedHoldsNoTiles)
{
    for (const wxString& folder : {wxString(), wxString("/nonexistent/folder")})
    {
        const TileFolder tiles(folder);
        EXPECT_FALSE(tiles.Has("N44W072"));
        EXPECT_TRUE(tiles.Files().empty());
    }
}
