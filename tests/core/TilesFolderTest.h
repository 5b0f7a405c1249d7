#ifndef KV_TILES_FOLDER_TEST_H
#define KV_TILES_FOLDER_TEST_H

#include <functional>

#include <gtest/gtest.h>
#include <wx/filename.h>

#include "TestSupport.h"
#include "tiles/HGTList.h"

/// A test over a tile folder of its own ("tiles"), with a tile set and a
/// log target that records every report.
class TilesFolderTest : public ::testing::Test
{
protected:
    TempDir dir;
    RecordingLog log;
    HGTList tiles;
    wxString folder;

    void SetUp() override
    {
        folder = dir.File("tiles");
        ASSERT_TRUE(wxFileName::Mkdir(folder));
    }
    /// Tile `name` (N45E006) in the folder, `size` samples a side, sample
    /// (i, j) being value(i, j).
    void WriteFolderTile(const wxString& name, int size, const std::function<int(int, int)>& value)
    {
        ASSERT_TRUE(WriteTile(folder + "/" + name + ".hgt", size, value));
    }
};

#endif
