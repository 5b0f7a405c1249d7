// The About box and splash, the image panel and the transparent labels.
#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/stopwatch.h>
#include <wx/uiaction.h>

#include "AboutDialog.h"
#include "GuiSupport.h"
#include "MainApp.h"
#include "Resources.h"
#include "TestSupport.h"

namespace
{
// Takes the texts from the running application object, so a test can compare a label with the same
// field. The caller ends the dialog with Destroy().
AboutDialog* MakeAbout(wxWindow* parent, const wxString& suffix = "", const wxString& extra = "")
{
    const MainApp& app = wxGetApp();
    return new AboutDialog(parent, app.m_applicationName, app.m_versionText, app.m_copyrightText,
                           app.m_licenceText, suffix, extra);
}

/// The panel sizer's items, as what they hold.
std::vector<std::string> PanelItems(AboutDialog* about)
{
    std::vector<std::string> items;
    for (wxSizerItem* item : about->m_panel->GetSizer()->GetChildren())
    {
        // A spacer holds neither a window nor a sizer: GetSizer() gives null, both casts below
        // fail, and it is listed as "other".
        if (item->IsWindow())
        {
            // A label is recorded with its text, so comparing the list checks which texts are
            // present as well as their order.
            auto* text = dynamic_cast<wxStaticText*>(item->GetWindow());
            items.push_back(text ? "text:" + std::string(text->GetLabel().utf8_str()) : "window");
        }
        else if (dynamic_cast<wxStdDialogButtonSizer*>(item->GetSizer()))
            items.push_back("buttons");
        else if (dynamic_cast<wxFlexGridSizer*>(item->GetSizer()))
            items.push_back("grid");
        else
            items.push_back("other");
    }
    return items;
}

/// The colour of one screen pixel in a screenshot.
wxColour PixelAt(const wxImage& shot, const wxPoint& p)
{
    return wxColour(shot.GetRed(p.x, p.y), shot.GetGreen(p.x, p.y), shot.GetBlue(p.x, p.y));
}

// Compares channel by channel, the limit included: with a tolerance of 24, (100, 50, 0) is near
// (124, 26, 24) but not near (125, 50, 0).
bool Near(const wxColour& a, const wxColour& b, int tolerance)
{
    return std::abs(a.Red() - b.Red()) <= tolerance && std::abs(a.Green() - b.Green()) <= tolerance &&
           std::abs(a.Blue() - b.Blue()) <= tolerance;
}

// Gives the CSS form, such as rgb(200, 30, 40), so a failed expectation prints a colour that can
// be read.
std::string Describe(const wxColour& c)
{
    return std::string(c.GetAsString(wxC2S_CSS_SYNTAX).utf8_str());
}
}

// The dialog is not shown here: these are the values its constructor leaves behind. The second
// half builds it again with both optional texts.
TEST(About, TitleTextsAndBuildLine)
{
    AboutDialog* about = MakeAbout(Frame());
    EXPECT_EQ(about->GetTitle(), "About Kestrome...");
    EXPECT_FALSE(about->m_splash);
    EXPECT_EQ(about->m_buildInfo, "  Build: Linux-unicode-x64");
    EXPECT_EQ(about->m_buildLabel->GetLabel(), "  Build: Linux-unicode-x64");
    EXPECT_EQ(about->m_versionLabel->GetLabel(), "Kestrome v1.4");
    EXPECT_EQ(about->m_copyrightLabel->GetLabel(), wxGetApp().m_copyrightText);
    EXPECT_EQ(about->m_licenceLabel->GetLabel(), wxGetApp().m_licenceText);
    EXPECT_EQ(about->m_versionLabel->GetForegroundColour(), wxColour(255, 255, 0));
    EXPECT_EQ(about->m_versionLabel->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(about->m_versionLabel->GetFont().GetPointSize(), 10);
    EXPECT_EQ(about->m_buildLabel->GetForegroundColour(), wxColour(200, 200, 0));
    EXPECT_EQ(about->m_buildLabel->GetFont().GetPointSize(), 6);
    EXPECT_EQ(about->m_copyrightLabel->GetForegroundColour(), wxColour(0, 128, 255));
    EXPECT_EQ(about->m_licenceLabel->GetForegroundColour(), wxColour(0, 187, 85));
    EXPECT_TRUE(about->m_licenceLabel->HasFlag(wxALIGN_CENTRE_HORIZONTAL));
    EXPECT_TRUE(about->m_panel->m_stretch);
    EXPECT_TRUE(about->m_panel->m_bitmap.IsOk());
    EXPECT_TRUE(about->m_okButton->IsShown());
    EXPECT_FALSE(about->m_timer->IsRunning());
    // Without an extra text the licence follows the grid directly; the second dialog below must
    // have one more label exactly between them.
    EXPECT_EQ(PanelItems(about), (std::vector<std::string>{"grid", "text:" + std::string(wxGetApp().m_licenceText.utf8_str()), "buttons"}));
    about->Destroy();

    about = MakeAbout(Frame(), "-beta", "Registered to a careful tester");
    EXPECT_TRUE(about->m_buildInfo.EndsWith("-x64-beta"));
    EXPECT_EQ(PanelItems(about), (std::vector<std::string>{"grid", "text:Registered to a careful tester",
                                                           "text:" + std::string(wxGetApp().m_licenceText.utf8_str()),
                                                           "buttons"}));
    about->Destroy();
}

TEST(About, SplashHidesOKCentresOnTheScreenAndClosesItself)
{
    AboutDialog* about = MakeAbout(Frame());
    // Set on a finished dialog, so the splash behaviour has to be chosen when the dialog is shown,
    // not in its constructor.
    about->m_splash = true;
    wxRect seen;
    // Starts as the opposite of what is expected, so the check also fails if the callback never
    // runs.
    bool okShown = true;
    // The place and the button are read from inside the modal loop, because ShowModal() does not
    // return until the splash has closed.
    WhenNextModal([&](wxDialog* d) {
        seen = d->GetScreenRect();
        okShown = about->m_okButton->IsShown();
    }, 300);
    wxStopWatch sw;
    EXPECT_EQ(about->ShowModal(), wxID_OK);
    const long elapsed = sw.Time();
    // In milliseconds. The lower bound shows that the splash stayed up for a while, the upper one
    // that it closed without any input.
    EXPECT_GE(elapsed, 900);
    EXPECT_LE(elapsed, 3000);
    EXPECT_FALSE(okShown);
    EXPECT_EQ(about->m_timer, nullptr);   // fired, stopped and deleted
    const wxRect screen(wxPoint(0, 0), wxGetDisplaySize());
    // Both halves are integer divisions, which may drop a pixel: a width of 401 at x = 439 gives
    // 639, against 640 on a screen 1280 wide.
    EXPECT_NEAR(seen.x + seen.width / 2, screen.width / 2, 2);
    EXPECT_NEAR(seen.y + seen.height / 2, screen.height / 2, 2);
    about->Destroy();
}

TEST(About, AboutModeStaysUntilClosed)
{
    AboutDialog* about = MakeAbout(Frame());
    bool stillOpen = false, okShown = false;
    WhenNextModal([&](wxDialog* d) {
        Pump(1500);   // longer than the splash would last
        stillOpen = d->IsShown();
        // IsShownOnScreen() asks more than IsShown(): the button's parents have to be visible too.
        okShown = about->m_okButton->IsShownOnScreen();
        // Sent after both states are read, since it ends the dialog; without it the ShowModal()
        // below would go on waiting.
        wxUIActionSimulator().Char(WXK_ESCAPE);
    }, 200);
    about->ShowModal();
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(okShown);
    about->Destroy();
}

TEST(About, TheMenuItemOpensTheAboutBox)
{
    // Starts true, so the test fails if no About box is met.
    bool splash = true;
    wxString title;
    // The event goes straight to the frame's handler, as if the menu item had been picked. The
    // expectation then answers the dialog's ShowModal() with wxID_OK, so no user input is needed.
    wxTEST_DIALOG({
                      wxCommandEvent about(wxEVT_MENU, MainFrame::ID_ABOUT);
                      Frame()->GetEventHandler()->ProcessEvent(about);
                  },
                  ExpectDialog<AboutDialog>([&](AboutDialog& d) {
                      splash = d.m_splash;
                      title = d.GetTitle();
                      return wxID_OK;
                  }));
    EXPECT_FALSE(splash);
    EXPECT_EQ(title, "About Kestrome...");
}

TEST(ImagePanel, WithoutABitmapItPaintsItsBackgroundColour)
{
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "panel", wxPoint(50, 50), wxSize(200, 150));
    wxImagePanel* panel = new wxImagePanel(frame);
    panel->SetBackgroundColour(wxColour(200, 30, 40));
    frame->Show();
    // The colours are read from a real screenshot, so the panel has to be on screen, and the
    // further pumping gives its paint event time to be handled.
    ASSERT_TRUE(PumpUntil([&] { return panel->IsShownOnScreen(); }));
    Pump(200);
    EXPECT_FALSE(panel->m_bitmap.IsOk());
    EXPECT_FALSE(panel->m_stretch);
    EXPECT_EQ(panel->GetName(), "ImagePanel");
    EXPECT_EQ(wxCreateDynamicObject("wxImagePanel"), nullptr);   // not creatable by class name
    EXPECT_TRUE(panel->IsKindOf(wxCLASSINFO(wxPanel)));
    const wxString shot = Screenshot("image-panel.png");
    ASSERT_FALSE(shot.empty());
    const wxImage image(shot);
    const wxRect r = panel->GetScreenRect();
    // Two opposite corners and the middle, to see that the colour reaches across the panel. The 3
    // pixels keep the samples off its edge. A flat colour is not scaled or blended, so the match
    // can be exact.
    for (const wxPoint& p : {r.GetTopLeft() + wxPoint(3, 3), wxPoint(r.x + r.width / 2, r.y + r.height / 2),
                             r.GetBottomRight() - wxPoint(3, 3)})
        EXPECT_EQ(Describe(PixelAt(image, p)), Describe(wxColour(200, 30, 40)));
    frame->Destroy();
}

TEST(TransparentText, CreatableByNameAndDrawsOnlyItsGlyphs)
{
    wxObject* made = wxCreateDynamicObject("TransparentStaticText");
    ASSERT_NE(made, nullptr);
    EXPECT_NE(dynamic_cast<TransparentStaticText*>(made), nullptr);
    // It was made by the default constructor and has no parent or native window, so it is deleted
    // directly instead of through Destroy().
    delete made;

    // Drawn into a bitmap already filled with a colour: that colour survives
    // everywhere but on the glyphs, which sit where the alignment puts them.
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "labels");
    // The style, and which position check applies: style 0 expects the glyphs at the top left,
    // right expects them at the bottom right, and the remaining case in the middle.
    struct Case { long style; bool right; bool bottom; };
    const Case cases[] = {{0, false, false},
                          {wxALIGN_CENTRE_HORIZONTAL | wxALIGN_CENTRE_VERTICAL, false, false},
                          {wxALIGN_RIGHT | wxALIGN_BOTTOM, true, true}};
    for (const auto& c : cases)
    {
        // The labels are children of the frame and go with it when it is destroyed at the end.
        auto* label = new TransparentStaticText(frame, wxID_ANY, "Wg", wxDefaultPosition, wxDefaultSize,
                                                wxTRANSPARENT_WINDOW | c.style);
        label->SetForegroundColour(*wxWHITE);
        wxBitmap bitmap(120, 60, 24);
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(wxColour(10, 20, 30)));
        dc.Clear();
        label->DrawContents(dc, wxSize(120, 60));
        // The bitmap has to be released from the DC before it is converted, so that the drawing is
        // complete in it.
        dc.SelectObject(wxNullBitmap);
        const wxImage image = bitmap.ConvertToImage();
        // The bounds start inside out, so the first pixel that differs from the background sets
        // all four. The blended edges of the letters differ too and are counted.
        int minX = 120, maxX = -1, minY = 60, maxY = -1, other = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 120; ++x)
            {
                const wxColour px(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
                if (px == wxColour(10, 20, 30))
                    continue;
                ++other;
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
        // With no glyph pixel the bounds would still be inside out and the position checks would
        // mean nothing, so the test stops here.
        ASSERT_GT(other, 0) << c.style;
        // The limit is 1800 of the 7200 pixels.
        EXPECT_LT(other, 120 * 60 / 4) << c.style;   // only glyphs, no filled background
        if (c.style == 0)
        {
            EXPECT_LT(minX, 10);
            EXPECT_LT(minY, 10);
        }
        else if (c.right)
        {
            EXPECT_GT(maxX, 110);
            EXPECT_GT(maxY, 45);
        }
        else
        {
            // This is the middle of the inked pixels, not of the text's box. The blank space a
            // font keeps above and below its letters can move it off 30, so the height has more
            // room than the width.
            EXPECT_NEAR((minX + maxX) / 2.0, 60, 6);
            EXPECT_NEAR((minY + maxY) / 2.0, 30, 8);
        }
    }
    frame->Destroy();
}

TEST(About, ScreenshotShowsThePictureAroundTheGlyphsAndFillingThePanel)
{
    AboutDialog* about = MakeAbout(Frame());
    wxString shot;
    // Filled inside the callback, because the screen positions must be those of the dialog as it
    // stands in the screenshot.
    wxRect panelRect, licenceRect, versionRect;
    WhenNextModal([&](wxDialog* d) {
        panelRect = about->m_panel->GetScreenRect();
        licenceRect = about->m_licenceLabel->GetScreenRect();
        versionRect = about->m_versionLabel->GetScreenRect();
        shot = Screenshot("about.png");
        // Ends the dialog only after the shot has been taken; the ShowModal() below returns then.
        d->EndModal(wxID_OK);
    }, 500);
    about->ShowModal();
    ASSERT_FALSE(shot.empty());
    const wxImage image(shot);
    // The picture as the panel shows it: stretched to the panel's size.
    const wxImage picture = kvResourceBitmap("aboutback").ConvertToImage().Scale(
        panelRect.width, panelRect.height, wxIMAGE_QUALITY_BILINEAR);
    // Turns a screen point into a point of the picture: with the panel at (300, 200), screen point
    // (302, 202) is picture pixel (2, 2). The panel need not scale exactly as the bilinear copy
    // above does, so the comparisons below allow 24 on each channel.
    auto expected = [&](const wxPoint& screen) {
        return PixelAt(picture, screen - panelRect.GetTopLeft());
    };
    // The stretched picture fills the panel: its corners are on screen.
    for (const wxPoint& p : {panelRect.GetTopLeft() + wxPoint(2, 2), panelRect.GetTopRight() + wxPoint(-2, 2),
                             panelRect.GetBottomLeft() + wxPoint(2, -2), panelRect.GetBottomRight() - wxPoint(2, 2)})
        EXPECT_TRUE(Near(PixelAt(image, p), expected(p), 24)) << Describe(PixelAt(image, p)) << " vs " << Describe(expected(p));
    // Inside the licence label's rectangle, away from its centred glyphs, the picture shows.
    for (const wxPoint& p : {licenceRect.GetTopLeft() + wxPoint(2, 2), licenceRect.GetBottomLeft() + wxPoint(2, -2),
                             licenceRect.GetTopRight() + wxPoint(-2, 2)})
        EXPECT_TRUE(Near(PixelAt(image, p), expected(p), 24)) << Describe(PixelAt(image, p)) << " vs " << Describe(expected(p));
    // And the glyphs themselves are drawn: the version line holds its yellow.
    int yellow = 0;
    // Each pixel near yellow adds one. A tolerance of 60 also takes in slightly blended edges:
    // (200, 200, 50) counts, (190, 190, 0) does not.
    for (int y = versionRect.y; y < versionRect.GetBottom(); ++y)
        for (int x = versionRect.x; x < versionRect.GetRight(); ++x)
            yellow += Near(PixelAt(image, wxPoint(x, y)), wxColour(255, 255, 0), 60);
    EXPECT_GT(yellow, 20);
    about->Destroy();
}
