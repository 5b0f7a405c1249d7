// The Browse buttons of the main window, with the real GTK dialogs driven by
// simulated input, and with scripted answers for the rest.
#include <gtest/gtest.h>

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>
#include <wx/uiaction.h>
#include <sys/stat.h>
#include <unistd.h>

#include "GuiSupport.h"
#include "TestSupport.h"
#include "kvChooserSeam.h"

namespace
{
// Hands the button's event to its handlers without any mouse input. ProcessEvent() works
// synchronously, so a modal dialog opened by the handler is over when this returns, and the test
// can look at the results at once.
void Click(wxButton* button)
{
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

// Runs the Browse handlers of the shown main window. Without Script() the real dialogs appear and
// are driven by simulated keys; after it, the queued answers are used. The members are initialised
// before SetUp() runs, so savedCwd holds the folder from before any chooser could change it.
class BrowseTest : public ShownFrameTest
{
protected:
    RecordingLog log;
    wxString savedCwd = wxFileName::GetCwd();

    void SetUp() override
    {
        ShownFrameTest::SetUp();
        // Fixes the folder's permissions, whatever mode it was created with.
        ASSERT_EQ(chmod(dir.Path().fn_str(), 0755), 0);
    }
    void TearDown() override
    {
        // The shower is shared by the whole process. Left in place, it would answer the next
        // test's dialogs too, and write to a seen list that was local to this test.
        kvFileCommon::SetDialogShowerForTesting(nullptr);
        ShownFrameTest::TearDown();
        // The file choosers change the working folder of the process, which the following tests
        // would otherwise inherit.
        wxFileName::SetCwd(savedCwd);
    }
    // Answers the coming dialogs in turn from the list; when it is used up, further dialogs are
    // cancelled, so an empty list cancels them all. If seen is given, it collects the requests and
    // must live as long as the script is installed.
    void Script(std::vector<kvFileCommon::DialogAnswer> answers, std::vector<kvFileCommon::DialogRequest>* seen = nullptr)
    {
        // The queue is shared because it must outlive this function, and because the lambda's
        // captures are const while each call has to take an answer out of it.
        auto queue = std::make_shared<std::vector<kvFileCommon::DialogAnswer>>(std::move(answers));
        kvFileCommon::SetDialogShowerForTesting([queue, seen](const kvFileCommon::DialogRequest& r, wxDialog&) {
            if (seen)
                seen->push_back(r);
            if (queue->empty())
                return kvFileCommon::DialogAnswer{wxID_CANCEL, "", ""};
            auto a = queue->front();
            queue->erase(queue->begin());
            return a;
        });
    }
};
}

TEST_F(BrowseTest, RealFolderDialog)
{
    ASSERT_TRUE(wxFileName::Mkdir(dir.File("tiles dir")));
    // Has to be arranged before Click(), which does not return until the dialog has closed.
    WhenNextModal([&](wxDialog*) {
        Screenshot("folder-dialog.png");
        // The path is typed with a slash at its end; the stored folder must come back without it.
        TypeAndEnter(dir.File("tiles dir") + "/");
    });
    Click(f->m_hgtFolderBrowse);
    EXPECT_EQ(f->m_hgtFolder, dir.File("tiles dir"));
    EXPECT_EQ(f->m_hgtFolderText->GetValue(), dir.File("tiles dir"));
    EXPECT_EQ(f->m_topLatitudeText->GetValue(), "-33");   // the transfer back fills the number boxes
    // Unlike the two file choosers tested below, the folder chooser leaves the working folder
    // alone.
    EXPECT_EQ(wxFileName::GetCwd(), savedCwd);
}

TEST_F(BrowseTest, RealTileDialog)
{
    ASSERT_TRUE(wxFileName::Mkdir(dir.File("tiles")));
    const wxString tile = dir.File("tiles/N45E006.hgt");
    ASSERT_TRUE(WriteFileBytes(tile, "x"));
    // The folder is put in the member and, by the transfer, in its text box, so a transfer in
    // either direction keeps it.
    f->m_hgtFolder = dir.Path();
    f->TransferDataToWindow();
    WhenNextModal([&](wxDialog*) {
        Screenshot("tile-dialog.png");
        TypeAndEnter(tile);
    });
    Click(f->m_hgtFileBrowse);
    EXPECT_EQ(f->m_hgtFile, tile);
    EXPECT_EQ(f->m_hgtFileText->GetValue(), tile);
    EXPECT_EQ(f->m_hgtFolder, dir.File("tiles"));   // the chosen file's folder
    EXPECT_EQ(wxFileName::GetCwd(), dir.Path());    // the folder it started from became current
}

TEST_F(BrowseTest, RealOutputDialog)
{
    ASSERT_TRUE(wxFileName::Mkdir(dir.File("out")));
    const wxString out = dir.File("out/Grid.csv");
    // The chooser has to start here and make it the working folder, as checked at the end.
    f->m_outputFolder = dir.File("out");
    WhenNextModal([&](wxDialog*) {
        Screenshot("output-dialog.png");
        wxUIActionSimulator().Char('a', wxMOD_CONTROL);   // replace the whole suggested name
        TypeAndEnter(out);
    });
    Click(f->m_outputFileBrowse);
    EXPECT_EQ(f->m_outputFile, out);
    EXPECT_EQ(f->m_outputFileText->GetValue(), out);
    EXPECT_EQ(f->m_outputFolder, dir.File("out"));
    EXPECT_EQ(wxFileName::GetCwd(), dir.File("out"));
    EXPECT_TRUE(log.records.empty());
}

TEST_F(BrowseTest, FolderFallbacksAndCancel)
{
    std::vector<kvFileCommon::DialogRequest> seen;
    Script({}, &seen);   // every dialog cancelled
    // Gives the last fallback a known value, to be compared with when the other folders are empty.
    ASSERT_TRUE(wxFileName::SetCwd(dir.Path()));

    // An empty tile folder falls back to the output folder ...
    ASSERT_TRUE(wxFileName::Mkdir(dir.File("out")));
    f->m_outputFolder = dir.File("out");
    Click(f->m_hgtFolderBrowse);
    EXPECT_EQ(seen.back().directory, dir.File("out"));
    EXPECT_EQ(f->m_hgtFolder, dir.File("out"));          // the computed start folder stays
    EXPECT_EQ(f->m_hgtFolderText->GetValue(), dir.File("out"));

    // ... and with none, to the working folder.
    f->m_hgtFolderText->SetValue("");
    // The first click left the output folder in the tile box. With that box and this member both
    // empty, only the working folder remains.
    f->m_outputFolder.clear();
    Click(f->m_hgtFolderBrowse);
    EXPECT_EQ(seen.back().directory, dir.Path());
    EXPECT_EQ(f->m_hgtFolder, dir.Path());

    // A cancelled tile chooser empties the file box.
    f->m_hgtFileText->SetValue("/somewhere/N45E006.hgt");
    Click(f->m_hgtFileBrowse);
    EXPECT_EQ(seen.back().title, "Select One SRTM hgt File...");
    // The patterns are listed in lower and upper case, because file names on Linux are
    // case-sensitive.
    EXPECT_EQ(seen.back().wildcard, "Elevation tiles (*.hgt, *.hgt.zip, *.hgt.gz, *.tif, NASADEM_HGT_*.zip)|"
                                    "*.hgt;*.HGT;*.hgt.zip;*.HGT.ZIP;*.hgt.gz;*.HGT.GZ;*.tif;*.TIF;*.tiff;*.TIFF;"
                                    "NASADEM_HGT_*.zip;nasadem_hgt_*.zip|All Files (*.*)|*.*");
    EXPECT_EQ(f->m_hgtFile, "");
    EXPECT_EQ(f->m_hgtFileText->GetValue(), "");

    // A cancelled output chooser keeps what was there.
    f->m_outputFileText->SetValue(dir.File("out/keep.csv"));
    Click(f->m_outputFileBrowse);
    EXPECT_EQ(seen.back().title, "Select Horizon Profile CSV Output File Name...");
    EXPECT_EQ(seen.back().wildcard, "Comma Separated (*.csv)|*.csv|Map Array File (*.warray)|*.warray|"
                                    "ESRI ASCII Grid (*.asc)|*.asc|XYZ Points (*.xyz)|*.xyz|"
                                    "PNG Heightmap (16-bit) (*.png)|*.png|RAW Heightmap (16-bit) (*.r16)|*.r16|"
                                    "GeoTIFF (*.tif)|*.tif");
    EXPECT_EQ(seen.back().defaultName, "keep.csv");
    EXPECT_EQ(f->m_outputFileText->GetValue(), dir.File("out/keep.csv"));

    // Two folder dialogs, one tile dialog and one output dialog.
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].title, "Choose SRTM hgt Folder...");
}

TEST_F(BrowseTest, AwkwardNamesPassThroughUnchanged)
{
    // A percent sign would be mangled if the name were used as a format string, and the last but
    // one by a conversion that loses UTF-8. The long name makes a file name of 200 + 7 = 207
    // characters with its extension, under the usual limit of 255.
    const wxString names[] = {"with space", "100% %s %d", "quote \"'", wxString::FromUTF8("H\xC3\xB6hen \xE6\x97\xA5"),
                              wxString('n', 200)};
    for (const auto& name : names)
    {
        ASSERT_TRUE(wxFileName::Mkdir(dir.File(name)));
        const wxString out = dir.File(name) + "/" + name + ".warray";
        // The folder exists but the file does not, so no overwrite question comes up.
        Script({{wxID_OK, out, dir.File(name)}});
        Click(f->m_outputFileBrowse);
        EXPECT_EQ(f->m_outputFileText->GetValue(), out);
        EXPECT_EQ(f->m_outputFolder, dir.File(name));
    }
    EXPECT_TRUE(log.records.empty());
}

TEST_F(BrowseTest, RealOutputDialogAddsTheSelectedFiltersExtension)
{
    ASSERT_TRUE(wxFileName::Mkdir(dir.File("out")));
    f->m_outputFolder = dir.File("out");
    WhenNextModal([&](wxDialog* d) {
        // The cast relies on the next modal dialog being the output chooser. Filters count from 0,
        // so 1 is the second.
        static_cast<wxFileDialog*>(d)->SetFilterIndex(1);   // "Map Array File (*.warray)"
        Pump(200);
        wxUIActionSimulator().Char('a', wxMOD_CONTROL);
        // Typed with neither folder nor extension: the folder must come from where the dialog
        // stands, the extension from the filter.
        TypeAndEnter("mapfile");
    });
    Click(f->m_outputFileBrowse);
    EXPECT_EQ(f->m_outputFile, dir.File("out/mapfile.warray"));
    EXPECT_EQ(f->m_outputFileText->GetValue(), dir.File("out/mapfile.warray"));
    EXPECT_TRUE(log.records.empty());
}

TEST_F(BrowseTest, ARefusedOutputLeavesTheOutputAsItWas)
{
    ASSERT_TRUE(wxFileName::Mkdir(dir.File("tiles")));
    const wxString tile = dir.File("tiles/N45E006.hgt");
    ASSERT_TRUE(WriteFileBytes(tile, "x"));
    // A hard link is the same file under another name, which comparing the paths would not show.
    ASSERT_EQ(link(tile.fn_str(), dir.File("linked.csv").fn_str()), 0);
    ASSERT_TRUE(WriteFileBytes(dir.File("readonly.csv"), "x"));
    f->m_hgtFolderText->SetValue(dir.File("tiles"));
    f->m_hgtFileText->SetValue(tile);
    const wxString kept = dir.File("keep.csv");
    // The file picked in the dialog, and the exact error that must follow.
    struct Case { wxString chosen; wxString refusal; };
    const Case cases[] = {
        {tile, "Error - an output file may not be named like an HGT tile:\n" + tile + "\n"},
        {dir.File("linked.csv"), "Error - the output file is an input tile:\n" + dir.File("linked.csv") + "\n"},
        {dir.File("no folder/x.csv"), "Error - folder does not exist:\n" + dir.File("no folder/x.csv") + "\n"},
    };
    for (const auto& c : cases)
    {
        log.Clear();
        // Put back for each case, so a name changed by one case cannot hide in the next.
        f->m_outputFileText->SetValue(kept);
        Script({{wxID_OK, c.chosen, wxFileName(c.chosen).GetPath()}});
        // The existing link is questioned first, and OVERWRITE is answered.
        wxTEST_DIALOG(Click(f->m_outputFileBrowse), wxExpectModal<wxMessageDialog>(wxID_YES).Optional());
        EXPECT_EQ(f->m_outputFile, kept) << c.chosen;
        EXPECT_EQ(f->m_outputFileText->GetValue(), kept) << c.chosen;
        const auto errors = log.At(wxLOG_Error);
        // Ends the test unless there is exactly one error, since errors[0] is read next.
        ASSERT_EQ(errors.size(), 1u) << c.chosen;
        EXPECT_EQ(errors[0].text, c.refusal);
    }
}
