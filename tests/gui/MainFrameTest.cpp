// The main window: its form, its states and its keys.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

#include <wx/clipbrd.h>
#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include "GuiSupport.h"
#include "MainApp.h"
#include "TestSupport.h"

namespace
{
// Drives the main window's form and checks its state, then does the same for the application
// object and the log's message boxes. The fixture's tests work on the frame `f`: they pick a mode,
// fill boxes directly or with simulated keys, and call UpdateWindowUI, the step that carries box
// text into the settings and refreshes the Execute button. A mode comes first where number boxes
// are used, since they start disabled. Modal boxes need their answer arranged before they open,
// because showing one blocks. The locale and the clipboard belong to the whole process, so tests
// that use them set them up themselves.
wxTextCtrl* const* NumberBoxes(MainFrame* f)
{
    // Static, so that the returned pointer outlives the call. Each call refills the same array
    // from the frame it is given, so a result must not be kept across a call for another frame.
    // The loops over it count to 5, the size here.
    static wxTextCtrl* boxes[5];
    wxTextCtrl* const all[] = {f->m_topLatitudeText, f->m_leftLongitudeText, f->m_bottomLatitudeText,
                               f->m_rightLongitudeText, f->m_gridResolutionText};
    std::copy(std::begin(all), std::end(all), boxes);
    return boxes;
}

// Switches the mode as a user's choice would, handlers included. ProcessEvent runs them before it
// returns, so the caller can check the form at once.
void SelectMode(MainFrame* f, bool grid)
{
    wxRadioButton* radio = grid ? f->m_gridRadio : f->m_singleFileRadio;
    // Setting a radio button from code sends no wxEVT_RADIOBUTTON, so the event is built by hand
    // below; without it the mark would move and the mode would stay.
    radio->SetValue(true);
    wxCommandEvent event(wxEVT_RADIOBUTTON, radio->GetId());
    event.SetEventObject(radio);
    event.SetInt(1);
    radio->GetEventHandler()->ProcessEvent(event);
}

/// On a main window of its own, so that tests may close it without ending the program.
using MainFrameTest = ShownFrameTest;
}

// Looks at the running program's own frame and log target, not at a fixture's window.
TEST(MainApp, IdentityAndStartUp)
{
    MainApp& app = wxGetApp();
    EXPECT_EQ(app.m_applicationName, "Kestrome");
    EXPECT_EQ(app.m_companyName, "Perendal Software");
    EXPECT_EQ(app.m_versionText, "Kestrome v1.4");
    EXPECT_TRUE(app.m_copyrightText.Contains("2024"));
    EXPECT_TRUE(app.m_copyrightText.Contains("Perendal Software"));
    EXPECT_TRUE(app.m_buildNote.empty());
    EXPECT_TRUE(app.m_aboutNote.empty());
    EXPECT_EQ(app.GetAppName(), "Kestrome");
    EXPECT_EQ(app.GetAppDisplayName(), "Kestrome");
    EXPECT_EQ(app.GetVendorName(), "Perendal Software");
    EXPECT_EQ(app.GetVendorDisplayName(), "Perendal Software");
    EXPECT_TRUE(app.m_busyCursor.IsOk());
    // The MyLogGui tests further down make this same cast to reach the target they call.
    EXPECT_NE(dynamic_cast<MyLogGui*>(wxLog::GetActiveTarget()), nullptr);
    ASSERT_NE(Frame(), nullptr);
    EXPECT_TRUE(Frame()->IsShown());
    EXPECT_EQ(Frame()->GetTitle(), "Kestrome");
}

// The last three checks together allow exactly one value: the first multiple of 16 above ID_LAST.
// Were ID_LAST 37, ID_ABOUT would be 48; were it 48, ID_ABOUT would be 64.
TEST(MainFrameIds, DrawnInOrderWithTheAboutItemOnA16Boundary)
{
    EXPECT_EQ(MainFrame::ID_BROWSE_OUTPUT_FILE, MainFrame::ID_BROWSE_HGT_FOLDER + 1);
    EXPECT_EQ(MainFrame::ID_BROWSE_HGT_FILE, MainFrame::ID_BROWSE_HGT_FOLDER + 2);
    EXPECT_EQ(MainFrame::ID_GRID_RADIO, MainFrame::ID_SINGLE_FILE_RADIO + 1);
    EXPECT_EQ(MainFrame::ID_ABOUT % 16, 0);
    EXPECT_GT(MainFrame::ID_ABOUT, MainFrame::ID_LAST);
    EXPECT_LE(MainFrame::ID_ABOUT, MainFrame::ID_LAST + 16);
}

TEST_F(MainFrameTest, StartState)
{
    EXPECT_EQ(f->GetTitle(), "Kestrome");
    EXPECT_FALSE(f->HasFlag(wxRESIZE_BORDER));
    EXPECT_FALSE(f->HasFlag(wxMAXIMIZE_BOX));
    ASSERT_GT(f->GetIcons().GetIconCount(), 0u);
    EXPECT_TRUE(f->GetIcons().GetIconByIndex(0).IsOk());
    for (wxTextCtrl* box : {f->m_hgtFolderText, f->m_outputFileText, f->m_hgtFileText})
    {
        EXPECT_TRUE(box->IsEmpty());
        EXPECT_TRUE(box->IsEnabled());
    }
    // Read-only but enabled: typing is refused, while SetValue still works, which the other tests
    // use to fill these two boxes.
    EXPECT_FALSE(f->m_hgtFolderText->IsEditable());
    EXPECT_FALSE(f->m_outputFileText->IsEditable());
    EXPECT_TRUE(f->m_hgtFileText->IsEditable());
    // The number boxes start empty although their settings below already hold defaults; the texts
    // appear only when TransferDataToWindow is called.
    for (int k = 0; k < 5; ++k)
    {
        EXPECT_TRUE(NumberBoxes(f)[k]->IsEmpty());
        EXPECT_FALSE(NumberBoxes(f)[k]->IsEnabled());
    }
    EXPECT_TRUE(f->m_singleFileRadio->GetValue());
    EXPECT_FALSE(f->m_gridRadio->GetValue());
    EXPECT_TRUE(f->m_singleFileMode);
    EXPECT_EQ(f->m_topLatitude, -33.0);
    EXPECT_EQ(f->m_leftLongitude, 150.0);
    EXPECT_EQ(f->m_bottomLatitude, -34.0);
    EXPECT_EQ(f->m_rightLongitude, 151.0);
    EXPECT_EQ(f->m_gridResolution, 0.1);
    // Runs the update handlers now instead of waiting for idle time, so the Execute button's state
    // is settled before it is checked.
    f->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_FALSE(f->m_executeButton->IsEnabled());
    EXPECT_TRUE(f->m_quitButton->IsEnabled());
    EXPECT_EQ(f->m_executeButton->GetLabel(), "EXECUTE");
    EXPECT_EQ(f->m_quitButton->GetLabel(), "QUIT");
    EXPECT_TRUE(f->m_executeButton->GetFont().GetWeight() == wxFONTWEIGHT_BOLD);
    // The About item sits in the Help menu.
    wxMenuItem* about = f->GetMenuBar()->FindItem(MainFrame::ID_ABOUT);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->GetItemLabel(), "&About Kestrome...");
}

TEST_F(MainFrameTest, ExecuteIsEnabledByItsRule)
{
    // `file` counts only in single file mode: folder and output are enough for a grid, and a file
    // does not make up for either of them.
    struct Case { bool grid; const char* folder; const char* output; const char* file; bool enabled; };
    const Case cases[] = {
        {false, "", "", "", false},
        {false, "/tiles", "", "", false},
        {false, "/tiles", "/out/a.csv", "", false},
        {false, "/tiles", "/out/a.csv", "/tiles/N45E006.hgt", true},
        {false, "", "/out/a.csv", "/tiles/N45E006.hgt", false},   // the folder is needed in both modes
        {false, "/tiles", "", "/tiles/N45E006.hgt", false},
        {true, "/tiles", "/out/a.csv", "", true},
        {true, "/tiles", "", "", false},
        {true, "", "/out/a.csv", "", false},
        {true, "", "", "/tiles/N45E006.hgt", false},
    };
    // The rows share one window, so each sets the mode and all three boxes; nothing may be left
    // over from the row before.
    for (const auto& c : cases)
    {
        SelectMode(f, c.grid);
        f->m_hgtFolderText->SetValue(c.folder);
        f->m_outputFileText->SetValue(c.output);
        f->m_hgtFileText->SetValue(c.file);
        f->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        EXPECT_EQ(f->m_executeButton->IsEnabled(), c.enabled)
            << c.grid << " '" << c.folder << "' '" << c.output << "' '" << c.file << "'";
        // The update that set the button also copied the box texts into the settings.
        EXPECT_EQ(f->m_hgtFolder, c.folder);
        EXPECT_EQ(f->m_outputFile, c.output);
    }
}

TEST_F(MainFrameTest, ModeSwitchBothWays)
{
    // The second round starts from a form that has been switched already, so a control left in the
    // wrong state by the first way back would show.
    for (int round = 0; round < 2; ++round)
    {
        SelectMode(f, true);
        EXPECT_FALSE(f->m_singleFileMode);
        EXPECT_FALSE(f->m_hgtFileText->IsEnabled());
        EXPECT_FALSE(f->m_hgtFileBrowse->IsEnabled());
        for (int k = 0; k < 5; ++k)
            EXPECT_TRUE(NumberBoxes(f)[k]->IsEnabled());
        EXPECT_TRUE(f->m_hgtFolderBrowse->IsEnabled());
        EXPECT_TRUE(f->m_outputFileBrowse->IsEnabled());

        SelectMode(f, false);
        EXPECT_TRUE(f->m_singleFileMode);
        EXPECT_TRUE(f->m_hgtFileText->IsEnabled());
        EXPECT_TRUE(f->m_hgtFileBrowse->IsEnabled());
        for (int k = 0; k < 5; ++k)
            EXPECT_FALSE(NumberBoxes(f)[k]->IsEnabled());
    }
}

TEST_F(MainFrameTest, ARealClickOnTheGridRadioSwitchesTheMode)
{
    f->Raise();
    Pump(100);
    wxUIActionSimulator sim;
    const wxRect r = f->m_gridRadio->GetScreenRect();
    // Aims near the left end, where the radio button's mark is, at half its height.
    sim.MouseMove(r.x + 8, r.y + r.height / 2);
    Pump(50);
    sim.MouseClick();
    // The click comes in through the event queue, so the mode is waited for rather than read
    // straight away.
    EXPECT_TRUE(PumpUntil([&] { return !f->m_singleFileMode; }, 3000));
    EXPECT_TRUE(f->m_topLatitudeText->IsEnabled());
}

TEST_F(MainFrameTest, TypedValuesReachTheirSettingsAtTheNextUpdate)
{
    f->m_hgtFileText->SetFocus();
    Pump(50);
    wxUIActionSimulator sim;
    sim.Text("/tiles/N45E006.hgt");
    Pump(100);
    f->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_EQ(f->m_hgtFile, "/tiles/N45E006.hgt");

    SelectMode(f, true);
    struct Case { const char* top; double expected; };
    // The order of the rows matters, as they share one setting: "abc" and the empty text cannot be
    // read and leave the 12 of the row before, then "1e2" is read as 100.
    const Case cases[] = {{"-33.5", -33.5}, {"12", 12.0}, {"abc", 12.0}, {"", 12.0}, {"1e2", 100.0}};
    for (const auto& c : cases)
    {
        f->m_topLatitudeText->SetValue(c.top);
        // The expectation is optional, so the test goes on whether or not a dialog opens; this
        // flag is what tells the two apart.
        bool boxShown = false;   // no validation box either
        wxTEST_DIALOG(f->UpdateWindowUI(wxUPDATE_UI_RECURSE),
                      ExpectDialog<wxDialog>([&](wxDialog&) { boxShown = true; return wxID_OK; }).Optional());
        EXPECT_FALSE(boxShown);
        EXPECT_EQ(f->m_topLatitude, c.expected) << c.top;
    }
}

TEST_F(MainFrameTest, ACommaIsTheDecimalMarkWhenTheBoxHoldsNoPoint)
{
    // Copied into a string, because later setlocale calls may overwrite the text the returned
    // pointer refers to.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    SelectMode(f, true);
    // With the other four boxes readable, the result of TransferDataFromWindow below depends on
    // the top latitude alone.
    f->TransferDataToWindow();   // every box holds a number
    // One locale writes decimals with a point, the other with a comma; the boxes must read the
    // same under both.
    for (const char* locale : {"C.UTF-8", "de_DE.UTF-8"})
    {
        SCOPED_TRACE(locale);
        // setlocale returns null and changes nothing when the locale is missing, so going on would
        // only test the previous one again.
        if (!std::setlocale(LC_ALL, locale))
        {
            std::printf("the %s locale is not installed: not tried under it\n", locale);
            continue;
        }
        // Typed with real keys: the comma reaches the box, and the setting.
        f->m_topLatitudeText->Clear();
        f->m_topLatitudeText->SetFocus();
        Pump(50);
        wxUIActionSimulator().Text("11,8");
        Pump(100);
        f->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        EXPECT_EQ(f->m_topLatitudeText->GetValue(), "11,8");
        EXPECT_EQ(f->m_topLatitude, 11.8);
        // A second mark of either kind is not typed at all.
        wxUIActionSimulator().Text(".5");
        Pump(100);
        // The point was dropped but the 5 typed after it went in.
        EXPECT_EQ(f->m_topLatitudeText->GetValue(), "11,85");

        struct Case { const char* text; bool read; double value; };
        // A comma beside a point is not taken as a decimal mark, so "1,000.5" is refused rather
        // than read as 1000.5. "nan" and "inf" are refused too, though C's own number parsing
        // accepts them.
        const Case cases[] = {
            {"0,01", true, 0.01}, {"-0,5", true, -0.5}, {" 7,25 ", true, 7.25}, {"44.5", true, 44.5},
            {",5", true, 0.5},    {"1,5,1", false, 0},  {"1.5,1", false, 0},  {"1,000.5", false, 0},
            {"nan", false, 0},    {"inf", false, 0},
        };
        for (const auto& c : cases)
        {
            // A marker no row reads as: if the transfer fails, 99 must still be there.
            f->m_topLatitude = 99;
            // SetValue goes past the filter on typed keys, so texts such as "1,5,1" can reach the
            // reading step.
            f->m_topLatitudeText->SetValue(c.text);
            EXPECT_EQ(f->TransferDataFromWindow(), c.read) << c.text;
            EXPECT_EQ(f->m_topLatitude, c.read ? c.value : 99) << c.text;
        }
        // What the form shows reads back as the same number; files are
        // never written with the locale's mark, which the export tests hold.
        f->m_gridResolution = 0.25;
        f->TransferDataToWindow();
        // Overwritten, so that the 0.25 checked below can only have come from the box's text.
        f->m_gridResolution = 1;
        EXPECT_TRUE(f->TransferDataFromWindow());
        EXPECT_EQ(f->m_gridResolution, 0.25) << f->m_gridResolutionText->GetValue();
    }
    // The locale holds for the whole process, so it must be put back for later tests. The checks
    // above are all EXPECT; a failing ASSERT would return before this line.
    std::setlocale(LC_ALL, before.c_str());
}

// Boxes are transferred in order: top takes 5, "x" fails at left, and bottom keeps its default of
// -34 although its "4" is readable.
TEST_F(MainFrameTest, ABadBoxStopsTheTransferOfTheBoxesAfterIt)
{
    SelectMode(f, true);
    f->m_topLatitudeText->SetValue("5");
    f->m_leftLongitudeText->SetValue("x");
    f->m_bottomLatitudeText->SetValue("4");
    f->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    EXPECT_EQ(f->m_topLatitude, 5.0);
    EXPECT_EQ(f->m_leftLongitude, 150.0);
    EXPECT_EQ(f->m_bottomLatitude, -34.0);
}

TEST_F(MainFrameTest, ATransferToTheWindowShowsTheSettings)
{
    f->TransferDataToWindow();
    EXPECT_EQ(f->m_topLatitudeText->GetValue(), "-33");
    EXPECT_EQ(f->m_leftLongitudeText->GetValue(), "150");
    EXPECT_EQ(f->m_bottomLatitudeText->GetValue(), "-34");
    EXPECT_EQ(f->m_rightLongitudeText->GetValue(), "151");
    EXPECT_EQ(f->m_gridResolutionText->GetValue(), "0.1");
    // Seven decimals, one more than is shown: the last 7 rounds the sixth up, giving 45.123457.
    // Trailing zeros are dropped, as in "-33" and "0.25".
    f->m_topLatitude = 45.1234567;
    f->m_gridResolution = 0.25;
    f->TransferDataToWindow();
    EXPECT_EQ(f->m_topLatitudeText->GetValue(), "45.123457");
    EXPECT_EQ(f->m_gridResolutionText->GetValue(), "0.25");
}

TEST_F(MainFrameTest, EscapeClosesTheWindow)
{
    // A weak reference turns null once the frame is destroyed. That happens some time after the
    // close, so the test pumps events until it sees it.
    wxWeakRef<MainFrame> frame(f);
    f->Raise();
    f->m_quitButton->SetFocus();
    Pump(100);
    wxUIActionSimulator sim;
    sim.Char(WXK_ESCAPE);
    EXPECT_TRUE(PumpUntil([&] { return !frame; }, 3000));
    // Null after a close, or the live frame if the close failed, so the fixture is never left with
    // a dangling pointer.
    f = frame;   // already gone when the test passes
}

TEST_F(MainFrameTest, QuitClosesTheWindow)
{
    wxWeakRef<MainFrame> frame(f);
    wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
    f->m_quitButton->GetEventHandler()->ProcessEvent(click);
    EXPECT_TRUE(PumpUntil([&] { return !frame; }, 3000));
    f = frame;
}

TEST_F(MainFrameTest, EscapeInsideAModalDialogIsTheDialogs)
{
    wxWeakRef<MainFrame> frame(f);
    // On the stack, so it goes before its parent frame does; the buttons made with new belong to
    // the dialog, which deletes them.
    wxDialog dialog(f, wxID_ANY, "Modal", wxDefaultPosition, wxSize(200, 100));
    wxButton* ok = new wxButton(&dialog, wxID_OK, "OK", wxPoint(0, 0));
    new wxButton(&dialog, wxID_CANCEL, "Cancel", wxPoint(100, 0));
    // Arranged before ShowModal, which does not return until the dialog ends; the key is sent from
    // inside its event loop.
    WhenOpen([&] { return dialog.IsShownOnScreen(); }, [&] {
        ok->SetFocus();
        wxUIActionSimulator().Char(WXK_ESCAPE);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    // Gives a close wrongly passed on to the main window time to take effect; checked at once, the
    // frame would look alive either way.
    Pump(200);
    EXPECT_TRUE(frame);   // the main window is still there
}

TEST(MyLogGui, AnErrorBoxOffersCopyAndCopiesOnlyWhenAsked)
{
    MyLogGui* target = dynamic_cast<MyLogGui*>(wxLog::GetActiveTarget());
    ASSERT_NE(target, nullptr);
    // The percent sign and the line break must come through unchanged, both in the box and on the
    // clipboard.
    const wxString message = "Error - File not found:\n/tiles/100% N45E006.hgt";

    // Gives an empty text when the clipboard cannot be opened or holds no text.
    auto clipboardText = [] {
        wxString text;
        if (wxTheClipboard->Open())
        {
            wxTextDataObject data;
            if (wxTheClipboard->GetData(data))
                text = data.GetText();
            wxTheClipboard->Close();
        }
        return text;
    };
    // SetData takes over the data object, so it is not deleted here. A failed ASSERT leaves only
    // this lambda; the test itself goes on.
    auto setClipboard = [](const wxString& text) {
        ASSERT_TRUE(wxTheClipboard->Open());
        wxTheClipboard->SetData(new wxTextDataObject(text));
        wxTheClipboard->Close();
    };

    // OK (the box's Cancel button), Escape and the close box all answer wxID_CANCEL.
    setClipboard("before");
    long style = 0;
    wxString okLabel, cancelLabel, caption;
    wxTEST_DIALOG(target->DoShowSingleLogMessage(message, "Kestrome Error", wxICON_ERROR),
                  ExpectDialog<wxMessageDialog>([&](wxMessageDialog& d) {
                      style = d.GetMessageDialogStyle();
                      okLabel = d.GetOKLabel();
                      cancelLabel = d.GetCancelLabel();
                      caption = d.GetCaption();
                      EXPECT_EQ(d.GetMessage(), message);
                      // The value returned here becomes the box's answer, as if that button had
                      // been clicked.
                      return wxID_CANCEL;
                  }));
    EXPECT_EQ(clipboardText(), "before");
    EXPECT_TRUE(style & wxICON_ERROR);
    EXPECT_TRUE(style & wxOK);
    EXPECT_TRUE(style & wxCANCEL);
    // Makes the Cancel button, labelled OK, the default, so that Return does not copy.
    EXPECT_TRUE(style & wxCANCEL_DEFAULT);
    // The toolkit keeps stock labels in its own spelling ("&Copy", "gtk-copy").
    EXPECT_TRUE(okLabel.Lower().Contains("copy")) << okLabel;
    EXPECT_TRUE(cancelLabel.Lower().Contains("ok")) << cancelLabel;
    EXPECT_EQ(caption, "Kestrome Error");

    // Copy puts exactly the message, without the title.
    wxTEST_DIALOG(target->DoShowSingleLogMessage(message, "Kestrome Error", wxICON_ERROR),
                  wxExpectModal<wxMessageDialog>(wxID_OK));
    EXPECT_EQ(clipboardText(), message);
}

TEST(MyLogGui, AnInformationBoxHasOnlyOK)
{
    long style = 0;
    wxString text;
    // wxLogMessage only queues the text; the box opens at the flush, so both calls belong inside
    // the expectation.
    wxTEST_DIALOG({
                      wxLogMessage("Completed Succesfully.");
                      wxLog::FlushActive();
                  },
                  ExpectDialog<wxMessageDialog>([&](wxMessageDialog& d) {
                      style = d.GetMessageDialogStyle();
                      text = d.GetMessage();
                      return wxID_OK;
                  }));
    EXPECT_EQ(text, "Completed Succesfully.");
    EXPECT_TRUE(style & wxOK);
    EXPECT_FALSE(style & wxCANCEL);
    EXPECT_FALSE(style & wxICON_ERROR);
}

TEST(MyLogGui, SeveralPendingReportsShareOneLogDialog)
{
    int shown = 0;
    wxTEST_DIALOG({
                      wxLogError("first");
                      wxLogError("second");
                      wxLog::FlushActive();
                  },
                  ExpectDialog<wxDialog>([&](wxDialog& d) {
                      ++shown;
                      // A null cast shows that this is the log dialog with its list, not the plain
                      // message box a single report gets.
                      EXPECT_EQ(dynamic_cast<wxMessageDialog*>(&d), nullptr);
                      return wxID_OK;
                  }));
    EXPECT_EQ(shown, 1);
}

TEST(MyLogGui, ReturnAndEscapeOnTheRealErrorBoxCopyNothing)
{
    MyLogGui* target = dynamic_cast<MyLogGui*>(wxLog::GetActiveTarget());
    ASSERT_NE(target, nullptr);
    // Return goes to the default button and Escape to Cancel, and both must leave the clipboard
    // alone. It is filled afresh for each key, so one round cannot hide the other's result.
    for (int key : {WXK_RETURN, WXK_ESCAPE})
    {
        ASSERT_TRUE(wxTheClipboard->Open());
        wxTheClipboard->SetData(new wxTextDataObject("untouched"));
        wxTheClipboard->Close();
        // Armed first, because the next call blocks until the key closes the box.
        WhenNextModal([key](wxDialog*) { wxUIActionSimulator().Char(key); }, 500);
        target->DoShowSingleLogMessage("Error - File not found:\n/x.hgt", "Kestrome Error", wxICON_ERROR);
        wxString text;
        ASSERT_TRUE(wxTheClipboard->Open());
        wxTextDataObject data;
        if (wxTheClipboard->GetData(data))
            text = data.GetText();
        wxTheClipboard->Close();
        EXPECT_EQ(text, "untouched") << key;
    }
}

TEST_F(MainFrameTest, NumberBoxesShowAWholeSixDecimalLongitude)
{
    SelectMode(f, true);
    for (int k = 0; k < 5; ++k)
    {
        wxTextCtrl* box = NumberBoxes(f)[k];
        // A long text for a box: a sign, three whole digits and the six decimals the form shows.
        box->SetValue("-179.000001");
        EXPECT_GE(box->GetSize().x, 80);
        // Turns the text's width into the width of a control that holds it, borders and margins
        // included, in whatever font the box uses.
        EXPECT_GE(box->GetSize().x, box->GetSizeFromTextSize(box->GetTextExtent("-179.000001").x).x) << k;
    }
    Screenshot("number-boxes.png");
}
