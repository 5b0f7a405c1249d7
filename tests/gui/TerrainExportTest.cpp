// File > Export Contours... and File > Export Relief...: their dialogs, the
// save chooser, the command line's bytes, refusals and Cancel.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/textctrl.h>

#include "GuiSupport.h"
#include "MainFrame.h"
#include "TerrainDialogs.h"
#include "TestSupport.h"
#include "kvChooserSeam.h"

namespace
{
// Each test sends a real menu event and answers the dialogs from callbacks: Choose stands in for
// the save chooser and fills seen, Record answers message boxes and fills messages. Most of the
// tests then compare the written file, byte for byte, with what the command line writes for the
// same input.
class TerrainExportTest : public ShownFrameTest
{
protected:
    RecordingLog log;
    // Read when the fixture is constructed, so before SetUp runs, and put back at the end of
    // TearDown.
    wxString savedCwd = wxFileName::GetCwd();
    std::vector<kvFileCommon::DialogRequest> seen;
    // It grows until a test clears it, so a test that exports more than once must empty it for the
    // next check of size 1 to hold.
    std::vector<wxString> messages;

    void SetUp() override
    {
        ShownFrameTest::SetUp();
        ASSERT_TRUE(wxFileName::Mkdir(dir.File("tiles")));
        // A cone of 2000 m on the tile's middle.
        ASSERT_TRUE(WriteTile(dir.File("tiles/N45E006.hgt"), 1201, [](int i, int j) {
            // Heights fall by 3 m a sample from the middle at (600, 600). An edge's middle is 600
            // samples away and gets 2000 - 1800 = 200 m; a corner is about 848 away and would go
            // below zero, so the floor of 100 m applies.
            return static_cast<int>(std::max(100.0, 2000 - 3 * std::hypot(i - 600, j - 600)));
        }));
        f->m_hgtFolderText->SetValue(dir.File("tiles"));
        f->m_outputFileText->SetValue(dir.File("out.csv"));
    }
    void TearDown() override
    {
        // The installed callback holds this fixture's address, so it must be gone before the
        // fixture is.
        kvFileCommon::SetDialogShowerForTesting(nullptr);
        ShownFrameTest::TearDown();
        wxFileName::SetCwd(savedCwd);
    }
    /// The save chooser answers `output` (or Cancel, when empty).
    void Choose(const wxString& output)
    {
        // The callback outlives this call, so output is captured by value. A second Choose
        // replaces the first, while seen keeps the requests of both.
        kvFileCommon::SetDialogShowerForTesting([this, output](const kvFileCommon::DialogRequest& r, wxDialog&) {
            seen.push_back(r);
            return output.empty() ? kvFileCommon::DialogAnswer{wxID_CANCEL, "", ""}
                                  : kvFileCommon::DialogAnswer{wxID_OK, output, wxFileName(output).GetPath()};
        });
    }
    // Finds the id by the item's label, so a renamed item fails here. The check is not fatal: the
    // id is returned even when it is wxNOT_FOUND.
    int Menu(const char* item)
    {
        const int id = f->GetMenuBar()->FindMenuItem("File", item);
        EXPECT_NE(id, wxNOT_FOUND) << item;
        return id;
    }
    std::function<int(wxMessageDialog&)> Record()
    {
        return [this](wxMessageDialog& d) {
            messages.push_back(d.GetMessage());
            return wxID_OK;
        };
    }
    /// Export Contours with the dialog's boxes typed as given, then OK.
    void ExportContours(const wxString& interval, const wxString& base, const wxString& index)
    {
        wxCommandEvent click(wxEVT_MENU, Menu("Export Contours..."));
        // The values are typed and OK is sent through the dialog's own handler, so its checks run
        // as for a user. Accepted() then decides what the modal call returns. The captures by
        // reference hold because the callback runs within this method.
        auto answer = ExpectDialog<ContourDialog>([&](ContourDialog& d) {
            d.m_interval->SetValue(interval);
            d.m_base->SetValue(base);
            d.m_index->SetValue(index);
            wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
            d.GetEventHandler()->ProcessEvent(ok);
            return d.Accepted() ? wxID_OK : wxID_CANCEL;
        });
        // The expected dialogs are listed in the order they appear. The save chooser is not among
        // them, as the callback set by Choose answers it; call Choose first.
        wxTEST_DIALOG(f->GetEventHandler()->ProcessEvent(click), answer, ExpectDialog<wxMessageDialog>(Record()));
        Pump(50);
    }
    // Runs the command line tool and waits for it, so its output file can be read on return. The
    // arguments are joined by spaces without quotes, so none may contain a space.
    std::string Cli(const std::vector<wxString>& args)
    {
        wxString command = KESTROME_CLI_PATH;
        for (const wxString& a : args)
            command += " " + a;
        wxArrayString out, err;
        EXPECT_EQ(wxExecute(command, out, err, wxEXEC_SYNC), 0) << command << (err.empty() ? "" : err[0].utf8_str().data());
        return {};
    }
};
}

TEST_F(TerrainExportTest, ContoursOfTheTileAreTheCommandLinesBytes)
{
    f->m_hgtFileText->SetValue(dir.File("tiles/N45E006.hgt"));
    f->SelectMode(true);
    Choose(dir.File("cone.geojson"));
    ExportContours("250", "0", "2");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].StartsWith("Contour lines written:\n" + dir.File("cone.geojson") + "\n\n")) << messages[0];
    EXPECT_TRUE(messages[0].Contains("closed), every 250 m")) << messages[0];
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].wildcard.Contains("*.osm.pbf"));
    EXPECT_EQ(seen[0].defaultName, "N45E006-contours.geojson");
    // No base is given here, so equal bytes also need the tool's default base to match the 0 typed
    // in the dialog.
    Cli({"contour", "-q", dir.File("tiles/N45E006.hgt"), dir.File("cli.geojson"), "--interval=250", "--index=2"});
    EXPECT_EQ(ReadFileBytes(dir.File("cone.geojson")), ReadFileBytes(dir.File("cli.geojson")));
    // 1250 m is the fifth step of 250 from base 0; with every second line an index line, the fifth
    // is not one.
    EXPECT_NE(ReadFileBytes(dir.File("cone.geojson")).find("\"elevation\":1250,\"index\":false"), std::string::npos);
}

TEST_F(TerrainExportTest, ReliefOfTheGridsBoxIsTheCommandLinesBytes)
{
    TypeGrid(f, "45.8", "6.2", "45.3", "6.7", "0.001");
    for (const bool native : {true, false})
    {
        f->m_nativeCheck->SetValue(native);
        // SetValue on a wxCheckBox sends no event, so the click's event is sent by hand, with the
        // new state in its int.
        wxCommandEvent check(wxEVT_CHECKBOX, f->m_nativeCheck->GetId());
        check.SetInt(native);
        f->m_nativeCheck->GetEventHandler()->ProcessEvent(check);
        // Each pass has a new output name, so no question about overwriting joins the expected
        // dialogs.
        const wxString output = dir.File(native ? "native.tif" : "stepped.tif");
        Choose(output);
        wxCommandEvent click(wxEVT_MENU, Menu("Export Relief..."));
        wxTEST_DIALOG(f->GetEventHandler()->ProcessEvent(click), ExpectDialog<ReliefDialog>([](ReliefDialog& d) {
                          d.m_product->SetSelection(1);   // slope
                          wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
                          d.GetEventHandler()->ProcessEvent(ok);
                          return d.Accepted() ? wxID_OK : wxID_CANCEL;
                      }),
                      ExpectDialog<wxMessageDialog>(Record()));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].StartsWith("Slope written:\n" + output)) << messages[0];
        messages.clear();
        std::vector<wxString> args = {"relief", "-q", dir.File("tiles"), dir.File("cli.tif"), "--product=slope",
                                      "--top=45.8", "--left=6.2", "--bottom=45.3", "--right=6.7"};
        // The tile's samples are 1/1200 of a degree apart, so a step of 0.001 is a different grid:
        // half a degree is 500 steps instead of 600. Only the stepped pass may name it.
        if (!native)
            args.push_back("--resolution=0.001");
        Cli(args);
        EXPECT_EQ(ReadFileBytes(output), ReadFileBytes(dir.File("cli.tif"))) << (native ? "native" : "0.001");
        // Two empty files would also compare equal.
        EXPECT_GT(ReadFileBytes(output).size(), 1000u);
    }
}

TEST_F(TerrainExportTest, BadLevelsKeepTheDialogAndAWrongEndingIsRefused)
{
    f->m_hgtFileText->SetValue(dir.File("tiles/N45E006.hgt"));
    f->SelectMode(true);
    // A bad interval is said, and the dialog stays until Cancel.
    Choose(dir.File("never.geojson"));
    bool stayed = false;
    wxCommandEvent click(wxEVT_MENU, Menu("Export Contours..."));
    wxTEST_DIALOG(f->GetEventHandler()->ProcessEvent(click), ExpectDialog<ContourDialog>([&](ContourDialog& d) {
                      d.m_interval->SetValue("-5");
                      wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
                      d.GetEventHandler()->ProcessEvent(ok);
                      // Read inside the callback, right after OK; the Cancel returned below is
                      // what ends the dialog.
                      stayed = !d.Accepted();
                      return wxID_CANCEL;
                  }),
                  ExpectDialog<wxMessageDialog>(Record()));
    Pump(50);
    EXPECT_TRUE(stayed);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "The interval must be a number from 0.001 to 10000.");
    messages.clear();
    // Choose had a valid path ready, so a request for the output would have been recorded here.
    EXPECT_TRUE(seen.empty()) << "the output was asked for after a bad interval";
    EXPECT_FALSE(wxFileName::FileExists(dir.File("never.geojson")));
    // An ending that is no format of contours.
    Choose(dir.File("lines.csv"));
    wxCommandEvent again(wxEVT_MENU, Menu("Export Contours..."));
    // The dialog's own starting values are accepted this time, so the refusal comes from the
    // chosen file's ending.
    wxTEST_DIALOG(f->GetEventHandler()->ProcessEvent(again), ExpectDialog<ContourDialog>([](ContourDialog& d) {
                      wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
                      d.GetEventHandler()->ProcessEvent(ok);
                      return d.Accepted() ? wxID_OK : wxID_CANCEL;
                  }),
                  ExpectDialog<wxMessageDialog>(Record()));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].Contains("lines.csv is none of them")) << messages[0];
    EXPECT_FALSE(wxFileName::FileExists(dir.File("lines.csv")));
}

TEST_F(TerrainExportTest, CancelInTheProgressDialogKeepsTheOldFile)
{
    f->m_hgtFileText->SetValue(dir.File("tiles/N45E006.hgt"));
    f->SelectMode(true);
    ASSERT_TRUE(WriteFileBytes(dir.File("old.geojson"), "the old lines"));
    Choose(dir.File("old.geojson"));
    // The pause at each step keeps the export running long enough for the progress dialog to
    // appear and be cancelled.
    BeforeStep([](int) { std::this_thread::sleep_for(std::chrono::milliseconds(5)); });
    bool clicked = false;
    {
        CancelProgress cancel;
        wxCommandEvent click(wxEVT_MENU, Menu("Export Contours..."));
        // An interval of 10 m gives 189 levels between 100 and 2000 m, against 7 at 250 m, so
        // there is more work to interrupt. The last expectation is optional because a cancelled
        // export reports no success; if a box does come, it is recorded and fails the check on
        // messages below.
        wxTEST_DIALOG(f->GetEventHandler()->ProcessEvent(click), ExpectDialog<ContourDialog>([](ContourDialog& d) {
                          d.m_interval->SetValue("10");
                          wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
                          d.GetEventHandler()->ProcessEvent(ok);
                          return d.Accepted() ? wxID_OK : wxID_CANCEL;
                      }),
                      // The chooser's question about the file there: OVERWRITE.
                      wxExpectModal<wxMessageDialog>(wxID_YES),
                      ExpectDialog<wxMessageDialog>(Record()).Optional());
        // Read before the block ends, since cancel is destroyed there.
        clicked = cancel.Clicked();
    }
    // Removed before the ASSERT below, which leaves the test at once when it fails and would skip
    // this.
    BeforeStep(nullptr);
    ASSERT_TRUE(clicked) << "the progress dialog's Cancel button never showed";
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(ReadFileBytes(dir.File("old.geojson")), "the old lines");
    const auto errors = log.At(wxLOG_Error);
    // Cancelling is reported through the log, as exactly one error, and not in a message box.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, "Cancelled by User");
}
