// The preview window on a real main window: opening it, the picture, the
// hover readout, zoom and drag, the boxes driving it, and its PNG.
#include <gtest/gtest.h>

#include <wx/statusbr.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include "GuiSupport.h"
#include "tiles/HGTList.h"
#include "relief/PngWriter.h"
#include "PreviewFrame.h"
#include "TestSupport.h"

namespace
{
class PreviewTest : public OneTileFrameTest
{
protected:
    RecordingLog log;
    void GridMode(const wxString& top, const wxString& left, const wxString& bottom, const wxString& right,
                  const wxString& resolution)
    {
        TypeGrid(f, top, left, bottom, right, resolution);
    }
    PreviewFrame* Open()
    {
        wxCommandEvent click(wxEVT_BUTTON, wxID_PREVIEW);
        f->m_previewButton->GetEventHandler()->ProcessEvent(click);
        EXPECT_TRUE(f->m_preview) << "no preview window";
        return f->m_preview;
    }
    bool Refined(PreviewFrame* p) { return PumpUntil([p] { return p->IsRefined(); }, 10000); }
};
}

TEST_F(PreviewTest, TheButtonOpensAResizableWindowThatDoesNotBlockTheMainOne)
{
    f->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_FALSE(f->m_previewButton->IsEnabled());   // single-file mode with no tile yet
    f->m_hgtFileText->SetValue(dir.File("tiles/N45E006.hgt"));
    f->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_TRUE(f->m_previewButton->IsEnabled());
    PreviewFrame* p = Open();
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->IsShown());
    EXPECT_TRUE(p->HasFlag(wxRESIZE_BORDER));
    EXPECT_TRUE(f->IsEnabled());   // the main window goes on working
    ASSERT_TRUE(Refined(p));
    EXPECT_GT(p->Picture().width, 100);
    Screenshot("preview-tile.png");

    // The File menu opens it too, and the same window comes forward.
    wxCommandEvent menu(wxEVT_MENU, wxID_PREVIEW);
    f->GetEventHandler()->ProcessEvent(menu);
    EXPECT_EQ(f->m_preview, p);
}

TEST_F(PreviewTest, TheHoverReadoutIsTheTileSetsLookup)
{
    ASSERT_TRUE(WriteTile(dir.File("tiles/N45E007.hgt"), 1201, [](int i, int j) { return 1000 + i - j; }));
    GridMode("45.8", "6.5", "45.2", "7.5", "0.05");
    PreviewFrame* p = Open();
    ASSERT_TRUE(p);
    ASSERT_TRUE(Refined(p));
    HGTList tiles;
    tiles.m_folder = dir.File("tiles");
    const wxPoint origin = p->PictureOrigin();
    for (const wxPoint at : {wxPoint(50, 60), wxPoint(300, 200), wxPoint(p->View().width - 20, 100)})
    {
        const double lat = p->View().Latitude(at.y + 0.5), lon = p->View().Longitude(at.x + 0.5);
        const wxString readout = p->ReadoutAt(origin.x + at.x, origin.y + at.y);
        const wxString expected = wxString::Format("%d m", tiles.GetAltitude(lat, lon));
        EXPECT_TRUE(readout.EndsWith(expected)) << readout.utf8_str().data() << " vs " << expected.utf8_str().data();
        EXPECT_TRUE(readout.StartsWith(wxString::Format("%.5f", std::fabs(lat)))) << readout.utf8_str().data();
    }
    EXPECT_EQ(p->ReadoutAt(-100, -100), "");   // off the picture
}

TEST_F(PreviewTest, ATileAddedWhileTheWindowIsOpenIsDrawnAndReadOutAfterTheNextPicture)
{
    GridMode("45.8", "6.5", "45.2", "7.5", "0.05");
    PreviewFrame* p = Open();
    ASSERT_TRUE(p);
    ASSERT_TRUE(Refined(p));
    // A point of the missing N45E007, well inside the picture.
    const double lat = 45.5, lon = 7.25;
    const auto readout = [&] {
        const ReliefView& v = p->View();
        const wxPoint at = p->PictureOrigin() + wxPoint(static_cast<int>(v.X(lon)), static_cast<int>(v.Y(lat)));
        return p->ReadoutAt(at.x, at.y);
    };
    EXPECT_TRUE(readout().EndsWith("missing tile")) << readout();
    ASSERT_TRUE(WriteTile(dir.File("tiles/N45E007.hgt"), 1201, [](int, int) { return 1234; }));
    EXPECT_TRUE(readout().EndsWith("missing tile")) << readout();   // the listing is the picture's
    // The next picture lists the folder again, for the drawing and the read-out alike.
    p->PanBy(1, 0);
    ASSERT_TRUE(Refined(p));
    EXPECT_TRUE(readout().EndsWith("1234 m")) << readout();
}

TEST_F(PreviewTest, TheOutlineFollowsTheBoxes)
{
    GridMode("45.8", "6.2", "45.2", "6.8", "0.1");
    PreviewFrame* p = Open();
    ASSERT_TRUE(p);
    ASSERT_TRUE(Refined(p));
    EXPECT_EQ(p->Request().grid.top, 45.8);
    auto outlined = [&](double lat, double lon) {
        const ReliefView& v = p->View();
        const std::uint8_t* c = p->Picture().At(static_cast<int>(std::lround(v.X(lon))), static_cast<int>(std::lround(v.Y(lat))));
        return ((std::uint32_t(c[0]) << 16) | (std::uint32_t(c[1]) << 8) | c[2]) == Relief::kOutlineColour;
    };
    EXPECT_TRUE(outlined(45.8, 6.5));
    // A user types a new top bound: at the next idle update the preview follows.
    f->m_topLatitudeText->SetValue("45.6");
    f->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_EQ(p->Request().grid.top, 45.6);
    ASSERT_TRUE(Refined(p));
    EXPECT_TRUE(outlined(45.6, 6.5));
    // A half-typed value moves nothing and opens no box.
    f->m_topLatitudeText->SetValue("");
    f->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_EQ(p->Request().grid.top, 45.6);
    EXPECT_TRUE(log.At(wxLOG_Error).empty());
}

TEST_F(PreviewTest, TheWheelZoomsAboutThePointerAndADragMovesTheView)
{
    GridMode("45.8", "6.2", "45.2", "6.8", "0.1");
    PreviewFrame* p = Open();
    ASSERT_TRUE(p);
    ASSERT_TRUE(Refined(p));
    const ReliefView before = p->View();
    const wxPoint origin = p->PictureOrigin();
    const int x = before.width / 4, y = before.height / 3;
    const double lat = before.Latitude(y), lon = before.Longitude(x);
    p->ZoomAt(origin.x + x, origin.y + y, 2.0);
    const ReliefView zoomed = p->View();
    EXPECT_NEAR(zoomed.north - zoomed.south, (before.north - before.south) / 2, 1e-9);
    EXPECT_NEAR(zoomed.Latitude(y), lat, 1e-9);    // the point under the pointer stays
    EXPECT_NEAR(zoomed.Longitude(x), lon, 1e-9);
    p->PanBy(40, -20);
    const ReliefView moved = p->View();
    EXPECT_NEAR(moved.west, zoomed.west - 40 * (zoomed.east - zoomed.west) / zoomed.width, 1e-9);
    EXPECT_NEAR(moved.north, zoomed.north - 20 * (zoomed.north - zoomed.south) / zoomed.height, 1e-9);
    EXPECT_FALSE(p->IsRefined());   // a new picture is on its way, the window did not wait for it
    ASSERT_TRUE(Refined(p));
}

TEST_F(PreviewTest, TheCommandLinesPictureIsTheWindowsPictureAtTheSameSize)
{
    for (bool tile : {true, false})
    {
        if (tile)
            f->m_hgtFileText->SetValue(dir.File("tiles/N45E006.hgt"));
        else
            GridMode("45.9", "6.3", "45.4", "6.9", "0.02");
        PreviewFrame* p = Open();
        ASSERT_TRUE(p);
        ASSERT_TRUE(Refined(p));
        const int width = p->View().width, height = p->View().height;
        const wxString window = dir.File(tile ? "window-tile.png" : "window-grid.png");
        ASSERT_TRUE(p->SavePicture(window));
        const wxString cli = dir.File(tile ? "cli-tile.png" : "cli-grid.png");
        const wxString command =
            tile ? wxString::Format("%s preview --width=%d --height=%d %s %s", KESTROME_CLI_PATH, width, height,
                                    dir.File("tiles/N45E006.hgt"), cli)
                 : wxString::Format("%s preview --width=%d --height=%d --top=45.9 --left=6.3 --bottom=45.4 "
                                    "--right=6.9 --resolution=0.02 %s %s",
                                    KESTROME_CLI_PATH, width, height, dir.File("tiles"), cli);
        wxArrayString out, err;
        EXPECT_EQ(wxExecute(command, out, err, wxEXEC_SYNC), 0) << (err.empty() ? "" : err[0].utf8_str().data());
        EXPECT_EQ(ReadFileBytes(cli), ReadFileBytes(window)) << (tile ? "tile" : "grid");
        RgbImage picture;
        ASSERT_TRUE(LoadPng(cli, picture));
        EXPECT_TRUE(picture.pixels == p->Picture().pixels);
        if (!tile)
            Screenshot("preview-grid.png");
        p->Destroy();
        Pump(50);
    }
}

TEST_F(PreviewTest, TheLegendKeepsItsSizeWhateverTheRectangle)
{
    // A wide rectangle and then a tall one: the picture's width changes,
    // and the legend and the scale bar stay the window's size.
    GridMode("45.8", "6.2", "45.6", "6.8", "0.1");
    PreviewFrame* p = Open();
    ASSERT_TRUE(p);
    ASSERT_TRUE(Refined(p));
    auto layout = [&] { return Relief::LayOut(p->View(), GridOverlay(p->Request(), p->View())); };
    const Relief::Layout wide = layout();
    const int wideWidth = p->View().width;
    EXPECT_EQ(wide.scale, p->TextScale());
    f->m_topLatitudeText->SetValue("46.9");
    f->m_bottomLatitudeText->SetValue("44.5");
    f->m_rightLongitudeText->SetValue("6.5");
    f->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    ASSERT_TRUE(Refined(p));
    const Relief::Layout tall = layout();
    EXPECT_EQ(p->View().width, wideWidth);   // the window's width, whatever the shape
    // All of the rectangle shows: more longitude around it instead.
    EXPECT_GE(p->View().north, 46.9);
    EXPECT_LE(p->View().south, 44.5);
    EXPECT_EQ(tall.scale, wide.scale);
    EXPECT_EQ(tall.legend.x1 - tall.legend.x0, wide.legend.x1 - wide.legend.x0);
    EXPECT_EQ(tall.legend.y1 - tall.legend.y0, wide.legend.y1 - wide.legend.y0);
    EXPECT_EQ(tall.scaleBar.y1 - tall.scaleBar.y0, wide.scaleBar.y1 - wide.scaleBar.y0);
}

TEST_F(PreviewTest, TheReadoutFollowsTheViewUnderAStillPointer)
{
    GridMode("45.8", "6.2", "45.2", "6.8", "0.1");
    PreviewFrame* p = Open();
    ASSERT_TRUE(p);
    ASSERT_TRUE(Refined(p));
    p->Raise();
    const wxPoint at = p->PictureOrigin() + wxPoint(p->View().width / 2, p->View().height / 2);
    wxUIActionSimulator().MouseMove(p->CanvasForTesting()->ClientToScreen(at));
    ASSERT_TRUE(PumpUntil([&] { return p->GetStatusBar()->GetStatusText().EndsWith(" m"); }, 3000))
        << p->GetStatusBar()->GetStatusText();
    const wxString before = p->GetStatusBar()->GetStatusText();
    // The view moves under the pointer, which does not move: the readout
    // is the new place's, not the old one's.
    p->PanBy(120, 0);
    const wxString after = p->GetStatusBar()->GetStatusText();
    EXPECT_NE(after, before);
    EXPECT_EQ(after, p->ReadoutAt(at.x, at.y));
}

TEST_F(PreviewTest, ATileThatDoesNotLoadIsReportedInTheWindow)
{
    ASSERT_TRUE(WriteFileBytes(dir.File("tiles/N46E006.hgt"), "not a tile"));
    f->m_hgtFileText->SetValue(dir.File("tiles/N46E006.hgt"));
    PreviewFrame* p = Open();
    ASSERT_TRUE(p);
    ASSERT_TRUE(PumpUntil([p] { return !p->Problem().empty(); }, 10000));
    EXPECT_EQ(p->Problem(), "Error: Unsupported HGT file size: " + dir.File("tiles/N46E006.hgt"));
    EXPECT_EQ(p->GetStatusBar()->GetStatusText(), p->Problem());
    EXPECT_EQ(p->Picture().width, 0);
    EXPECT_TRUE(log.At(wxLOG_Error).empty());   // in the window, not in a box
    Screenshot("preview-unreadable.png");
    // A tile that loads clears the report.
    f->m_hgtFileText->SetValue(dir.File("tiles/N45E006.hgt"));
    f->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    ASSERT_TRUE(Refined(p));
    EXPECT_TRUE(PumpUntil([p] { return p->Problem().empty(); }, 3000));
}

TEST_F(PreviewTest, EscapeClosesThePreviewAndNothingElse)
{
    // A real key press in the preview: the preview goes, the main window
    // and its form stay.
    f->m_hgtFileText->SetValue(dir.File("tiles/N45E006.hgt"));
    PreviewFrame* p = Open();
    ASSERT_TRUE(p);
    wxWeakRef<PreviewFrame> preview(p);
    wxWeakRef<MainFrame> frame(f);
    p->Raise();
    p->CanvasForTesting()->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() && wxGetTopLevelParent(wxWindow::FindFocus()) == p; }));
    wxUIActionSimulator().Char(WXK_ESCAPE);
    EXPECT_TRUE(PumpUntil([&] { return !preview; }, 3000)) << "the preview stayed";
    Pump(300);
    ASSERT_TRUE(frame) << "Escape in the preview closed the program";
    EXPECT_EQ(f->m_hgtFileText->GetValue(), dir.File("tiles/N45E006.hgt"));
}

TEST_F(PreviewTest, TheContoursToolDrawsLinesThatStayAsTheViewAndTheFormChangeAndTheCommandLineDrawsThemToo)
{
    f->m_hgtFileText->SetValue(dir.File("tiles/N45E006.hgt"));
    PreviewFrame* p = Open();
    ASSERT_TRUE(p);
    ASSERT_TRUE(Refined(p));
    const std::basic_string<std::uint8_t> plain = p->Picture().pixels;
    p->SetContours(true);
    ASSERT_TRUE(Refined(p));
    EXPECT_TRUE(p->ContoursShown());
    EXPECT_FALSE(p->Picture().pixels == plain) << "no lines drawn";
    Screenshot("preview-contours.png");
    // The same picture from the command line, at the same size.
    const wxString cli = dir.File("contours.png");
    const wxString command = wxString::Format("%s preview --contours --width=%d --height=%d %s %s", KESTROME_CLI_PATH,
                                              p->View().width, p->View().height, dir.File("tiles/N45E006.hgt"), cli);
    wxArrayString out, err;
    EXPECT_EQ(wxExecute(command, out, err, wxEXEC_SYNC), 0) << (err.empty() ? "" : err[0].utf8_str().data());
    RgbImage picture;
    ASSERT_TRUE(LoadPng(cli, picture));
    EXPECT_TRUE(picture.pixels == p->Picture().pixels);
    // The form asking again (its tile typed anew) keeps the lines; the tool
    // takes them away.
    f->m_hgtFileText->SetValue(dir.File("tiles/N45E006.hgt"));
    wxCommandEvent click(wxEVT_BUTTON, wxID_PREVIEW);
    f->m_previewButton->GetEventHandler()->ProcessEvent(click);
    ASSERT_TRUE(Refined(p));
    EXPECT_TRUE(p->ContoursShown());
    p->SetContours(false);
    ASSERT_TRUE(Refined(p));
    EXPECT_TRUE(p->Picture().pixels == plain);
}
