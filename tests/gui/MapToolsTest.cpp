// The preview as a map, with real mouse input under the virtual display:
// an area dragged out sets the grid's box, a line drawn opens its Profile
// window, Escape cancels either.
#include <gtest/gtest.h>

#include <cmath>

#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>

#include "GuiSupport.h"
#include "PreviewFrame.h"
#include "ProfileFrame.h"
#include "TestSupport.h"
#include "files/FormatNumber.h"
#include "relief/PngWriter.h"

namespace
{
class MapToolsTest : public OneTileFrameTest
{
protected:
    RecordingLog log;
    wxUIActionSimulator sim;
    PreviewFrame* OpenGrid()
    {
        TypeGrid(f, "45.8", "6.2", "45.2", "6.8", "0.1");
        wxCommandEvent click(wxEVT_BUTTON, wxID_PREVIEW);
        f->m_previewButton->GetEventHandler()->ProcessEvent(click);
        PreviewFrame* p = f->m_preview;
        EXPECT_TRUE(p);
        if (p)
        {
            EXPECT_TRUE(PumpUntil([p] { return p->IsRefined(); }, 10000));
            p->Raise();
            Pump(100);
        }
        return p;
    }
    wxPoint Screen(PreviewFrame* p, wxPoint canvas) { return p->CanvasForTesting()->ClientToScreen(canvas); }
    /// A point of the picture, as a fraction of its width and height.
    wxPoint At(PreviewFrame* p, double fx, double fy)
    {
        return p->PictureOrigin() + wxPoint(static_cast<int>(p->View().width * fx), static_cast<int>(p->View().height * fy));
    }
    /// A left-drag with the mouse from `from` to `to` (canvas points),
    /// `beforeUp` done with the button still down.
    void Drag(PreviewFrame* p, wxPoint from, wxPoint to, const std::function<void()>& beforeUp = {})
    {
        sim.MouseMove(Screen(p, from));
        Pump(60);
        sim.MouseDown();
        Pump(60);
        sim.MouseMove(Screen(p, (from + to) / 2));
        Pump(60);
        sim.MouseMove(Screen(p, to));
        Pump(60);
        if (beforeUp)
            beforeUp();
        sim.MouseUp();
        Pump(100);
    }
    wxString Bound(double value, int decimals)
    {
        char buffer[kFormatNumberBufferSize];
        return wxString::FromUTF8(std::string(buffer, FormatFixedTo(buffer, value, 0, decimals)));
    }
    /// The boxes hold the area between canvas points a and b, rounded as
    /// the view's scale asks.
    void ExpectBoxes(PreviewFrame* p, const ReliefView& view, wxPoint a, wxPoint b)
    {
        const int d = PreviewFrame::DecimalsFor(view);
        const wxPoint origin = p->PictureOrigin();
        const double n = view.Latitude(std::min(a.y, b.y) - origin.y + 0.5);
        const double s = view.Latitude(std::max(a.y, b.y) - origin.y + 0.5);
        const double w = view.Longitude(std::min(a.x, b.x) - origin.x + 0.5);
        const double e = view.Longitude(std::max(a.x, b.x) - origin.x + 0.5);
        EXPECT_EQ(wxAtof(f->m_topLatitudeText->GetValue()), wxAtof(Bound(n, d)));
        EXPECT_EQ(wxAtof(f->m_bottomLatitudeText->GetValue()), wxAtof(Bound(s, d)));
        EXPECT_EQ(wxAtof(f->m_leftLongitudeText->GetValue()), wxAtof(Bound(w, d)));
        EXPECT_EQ(wxAtof(f->m_rightLongitudeText->GetValue()), wxAtof(Bound(e, d)));
        // No more decimals than the scale shows.
        for (wxTextCtrl* box : {f->m_topLatitudeText, f->m_bottomLatitudeText, f->m_leftLongitudeText,
                                f->m_rightLongitudeText})
            EXPECT_LE(static_cast<int>(box->GetValue().AfterFirst('.').length()), d) << box->GetValue();
    }
};
}

TEST_F(MapToolsTest, ADraggedAreaSetsTheGridsBoxAndStaysDrawn)
{
    PreviewFrame* p = OpenGrid();
    ASSERT_TRUE(p);
    p->SetTool(PreviewTool::SelectArea);
    EXPECT_TRUE(p->GetToolBar()->GetToolState(p->GetToolBar()->GetToolByPos(1)->GetId()));
    const ReliefView view = p->View();
    const wxPoint a = At(p, 0.3, 0.25), b = At(p, 0.7, 0.6);
    Drag(p, a, b);
    ExpectBoxes(p, view, a, b);
    EXPECT_EQ(PreviewFrame::DecimalsFor(view), 3);   // about a thousandth of a degree a pixel here
    ASSERT_TRUE(p->Selected());
    // The form follows at its next update; the view stays where it was
    // drawn, and the new outline is drawn into the picture.
    f->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_DOUBLE_EQ(p->Request().grid.top, wxAtof(f->m_topLatitudeText->GetValue()));
    EXPECT_EQ(p->View().north, view.north);
    EXPECT_EQ(p->View().west, view.west);
    ASSERT_TRUE(PumpUntil([p] { return p->IsRefined(); }, 10000));
    EXPECT_TRUE(p->Selected());
    Screenshot("map-selected-area.png");
    // A box typed in the form is the form's own: the selection goes.
    f->m_topLatitudeText->SetValue("45.9");
    f->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_FALSE(p->Selected());
    EXPECT_TRUE(log.At(wxLOG_Error).empty());
}

TEST_F(MapToolsTest, ShiftDragSelectsWhateverTheToolAndAPlainDragStillMoves)
{
    PreviewFrame* p = OpenGrid();
    ASSERT_TRUE(p);
    ASSERT_EQ(p->Tool(), PreviewTool::Move);
    const ReliefView view = p->View();
    const wxString top = f->m_topLatitudeText->GetValue();
    Drag(p, At(p, 0.5, 0.5), At(p, 0.6, 0.5));
    EXPECT_LT(p->View().west, view.west);   // moved
    EXPECT_EQ(f->m_topLatitudeText->GetValue(), top);
    ASSERT_TRUE(PumpUntil([p] { return p->IsRefined(); }, 10000));

    const ReliefView moved = p->View();
    const wxPoint a = At(p, 0.2, 0.2), b = At(p, 0.5, 0.7);
    sim.KeyDown(WXK_SHIFT);
    Drag(p, a, b);
    sim.KeyUp(WXK_SHIFT);
    Pump(60);
    ExpectBoxes(p, moved, a, b);
    EXPECT_EQ(p->View().west, moved.west);   // a selection moves nothing
}

TEST_F(MapToolsTest, EscapeCancelsADragAndTheFormKeepsItsBox)
{
    PreviewFrame* p = OpenGrid();
    ASSERT_TRUE(p);
    p->SetTool(PreviewTool::SelectArea);
    wxWeakRef<PreviewFrame> preview(p);
    Drag(p, At(p, 0.3, 0.3), At(p, 0.6, 0.6), [&] {
        EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == p->CanvasForTesting(); }, 2000));
        sim.Char(WXK_ESCAPE);
        Pump(100);
    });
    ASSERT_TRUE(preview) << "Escape during the drag closed the preview";
    EXPECT_EQ(f->m_topLatitudeText->GetValue(), "45.8");
    EXPECT_EQ(f->m_rightLongitudeText->GetValue(), "6.8");
    EXPECT_FALSE(p->Selected());
    // With nothing under way, Escape closes the preview as before.
    sim.Char(WXK_ESCAPE);
    EXPECT_TRUE(PumpUntil([&] { return !preview; }, 3000));
}

TEST_F(MapToolsTest, AnAreaSelectedOnATilesPreviewMakesAGridOverItsFolder)
{
    f->m_hgtFolderText->SetValue("");
    f->m_hgtFileText->SetValue(dir.File("tiles/N45E006.hgt"));
    wxCommandEvent click(wxEVT_BUTTON, wxID_PREVIEW);
    f->m_previewButton->GetEventHandler()->ProcessEvent(click);
    PreviewFrame* p = f->m_preview;
    ASSERT_TRUE(p);
    ASSERT_TRUE(PumpUntil([p] { return p->IsRefined(); }, 10000));
    p->Raise();
    Pump(100);
    p->SetTool(PreviewTool::SelectArea);
    Drag(p, At(p, 0.4, 0.4), At(p, 0.6, 0.55));
    EXPECT_FALSE(f->m_singleFileMode);
    EXPECT_TRUE(f->m_gridRadio->GetValue());
    EXPECT_EQ(f->m_hgtFolderText->GetValue(), dir.File("tiles"));
    f->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_FALSE(p->Request().tileMode);
    EXPECT_EQ(p->Request().folder, dir.File("tiles"));
}

TEST_F(MapToolsTest, ALineDrawnOpensItsProfileWithTheRightLength)
{
    PreviewFrame* p = OpenGrid();
    ASSERT_TRUE(p);
    p->SetTool(PreviewTool::DrawProfile);
    const wxPoint a = At(p, 0.2, 0.3), b = At(p, 0.5, 0.7), c = At(p, 0.8, 0.4);
    for (const wxPoint at : {a, b})
    {
        sim.MouseMove(Screen(p, at));
        Pump(60);
        sim.MouseClick();
        Pump(60);
    }
    sim.MouseMove(Screen(p, c));
    Pump(60);
    sim.MouseDblClick();
    ASSERT_TRUE(PumpUntil([p] { return p->ProfileWindow() != nullptr; }, 5000)) << "no Profile window";
    ProfileFrame* window = p->ProfileWindow();
    Pump(200);
    const std::vector<WayPoint> line = p->ProfileLine();
    ASSERT_EQ(line.size(), 3u);   // the double-click's clicks add no point twice
    const std::vector<WayPoint> expected = {p->PlaceAt(a), p->PlaceAt(b), p->PlaceAt(c)};
    for (std::size_t k = 0; k < 3; ++k)
    {
        EXPECT_DOUBLE_EQ(line[k].latitude, expected[k].latitude);
        EXPECT_DOUBLE_EQ(line[k].longitude, expected[k].longitude);
    }
    const Profile& profile = window->GetProfile();
    EXPECT_NEAR(profile.summary.length, Profile::Along(expected).summary.length, 0.001);
    EXPECT_EQ(profile.points.size(), PreviewFrame::kProfileSamples);
    EXPECT_TRUE(profile.points.front().height);
    EXPECT_TRUE(window->GetTitle().StartsWith("Kestrome Profile"));
    Screenshot("map-profile.png");

    // The pointer over the profile: the readout, and the place marked on the preview.
    window->SetPosition(wxPoint(0, 0));
    window->Raise();
    Pump(100);
    const ProfileChart& chart = window->Chart();
    const wxPoint over((chart.left + chart.right) / 2, (chart.top + chart.bottom) / 2);
    sim.MouseMove(window->CanvasForTesting()->ClientToScreen(over));
    ASSERT_TRUE(PumpUntil([&] { return p->Marker().has_value(); }, 3000)) << "no marker on the preview";
    EXPECT_EQ(window->GetStatusBar()->GetStatusText(), window->ReadoutAt(over.x));
    EXPECT_TRUE(window->ReadoutAt(over.x).EndsWith(" m")) << window->ReadoutAt(over.x);
    const double distance = chart.Distance(over.x + 0.5);
    EXPECT_NEAR(p->Marker()->latitude, profile.PlaceAt(distance).latitude, 1e-12);

    // Saved as each format: the CSV is the profile's table.
    for (const char* name : {"drawn.csv", "drawn.png", "drawn.svg"})
        EXPECT_TRUE(window->Save(dir.File(name))) << name;
    EXPECT_EQ(ReadFileBytes(dir.File("drawn.csv")).rfind("distance,latitude,longitude,elevation\n0.000,", 0), 0u);
    RgbImage picture;
    EXPECT_TRUE(LoadPng(dir.File("drawn.png"), picture));
    EXPECT_EQ(picture.width, window->CanvasForTesting()->GetClientSize().x);
    EXPECT_NE(ReadFileBytes(dir.File("drawn.svg")).find("<polyline"), std::string::npos);

    // Closed, it takes its line and marker from the preview.
    window->Close(true);
    ASSERT_TRUE(PumpUntil([p] { return p->ProfileWindow() == nullptr; }, 3000));
    EXPECT_TRUE(p->ProfileLine().empty());
    EXPECT_FALSE(p->Marker());
    EXPECT_TRUE(log.At(wxLOG_Error).empty());
}

TEST_F(MapToolsTest, EscapeCancelsALineBeingDrawn)
{
    PreviewFrame* p = OpenGrid();
    ASSERT_TRUE(p);
    wxWeakRef<PreviewFrame> preview(p);
    p->SetTool(PreviewTool::DrawProfile);
    sim.MouseMove(Screen(p, At(p, 0.3, 0.3)));
    Pump(60);
    sim.MouseClick();
    Pump(60);
    sim.MouseMove(Screen(p, At(p, 0.6, 0.3)));
    Pump(60);
    sim.MouseClick();
    Pump(60);
    ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == p->CanvasForTesting(); }, 2000));
    sim.Char(WXK_ESCAPE);
    Pump(100);
    ASSERT_TRUE(preview);
    EXPECT_EQ(p->ProfileWindow(), nullptr);
    // A new line starts afresh: one more click is one point, no window.
    sim.MouseMove(Screen(p, At(p, 0.5, 0.6)));
    Pump(60);
    sim.MouseDblClick();
    Pump(200);
    EXPECT_EQ(p->ProfileWindow(), nullptr);
}
