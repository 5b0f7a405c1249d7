// Grid export, the missing-tile question and EXECUTE, on a main window of
// the test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/uiaction.h>
#include <wx/utils.h>
#include <wx/timer.h>
#include <wx/eventfilter.h>

#include "GuiSupport.h"
#include "files/kvwxFileCommon.h"
#include "TestSupport.h"

namespace
{
// Checks how a main window exports a grid of altitudes: the rows written, the progress dialog
// shown meanwhile, cancelling, the question about missing tiles, and agreement with the command
// line's output. A test writes synthetic tiles, puts the rectangle and resolution into the frame's
// fields and boxes, then calls a save method or CheckMissingTiles directly. Hooks set with
// BeforeStep and OnProgressUpdate run inside the export, so they can slow it, observe it or click
// during it. The exported file, the recorded errors and the frame's tile cache show the outcome.
class GridTest : public ShownFrameTest
{
protected:
    RecordingLog log;

    void SetUp() override
    {
        // The base SetUp has to come first, since it creates f. A fatal failure in the lines below
        // makes gtest skip the test body, while TearDown still runs.
        ShownFrameTest::SetUp();
        ASSERT_TRUE(wxFileName::Mkdir(dir.File("tiles")));
        f->m_hgtFolder = dir.File("tiles");
        f->m_outputFile = dir.File("grid.csv");
        f->TransferDataToWindow();
    }
    void Tile(const wxString& name, const std::function<int(int, int)>& value)
    {
        ASSERT_TRUE(WriteTile(dir.File("tiles/" + name + ".hgt"), 1201, value));
    }
    // Sets the fields, then copies them to the boxes. The two must agree, because the idle-time
    // update copies the boxes back into the fields and would bring old values back. The one
    // transfer also carries a field set just before the call, such as m_outputFile.
    void Grid(double top, double bottom, double left, double right, double resolution)
    {
        f->m_topLatitude = top;
        f->m_bottomLatitude = bottom;
        f->m_leftLongitude = left;
        f->m_rightLongitude = right;
        f->m_gridResolution = resolution;
        f->TransferDataToWindow();
    }
};

/// Counts the progress dialogs created while it exists.
class ProgressDialogCounter : public wxEventFilter
{
public:
    int created = 0;
    // The filter is registered by address for the whole application, so the destructor must take
    // it out before the object goes.
    ProgressDialogCounter() { wxEvtHandler::AddFilter(this); }
    ~ProgressDialogCounter() override { wxEvtHandler::RemoveFilter(this); }
    // Sees events ahead of their handlers. Other windows send wxEVT_CREATE too, so the cast on the
    // event's object picks out the progress dialogs.
    int FilterEvent(wxEvent& event) override
    {
        if (event.GetEventType() == wxEVT_CREATE && dynamic_cast<wxGenericProgressDialog*>(event.GetEventObject()))
            ++created;
        // Event_Skip lets the event go on to its normal handling; another result would end it
        // here.
        return Event_Skip;
    }
};

using Clock = std::chrono::steady_clock;
}

TEST_F(GridTest, AFailedOpenIsReportedAndStillEmptiesTheCache)
{
    ProgressDialogCounter dialogs;
    Tile("N45E006", [](int, int) { return 1; });
    f->m_hgtList.m_folder = dir.File("tiles");
    // Reading one altitude loads the tile, so that the cache has something to lose when the export
    // fails.
    EXPECT_EQ(f->m_hgtList.GetAltitude(45.5, 6.5), 1);
    ASSERT_FALSE(f->m_hgtList.m_tiles.empty());
    // The folder in this path is never created, which is what makes the open fail. Grid then
    // carries the path to its box.
    f->m_outputFile = dir.File("no folder/grid.csv");
    Grid(46, 45, 6, 7, 0.5);
    EXPECT_FALSE(f->SaveCSVFile());
    EXPECT_TRUE(f->m_hgtList.m_tiles.empty());
    EXPECT_EQ(dialogs.created, 0);
    const auto errors = log.At(wxLOG_Error);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back().text, "Error - Failed to open file:\n" + f->m_outputFile);
    EXPECT_EQ(errors.back().function, "kvFileCommon::OpenFailedMessage");

    f->m_outputFile = dir.File("grid.csv");
    f->TransferDataToWindow();
    EXPECT_TRUE(f->SaveCSVFile());
    EXPECT_EQ(dialogs.created, 1);   // the counter does see the dialog when there is one
}

TEST_F(GridTest, ARealClickOnCancelStopsAfterCompleteRows)
{
    // 40 rows of 4001 samples, made slow enough to click while they run.
    Tile("N45E006", [](int, int) { return 7; });
    f->m_outputFile = dir.File("cancelled.csv");
    // Latitudes run from 46 down by 39 steps of 1/4000, which gives 40 rows; longitudes 6 to 7
    // make 4000 steps, so 4001 samples.
    Grid(46, 46 - 39.0 / 4000, 6, 7, 1.0 / 4000);
    BeforeStep([](int) { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });

    bool result = false, clicked = false;
    {
        // The inner scope ends the timer that clicks before the results are checked, so clicked
        // has to be read while the object lives.
        CancelProgress cancel;
        result = f->SaveCSVFile();
        clicked = cancel.Clicked();
    }
    ASSERT_TRUE(clicked) << "the progress dialog's Cancel button never showed";

    EXPECT_FALSE(result);
    const Exported e = ReadExport(f->m_outputFile);
    // The first data line is the header, so it is not counted as a row and the loop below starts
    // at 1.
    const std::size_t rows = e.data.size() - 1;
    EXPECT_GE(rows, 1u);
    EXPECT_LT(rows, 40u);
    // A full row has two cells more than its samples, the first being the latitude. A row cut
    // short by Cancel would have fewer.
    for (std::size_t i = 1; i < e.data.size(); ++i)
        ASSERT_EQ(Cells(e.data[i]).size(), 1 + 4001 + 1u) << "row " << i << " is not complete";
    // The three trailer lines are expected even in a cancelled file.
    EXPECT_EQ(e.trailer.size(), 3u);
    const auto errors = log.At(wxLOG_Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, "Cancelled by User");
    EXPECT_EQ(errors[0].function, "MainFrame::SaveCSVFile");
    EXPECT_TRUE(f->m_hgtList.m_tiles.empty());
}

TEST_F(GridTest, MissingTileQuestion)
{
    // The rectangle meets four one-degree tiles, named by their south-western corners: rows N00
    // and S01, columns W001 and E000. No tile has been written yet, so all four are missing.
    Grid(1, -1, -1, 1, 0.5);
    wxString message, caption, okLabel;
    long style = 0;
    int result = 0;
    // wxTEST_DIALOG answers the dialogs in the order listed and fails if an expected one does not
    // appear. The lambda's return value becomes the result of ShowModal.
    wxTEST_DIALOG(result = f->CheckMissingTiles(),
                  ExpectDialog<wxMessageDialog>([&](wxMessageDialog& d) {
                      message = d.GetMessage();
                      caption = d.GetCaption();
                      okLabel = d.GetOKLabel();
                      style = d.GetMessageDialogStyle();
                      return wxID_OK;
                  }));
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(message, "Missing HGT files:\n\nN00E000.hgt, N00W001.hgt, S01E000.hgt, S01W001.hgt\n\n"
                       " Click Proceed, if missing files are all sea level tiles.\n"
                       " Click Cancel to stop and locate the missing files.");
    EXPECT_EQ(caption, "Please confirm");
    EXPECT_TRUE(okLabel == "&Proceed" || okLabel == "_Proceed") << okLabel;   // GTK spells the mnemonic with "_"
    EXPECT_EQ(style & (wxOK | wxCANCEL | wxICON_WARNING), wxOK | wxCANCEL | wxICON_WARNING);
    EXPECT_EQ(f->m_hgtList.m_folder, f->m_hgtFolder);

    // Cancel, then no to the download offered: the tiles that Copernicus
    // tiles would need by their edge rule (a tile holds its northern and
    // western edges: rows at 1, 0 and -1 and columns at -1, 0 and 1 each
    // fall in tiles of their own), from the source chosen last.
    wxString offer;
    wxTEST_DIALOG(result = f->CheckMissingTiles(), wxExpectModal<wxMessageDialog>(wxID_CANCEL),
                  ExpectDialog<wxMessageDialog>([&](wxMessageDialog& d) {
                      offer = d.GetMessage();
                      return wxID_NO;
                  }));
    EXPECT_EQ(result, wxID_CANCEL);
    // Three rows by three columns make 9 tiles, counted at 25 MB each. The terrain tiles below
    // need only the 4 named in the question, at 13 MB each, 52 MB.
    EXPECT_EQ(offer, "Download the 9 missing tiles from Copernicus GLO-30 (about 225.0 MB)?");
    f->m_fetchSource = FetchSource::TerrainTiles;
    wxTEST_DIALOG(result = f->CheckMissingTiles(), wxExpectModal<wxMessageDialog>(wxID_CANCEL),
                  ExpectDialog<wxMessageDialog>([&](wxMessageDialog& d) {
                      offer = d.GetMessage();
                      return wxID_NO;
                  }));
    EXPECT_EQ(offer, "Download the 4 missing tiles from the terrain tiles (about 52.0 MB)?");
    f->m_fetchSource = FetchSource::Copernicus30;

    // One missing tile: its name alone on the line.
    Tile("N45E006", [](int, int) { return 1; });
    // Latitudes 45.5 to 46.5 touch rows N45 and N46, while longitudes 6.5 to 6.9 stay in E006.
    // N45E006 was just written, so N46E006 alone is missing.
    Grid(46.5, 45.5, 6.5, 6.9, 0.1);
    wxTEST_DIALOG(result = f->CheckMissingTiles(), ExpectDialog<wxMessageDialog>([&](wxMessageDialog& d) {
                      message = d.GetMessage();
                      return wxID_CANCEL;
                  }),
                  wxExpectModal<wxMessageDialog>(wxID_NO));
    EXPECT_TRUE(message.StartsWith("Missing HGT files:\n\nN46E006.hgt\n\n Click Proceed"));

    // Nothing missing, or no rectangle: no question at all.
    bool asked = false;
    // With 45.9 the grid lies inside the tile that exists; with 45.5 the top equals the bottom and
    // there is no rectangle.
    for (double top : {45.9, 45.5})
    {
        Grid(top, 45.5, 6.5, 6.9, 0.1);
        wxTEST_DIALOG(result = f->CheckMissingTiles(),
                      ExpectDialog<wxDialog>([&](wxDialog&) { asked = true; return wxID_OK; }).Optional());
        EXPECT_EQ(result, wxID_OK);
    }
    EXPECT_FALSE(asked);
}

TEST_F(GridTest, SlowRowsShowEveryRowsProgress)
{
    Tile("N45E006", [](int, int) { return 1; });
    Grid(45.9, 45.0, 6, 6.5, 0.1);
    std::vector<int> shown;
    // 45 ms a row is longer than the 40 ms the dialog waits between updates, so no row's update is
    // held back.
    BeforeStep([](int) { std::this_thread::sleep_for(std::chrono::milliseconds(45)); });
    OnProgressUpdate([&](int percent) { shown.push_back(percent); });
    EXPECT_TRUE(f->SaveCSVFile());
    // Ten rows, 45.9 down to 45.0. The percentage counts rows already done, so the last row starts
    // at 90 and 100 is not shown.
    EXPECT_EQ(shown, (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90}));
}

TEST_F(GridTest, FastRowsUpdateTheDialogNoMoreThanEvery40Milliseconds)
{
    Tile("N45E006", [](int, int) { return 1; });
    Grid(46, 45, 6, 7, 0.0005);   // 2001 rows of 2001 points
    std::vector<int> shown;
    std::vector<Clock::time_point> when;
    int rows = 0;
    BeforeStep([&](int) { ++rows; });
    OnProgressUpdate([&](int percent) {
        shown.push_back(percent);
        when.push_back(Clock::now());
    });
    EXPECT_TRUE(f->SaveMapArray());
    EXPECT_EQ(rows, 2001);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0], 0);   // the first row is always shown
    // At 40 ms apart, 500 updates would take about 20 seconds; one update per row would give 2001.
    EXPECT_LT(shown.size(), 2001u / 4);
    for (std::size_t k = 1; k < when.size(); ++k)
    {
        // Taken inside the hook, a few microseconds after the writer took
        // the time it decided by: a millisecond's allowance for that.
        EXPECT_GE(when[k] - when[k - 1], std::chrono::milliseconds(39)) << "update " << k;
        EXPECT_GE(shown[k], shown[k - 1]);
        EXPECT_LT(shown[k], 100);
    }
}

TEST_F(GridTest, TheFormChangedDuringAnExportDoesNotReachIt)
{
    Tile("N45E006", [](int, int) { return 3; });
    Grid(45.9, 45.0, 6, 6.5, 0.1);
    f->m_outputFile = dir.File("first.csv");
    f->TransferDataToWindow();
    // While the rows run, the boxes change and the idle-time update copies
    // them into the settings, as it would for a user typing.
    BeforeStep([&](int percent) {
        // 30 percent is the start of the fourth of ten rows, so the change comes when part of the
        // file is already produced.
        if (percent != 30)
            return;
        f->m_topLatitudeText->SetValue("10");
        f->m_gridResolutionText->SetValue("2");
        f->m_outputFileText->SetValue(dir.File("second.csv"));
        f->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    });
    EXPECT_TRUE(f->SaveCSVFile());
    EXPECT_EQ(f->m_topLatitude, 10);   // the settings did change ...
    const Exported e = ReadExport(dir.File("first.csv"));
    // The header and ten rows from 45.9 to 45.0 at 0.1. The new top of 10 or step of 2 would have
    // changed this count and the last latitude.
    ASSERT_EQ(e.data.size(), 11u);     // ... but not the export under way
    EXPECT_EQ(e.data[10].substr(0, 3), "45,");
    EXPECT_EQ(e.trailer[0], "\"first.csv\"");
    EXPECT_FALSE(wxFileName::FileExists(dir.File("second.csv")));
}

TEST_F(GridTest, CancelOnRowsOfAMillionPointsAnswersWithinARow)
{
    // Four rows of a million points: Cancel is clicked for real while the
    // second row starts, and the export ends at the next row.
    Tile("N45E006", [](int i, int j) { return (i + j) % 100; });
    // Three steps of 1e-6 down give four rows, and 6 to 6.999999 gives 1,000,000 points in each.
    Grid(45.5, 45.5 - 3e-6, 6, 6.999999, 1e-6);
    Clock::time_point clickedAt;
    bool clicked = false;
    BeforeStep([&](int percent) {
        auto* progress = FindShown<wxGenericProgressDialog>();
        // 25 percent means one of the four rows is done. Clicking from the hook fixes the moment,
        // where a timer would depend on when events are next served.
        if (percent != 25 || !progress)
            return;
        wxWindow* cancel = progress->FindWindow(wxID_CANCEL);
        const wxRect r = cancel->GetScreenRect();
        wxUIActionSimulator sim;
        sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
        sim.MouseClick();
        clickedAt = Clock::now();
        clicked = true;
    });
    const bool result = f->SaveCSVFile();
    // Until the click is confirmed by the assertion below, this duration has no meaning, as
    // clickedAt would still hold its initial value.
    const auto answered = Clock::now() - clickedAt;
    ASSERT_TRUE(clicked);
    EXPECT_FALSE(result);
    const Exported e = ReadExport(f->m_outputFile);
    // The header and at most three rows: a fourth would mean that Cancel was ignored.
    EXPECT_LT(e.data.size(), 1 + 4u);
    for (std::size_t i = 1; i < e.data.size(); ++i)
        ASSERT_EQ(Cells(e.data[i]).size(), 1 + 1000000 + 1u) << "row " << i << " is not complete";
    // The time is recorded and printed but not checked, so a slow machine does not fail the test.
    const double ms = std::chrono::duration<double, std::milli>(answered).count();
    RecordProperty("cancel_answered_ms", static_cast<int>(ms));
    std::printf("Cancel on rows of a million points answered in %.0f ms\n", ms);
}

TEST_F(GridTest, TheCommandLineWritesTheWindowsBytes)
{
    Tile("N45E006", [](int i, int j) { return (i * 3 + j * 5) % 2000; });
    ASSERT_TRUE(wxFileName::Mkdir(dir.File("window")));
    ASSERT_TRUE(wxFileName::Mkdir(dir.File("cli")));
    for (const char* name : {"grid.csv", "grid.warray"})
    {
        Grid(45.93, 44.91, 5.9, 6.77, 0.013);   // reaching into two missing tiles
        f->m_outputFile = dir.File(wxString("window/") + name);
        f->TransferDataToWindow();
        // The save methods are called without CheckMissingTiles, so the command line gets
        // --missing=proceed to go on without a question as well.
        EXPECT_TRUE(kvFileCommon::GetExtension(name) == "warray" ? f->SaveMapArray() : f->SaveCSVFile());
        wxArrayString out, err;
        const wxString command = wxString::Format(
            "%s grid --missing=proceed --top=45.93 --bottom=44.91 --left=5.9 --right=6.77 --resolution=0.013 %s %s",
            KESTROME_CLI_PATH, dir.File("tiles"), dir.File(wxString("cli/") + name));
        EXPECT_EQ(wxExecute(command, out, err, wxEXEC_SYNC), 0) << (err.empty() ? "" : err[0].utf8_str().data());
        const std::string window = ReadFileBytes(dir.File(wxString("window/") + name));
        // Keeps two empty or nearly empty files from passing as equal.
        EXPECT_GT(window.size(), 1000u);
        EXPECT_EQ(ReadFileBytes(dir.File(wxString("cli/") + name)), window) << name;
    }
}
