// Grid export, the missing-tile question and EXECUTE, on a main window of
// the test's own.
#include <gtest/gtest.h>

#include <cmath>

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/uiaction.h>
#include <wx/utils.h>
#include <wx/timer.h>
#include <wx/eventfilter.h>

#include "GuiSupport.h"
#include "TestSupport.h"

namespace
{
const char kHeadingCell[] = "\"Latitude\xE2\x86\x93,Longitude\xE2\x86\x92\",";

/// An exported file taken apart: the lines between the mark and the two empty lines, and the trailer.
struct Exported
{
    std::vector<std::string> data;      // heading line (CSV) or header lines (map array), then the rows
    std::vector<std::string> trailer;
};

Exported Read(const wxString& path)
{
    const std::string text = ReadFileBytes(path);
    EXPECT_EQ(text.compare(0, 3, "\xEF\xBB\xBF"), 0);
    const std::size_t gap = text.find("\n\n\n");
    Exported e;
    if (gap == std::string::npos)
    {
        ADD_FAILURE() << "no two empty lines in " << path.utf8_str().data();
        return e;
    }
    e.data = SplitLines(text.substr(3, gap - 3));
    e.trailer = SplitLines(text.substr(gap + 3));
    if (!e.trailer.empty() && e.trailer.back().empty())
        e.trailer.pop_back();
    return e;
}

class GridTest : public ::testing::Test
{
protected:
    TempDir dir;
    RecordingLog log;
    MainFrame* f = nullptr;

    void SetUp() override
    {
        f = new MainFrame;
        f->Show();
        PumpUntil([&] { return f->IsShownOnScreen(); });
        ASSERT_TRUE(wxFileName::Mkdir(dir.File("tiles")));
        f->m_hgtFolder = dir.File("tiles");
        f->m_outputFile = dir.File("grid.csv");
        f->TransferDataToWindow();
    }
    void TearDown() override
    {
        f->Destroy();
        Pump(20);
    }
    void Tile(const wxString& name, const std::function<int(int, int)>& value)
    {
        ASSERT_TRUE(WriteTile(dir.File("tiles/" + name + ".hgt"), 1201, value));
    }
    void Grid(double top, double bottom, double left, double right, double resolution)
    {
        f->m_topLatitude = top;
        f->m_bottomLatitude = bottom;
        f->m_leftLongitude = left;
        f->m_rightLongitude = right;
        f->m_gridResolution = resolution;
        // The boxes must agree: the progress dialog lets UI updates copy
        // them into the settings while an export runs.
        f->TransferDataToWindow();
    }
};
}

TEST_F(GridTest, RowsAndColumnsOfTheGrid)
{
    Tile("N45E006", [](int, int) { return 100; });
    struct Case { double top, bottom, left, right, res; std::vector<std::string> rows, columns; };
    const Case cases[] = {
        {46, 45, 6, 7, 0.5, {"46", "45.5", "45"}, {"6", "6.5", "7"}},
        {46, 45, 6, 7, 0.4, {"46", "45.6", "45.2", "44.8"}, {"6", "6.4", "6.8", "7.2"}},
        {46, 45, 6, 7, 0.3, {"46", "45.7", "45.4", "45.1"}, {"6", "6.3", "6.6", "6.9"}},
        {-85, -95, 6, 7, 5, {"-85", "-90", "-90"}, {"6"}},
        {46, 45.5, 6, 7, 1, {"46", "45"}, {"6", "7"}},   // 0.5 rounds up: two rows
    };
    for (const auto& c : cases)
    {
        Grid(c.top, c.bottom, c.left, c.right, c.res);
        EXPECT_TRUE(f->SaveCSVFile());
        const Exported e = Read(f->m_outputFile);
        ASSERT_EQ(e.data.size(), 1 + c.rows.size()) << c.res;
        ASSERT_EQ(e.data[0].compare(0, sizeof kHeadingCell - 1, kHeadingCell), 0);
        auto heading = Cells(e.data[0].substr(sizeof kHeadingCell - 1));
        heading.pop_back();   // the empty cell after the last comma
        EXPECT_EQ(heading, c.columns) << c.res;
        for (std::size_t i = 0; i < c.rows.size(); ++i)
        {
            const auto cells = Cells(e.data[1 + i]);
            ASSERT_EQ(cells.size(), 1 + c.columns.size() + 1);
            EXPECT_EQ(cells[0], c.rows[i]) << c.res;
            EXPECT_EQ(cells.back(), "");
        }
        EXPECT_EQ(e.trailer, (std::vector<std::string>{"\"grid.csv\"", "\"Digital Elevation Model:\",\"SRTM .hgt DEM File\"",
                                                        "\"Generator:\",\"Kestrome v1.4\""}));
        EXPECT_TRUE(f->m_hgtList.m_tiles.empty());   // emptied when the export ends
    }
    EXPECT_TRUE(log.At(wxLOG_Error).empty());
}

TEST_F(GridTest, HeightsVoidsAndMissingTilesInBothFormats)
{
    // N45E006 holds 100 everywhere but a void at its centre; N45E007 is missing.
    Tile("N45E006", [](int i, int j) { return (i == 600 && j == 600) ? -32768 : 100 + j / 600; });
    Grid(45.5, 45, 6.5, 7.5, 0.5);
    EXPECT_TRUE(f->SaveCSVFile());
    Exported csv = Read(f->m_outputFile);
    ASSERT_EQ(csv.data.size(), 3u);
    EXPECT_EQ(csv.data[1], "45.5,-999,0,0,");   // void, then a point on the next tile's edge, then missing
    EXPECT_EQ(csv.data[2], "45,101,0,0,");

    f->m_outputFile = dir.File("grid.warray");
    f->TransferDataToWindow();
    EXPECT_TRUE(f->SaveMapArray());
    const Exported map = Read(f->m_outputFile);
    ASSERT_EQ(map.data.size(), 5u);
    EXPECT_EQ(map.data[0], "45.5,6.5");
    EXPECT_EQ(map.data[1], "45,7.5");
    EXPECT_EQ(map.data[2], "0.5,0.5");
    EXPECT_EQ(map.data[3], "-999.000,0.000,0.000");
    EXPECT_EQ(map.data[4], "101.000,0.000,0.000");
    EXPECT_EQ(map.trailer, (std::vector<std::string>{"\"grid.warray\"", "\"Digital Elevation Model:\",\"SRTM .hgt DEM Files\"",
                                                     "\"Generator:\",\"Kestrome v1.4\""}));
    EXPECT_TRUE(log.At(wxLOG_Error).empty());
}

TEST_F(GridTest, ARectangleInAbsentTilesIsSeaLevel)
{
    Grid(-33, -34, 150, 151, 0.25);
    EXPECT_TRUE(f->SaveCSVFile());
    const Exported e = Read(f->m_outputFile);
    ASSERT_EQ(e.data.size(), 6u);
    EXPECT_EQ(e.data[1], "-33,0,0,0,0,0,");
    EXPECT_EQ(e.data[5], "-34,0,0,0,0,0,");
    EXPECT_TRUE(log.records.empty());
}

TEST_F(GridTest, AFolderThatDoesNotExistGivesNoRows)
{
    f->m_hgtFolder = dir.File("absent");
    Grid(46, 45, 6, 7, 0.5);
    EXPECT_FALSE(f->SaveCSVFile());
    Exported e = Read(f->m_outputFile);
    EXPECT_EQ(e.data.size(), 1u);   // the heading line only
    EXPECT_EQ(e.trailer.size(), 3u);

    f->m_outputFile = dir.File("grid.warray");
    f->TransferDataToWindow();
    EXPECT_FALSE(f->SaveMapArray());
    e = Read(f->m_outputFile);
    EXPECT_EQ(e.data.size(), 3u);   // the corner and cell-size lines only
    EXPECT_EQ(e.trailer.size(), 3u);
    EXPECT_TRUE(log.records.empty());   // nothing from the export itself
}

namespace
{
/// Counts the progress dialogs created while it exists.
class ProgressDialogCounter : public wxEventFilter
{
public:
    int created = 0;
    ProgressDialogCounter() { wxEvtHandler::AddFilter(this); }
    ~ProgressDialogCounter() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override
    {
        if (event.GetEventType() == wxEVT_CREATE && dynamic_cast<wxGenericProgressDialog*>(event.GetEventObject()))
            ++created;
        return Event_Skip;
    }
};
}

TEST_F(GridTest, AFailedOpenIsReportedAndStillEmptiesTheCache)
{
    ProgressDialogCounter dialogs;
    Tile("N45E006", [](int, int) { return 1; });
    f->m_hgtList.m_folder = dir.File("tiles");
    EXPECT_EQ(f->m_hgtList.GetAltitude(45.5, 6.5), 1);
    ASSERT_FALSE(f->m_hgtList.m_tiles.empty());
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

TEST_F(GridTest, AFullDiskIsAWriteError)
{
    // A large grid fails while its rows are written; a small one only when
    // its last bytes reach the disk, and that is no success either.
    for (double resolution : {0.001, 0.5})
    {
        log.Clear();
        f->m_outputFile = "/dev/full";
        Grid(46, 45, 6, 7, resolution);
        EXPECT_FALSE(f->SaveMapArray()) << resolution;
        bool reported = false;
        for (const auto& e : log.At(wxLOG_Error))
            reported |= e.text == "Error Writing to File:\n/dev/full" && e.function == "kvFileCommon::FileWriteErrorMessage";
        EXPECT_TRUE(reported) << resolution;
    }
}

TEST_F(GridTest, ARealClickOnCancelStopsAfterCompleteRows)
{
    // 40 rows of 4001 samples: long enough per row to click while it runs.
    Tile("N45E006", [](int, int) { return 7; });
    f->m_outputFile = dir.File("cancelled.csv");
    Grid(46, 46 - 39.0 / 4000, 6, 7, 1.0 / 4000);

    bool clicked = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        auto* progress = FindShown<wxGenericProgressDialog>();
        if (!progress || clicked)
            return;
        wxWindow* cancel = progress->FindWindow(wxID_CANCEL);
        if (!cancel || !cancel->IsShownOnScreen())
            return;
        clicked = true;
        const wxRect r = cancel->GetScreenRect();
        wxUIActionSimulator sim;
        sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
        sim.MouseClick();
    });
    timer.Start(200);
    const bool result = f->SaveCSVFile();
    timer.Stop();
    ASSERT_TRUE(clicked) << "the progress dialog's Cancel button never showed";

    EXPECT_FALSE(result);
    const Exported e = Read(f->m_outputFile);
    const std::size_t rows = e.data.size() - 1;
    EXPECT_GE(rows, 1u);
    EXPECT_LT(rows, 40u);
    for (std::size_t i = 1; i < e.data.size(); ++i)
        ASSERT_EQ(Cells(e.data[i]).size(), 1 + 4001 + 1u) << "row " << i << " is not complete";
    EXPECT_EQ(e.trailer.size(), 3u);
    const auto errors = log.At(wxLOG_Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, "Cancelled by User");
    EXPECT_EQ(errors[0].function, "MainFrame::SaveCSVFile");
    EXPECT_TRUE(f->m_hgtList.m_tiles.empty());
}

TEST_F(GridTest, MissingTileQuestion)
{
    Grid(1, -1, -1, 1, 0.5);
    wxString message, caption, okLabel;
    long style = 0;
    int result = 0;
    wxTEST_DIALOG(result = f->CheckMissingTiles(),
                  ExpectDialog<wxMessageDialog>([&](wxMessageDialog& d) {
                      message = d.GetMessage();
                      caption = d.GetCaption();
                      okLabel = d.GetOKLabel();
                      style = d.GetMessageDialogStyle();
                      return wxID_OK;
                  }));
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(message, "Missing HGT files:\n\nN00E000.hgt, N00E001.hgt, N00W001.hgt, N01E000.hgt, N01E001.hgt, "
                       "N01W001.hgt, S01E000.hgt, S01E001.hgt, S01W001.hgt\n\n"
                       " Click Proceed, if missing files are all sea level tiles.\n"
                       " Click Cancel to stop and locate the missing files.");
    EXPECT_EQ(caption, "Please confirm");
    EXPECT_TRUE(okLabel == "&Proceed" || okLabel == "_Proceed") << okLabel;   // GTK spells the mnemonic with "_"
    EXPECT_EQ(style & (wxOK | wxCANCEL | wxICON_WARNING), wxOK | wxCANCEL | wxICON_WARNING);
    EXPECT_EQ(f->m_hgtList.m_folder, f->m_hgtFolder);

    wxTEST_DIALOG(result = f->CheckMissingTiles(), wxExpectModal<wxMessageDialog>(wxID_CANCEL));
    EXPECT_EQ(result, wxID_CANCEL);

    // One missing tile: its name alone on the line.
    Tile("N45E006", [](int, int) { return 1; });
    Grid(46.5, 45.5, 6.5, 6.9, 0.1);
    wxTEST_DIALOG(result = f->CheckMissingTiles(), ExpectDialog<wxMessageDialog>([&](wxMessageDialog& d) {
                      message = d.GetMessage();
                      return wxID_CANCEL;
                  }));
    EXPECT_TRUE(message.StartsWith("Missing HGT files:\n\nN46E006.hgt\n\n Click Proceed"));

    // Nothing missing, or no rectangle: no question at all.
    bool asked = false;
    for (double top : {45.9, 45.5})
    {
        Grid(top, 45.5, 6.5, 6.9, 0.1);
        wxTEST_DIALOG(result = f->CheckMissingTiles(),
                      ExpectDialog<wxDialog>([&](wxDialog&) { asked = true; return wxID_OK; }).Optional());
        EXPECT_EQ(result, wxID_OK);
    }
    EXPECT_FALSE(asked);
}
