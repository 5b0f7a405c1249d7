// File > Add Heights to Points or Track...: the choosers, the progress
// dialog, the closing message, and the command line's bytes.
#include <gtest/gtest.h>

#include <memory>

#include <wx/choicdlg.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/testing.h>
#include <wx/uiaction.h>

#include "GuiSupport.h"
#include "MainFrame.h"
#include "ProfileFrame.h"
#include "TestSupport.h"
#include "kvChooserSeam.h"

namespace
{
class HeightsTest : public ShownFrameTest
{
protected:
    RecordingLog log;
    wxString savedCwd = wxFileName::GetCwd();
    std::vector<kvFileCommon::DialogRequest> seen;

    void SetUp() override
    {
        ShownFrameTest::SetUp();
        ASSERT_TRUE(wxFileName::Mkdir(dir.File("tiles")));
        ASSERT_TRUE(WriteTile(dir.File("tiles/N45E006.hgt"), 1201, [](int i, int j) { return i + j; }));
        f->m_hgtFolderText->SetValue(dir.File("tiles"));
    }
    void TearDown() override
    {
        kvFileCommon::SetDialogShowerForTesting(nullptr);
        ShownFrameTest::TearDown();
        wxFileName::SetCwd(savedCwd);
    }
    /// The choosers answer `input`, then `output`.
    void Choose(const wxString& input, const wxString& output)
    {
        auto answers = std::make_shared<std::vector<kvFileCommon::DialogAnswer>>(std::vector<kvFileCommon::DialogAnswer>{
            {wxID_OK, input, wxFileName(input).GetPath()}, {wxID_OK, output, wxFileName(output).GetPath()}});
        kvFileCommon::SetDialogShowerForTesting([this, answers](const kvFileCommon::DialogRequest& r, wxDialog&) {
            seen.push_back(r);
            if (answers->empty())
                return kvFileCommon::DialogAnswer{wxID_CANCEL, "", ""};
            const kvFileCommon::DialogAnswer a = answers->front();
            answers->erase(answers->begin());
            return a;
        });
    }
    /// The options asked (their texts) and the ones picked, by number.
    std::vector<wxString> offered;
    wxArrayInt picked;
    /// The options' question, answered with `picked`.
    ExpectDialog<wxMultiChoiceDialog> Options()
    {
        return ExpectDialog<wxMultiChoiceDialog>([this](wxMultiChoiceDialog& d) {
            offered.clear();
            for (wxWindow* child : d.GetChildren())
                if (auto* list = dynamic_cast<wxListBox*>(child))
                {
                    for (unsigned k = 0; k < list->GetCount(); ++k)
                        offered.push_back(list->GetString(k));
                    break;
                }
            // Checked as a user checks them, then taken as OK takes them.
            d.SetSelections(picked);
            d.TransferDataFromWindow();
            return wxID_OK;
        });
    }
    /// The menu item, as a click on it; its options answered with `picked`
    /// (when `options`), and the closing message (when `boxes` is 1)
    /// answered with OK and kept.
    std::vector<wxString> AddHeights(int boxes = 1, bool options = true)
    {
        std::vector<wxString> messages;
        auto record = [&messages](wxMessageDialog& d) {
            messages.push_back(d.GetMessage());
            return wxID_OK;
        };
        wxMenuBar* bar = f->GetMenuBar();
        const int id = bar->FindMenuItem("File", "Add Heights to Points or Track...");
        EXPECT_NE(id, wxNOT_FOUND);
        wxCommandEvent click(wxEVT_MENU, id);
        if (boxes == 1)
        {
            wxTEST_DIALOG(f->GetEventHandler()->ProcessEvent(click), Options(), ExpectDialog<wxMessageDialog>(record));
        }
        else if (options)
        {
            wxTEST_DIALOG(f->GetEventHandler()->ProcessEvent(click), Options(),
                          ExpectDialog<wxMessageDialog>(record).Optional());
        }
        else
            f->GetEventHandler()->ProcessEvent(click);
        Pump(50);
        return messages;
    }
};
}

TEST_F(HeightsTest, ACsvTableAndAGpxTrackGetTheCommandLinesBytes)
{
    ASSERT_TRUE(WriteFileBytes(dir.File("huts.csv"), "name;lat;lon\nA;45.5;6.5\nB;45.5;7.5\n"));
    Choose(dir.File("huts.csv"), dir.File("huts-heights.csv"));
    // Slow steps, so that the dialog is updated at each: never to its end,
    // where a progress dialog waits for a click on Close.
    std::vector<int> shown;
    BeforeStep([](int) { wxMilliSleep(50); });
    OnProgressUpdate([&shown](int percent) { shown.push_back(percent); });
    std::vector<wxString> messages = AddHeights();
    BeforeStep(nullptr);
    OnProgressUpdate(nullptr);
    // The start, then the end of the input, asked again as the output goes
    // in place: 99 at most, until the output is done.
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[0], 0);
    for (std::size_t k = 1; k < shown.size(); ++k)
        EXPECT_EQ(shown[k], 99) << k;
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Heights added:\n" + dir.File("huts-heights.csv") +
                               "\n\n2 points: 1 with a height, 1 without one\n1 in missing tiles: N45E007.hgt");
    EXPECT_EQ(ReadFileBytes(dir.File("huts-heights.csv")), "name;lat;lon;elevation\nA;45.5;6.5;1200\nB;45.5;7.5;\n");
    // The input chooser offered CSV and GPX; the output's started beside the
    // input, named after it.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].wildcard.Contains("*.gpx"));
    EXPECT_EQ(seen[1].defaultName, "huts-heights.csv");
    EXPECT_EQ(seen[1].directory, dir.Path());

    const std::string gpx = "<?xml version=\"1.0\"?>\n<gpx xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                            " <trk><trkseg>\n  <trkpt lat=\"45.5\" lon=\"6.5\"><ele>10</ele></trkpt>\n"
                            "  <trkpt lat=\"45.25\" lon=\"6.5\"/>\n </trkseg></trk>\n</gpx>\n";
    ASSERT_TRUE(WriteFileBytes(dir.File("walk.gpx"), gpx));
    seen.clear();
    Choose(dir.File("walk.gpx"), dir.File("walk-heights.gpx"));
    messages = AddHeights();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].Contains("2 points: 1 given a height, 1 kept as they were, 0 without a height"))
        << messages[0];
    const wxString command = wxString::Format("%s gpx %s %s %s", KESTROME_CLI_PATH, dir.File("tiles"),
                                              dir.File("walk.gpx"), dir.File("walk-cli.gpx"));
    wxArrayString out, err;
    EXPECT_EQ(wxExecute(command, out, err, wxEXEC_SYNC), 0);
    EXPECT_EQ(ReadFileBytes(dir.File("walk-heights.gpx")), ReadFileBytes(dir.File("walk-cli.gpx")));
    EXPECT_NE(ReadFileBytes(dir.File("walk-heights.gpx")).find("<ele>1500</ele>"), std::string::npos);
}

TEST_F(HeightsTest, NoTileFolderOrAnInputAsOutputIsRefusedAndCancelKeepsTheOldFile)
{
    // Without a tile folder, it is asked for; given up, nothing else is
    // asked and nothing reported.
    f->m_hgtFolderText->SetValue("");
    Choose("", dir.File("b.csv"));
    kvFileCommon::SetDialogShowerForTesting([this](const kvFileCommon::DialogRequest& r, wxDialog&) {
        seen.push_back(r);
        return kvFileCommon::DialogAnswer{wxID_CANCEL, "", ""};
    });
    EXPECT_TRUE(AddHeights(0, false).empty());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, "Choose SRTM hgt Folder...");
    EXPECT_TRUE(log.At(wxLOG_Error).empty());

    // The input chosen as the output: past the overwrite question, refused,
    // and the input left as it was.
    f->m_hgtFolderText->SetValue(dir.File("tiles"));
    ASSERT_TRUE(WriteFileBytes(dir.File("a.csv"), "45.5,6.5\n"));
    Choose(dir.File("a.csv"), dir.File("a.csv"));
    log.Clear();
    std::vector<wxString> boxes;
    const auto answer = [&boxes](wxMessageDialog& d) {
        boxes.push_back(d.GetMessage());
        return d.GetMessage().StartsWith("File already exists") ? wxID_YES : wxID_OK;
    };
    const int id = f->GetMenuBar()->FindMenuItem("File", "Add Heights to Points or Track...");
    wxCommandEvent click(wxEVT_MENU, id);
    wxTEST_DIALOG(f->GetEventHandler()->ProcessEvent(click), Options(), ExpectDialog<wxMessageDialog>(answer).Optional(),
                  ExpectDialog<wxMessageDialog>(answer).Optional());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].StartsWith("File already exists")) << boxes[0];
    EXPECT_EQ(log.At(wxLOG_Error).size(), 1u);
    EXPECT_EQ(ReadFileBytes(dir.File("a.csv")), "45.5,6.5\n");

    // Cancel, clicked in the progress dialog: "Cancelled by User", and the
    // old output kept as it was.
    std::string many;
    for (int k = 0; k < 600000; ++k)
        many += "45.5,6.5\n";
    ASSERT_TRUE(WriteFileBytes(dir.File("many.csv"), many));
    ASSERT_TRUE(WriteFileBytes(dir.File("many-heights.csv"), "old"));
    Choose(dir.File("many.csv"), dir.File("many-heights.csv"));
    log.Clear();
    boxes.clear();
    bool clicked = false;
    BeforeStep([&](int) {
        auto* progress = FindShown<wxGenericProgressDialog>();
        if (clicked || !progress)
            return;
        const wxRect r = progress->FindWindow(wxID_CANCEL)->GetScreenRect();
        wxUIActionSimulator sim;
        sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
        sim.MouseClick();
        clicked = true;
    });
    wxTEST_DIALOG(f->GetEventHandler()->ProcessEvent(click), Options(), ExpectDialog<wxMessageDialog>(answer).Optional(),
                  ExpectDialog<wxMessageDialog>(answer).Optional());
    BeforeStep(nullptr);
    EXPECT_TRUE(clicked) << "the progress dialog's Cancel button never showed";
    EXPECT_TRUE(log.Has(wxLOG_Error, "Cancelled by User"));
    EXPECT_EQ(boxes.size(), 1u);   // the overwrite question, and no message of success
    EXPECT_EQ(ReadFileBytes(dir.File("many-heights.csv")), "old");
}

TEST_F(HeightsTest, TheFolderIsAskedForTheOptionsOfferedAndABadInputSaidFirst)
{
    // No tile folder yet: the folder, then the input, then the options.
    f->m_hgtFolderText->SetValue("");
    ASSERT_TRUE(WriteFileBytes(dir.File("hut.csv"), "45.5,6.5\n6.25,45.5\n"));
    auto answers = std::make_shared<std::vector<kvFileCommon::DialogAnswer>>(std::vector<kvFileCommon::DialogAnswer>{
        {wxID_OK, dir.File("tiles"), ""}, {wxID_OK, dir.File("hut.csv"), dir.Path()},
        {wxID_OK, dir.File("hut-heights.csv"), dir.Path()}});
    kvFileCommon::SetDialogShowerForTesting([this, answers](const kvFileCommon::DialogRequest& r, wxDialog&) {
        seen.push_back(r);
        const kvFileCommon::DialogAnswer a = answers->front();
        answers->erase(answers->begin());
        return a;
    });
    // Longitude first, from the options: the second line is read as such.
    picked = wxArrayInt();
    picked.Add(1);
    std::vector<wxString> messages = AddHeights();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].title, "Choose SRTM hgt Folder...");
    EXPECT_EQ(f->m_hgtFolderText->GetValue(), dir.File("tiles"));
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0], "Replace the heights of the table's own elevation column");
    EXPECT_EQ(offered[1], "Longitude before latitude (a table without a header)");
    EXPECT_EQ(ReadFileBytes(dir.File("hut-heights.csv")), "45.5,6.5,\n6.25,45.5,900\n");

    // Replacing a track's heights, as gpx --overwrite does.
    ASSERT_TRUE(WriteFileBytes(dir.File("walk.gpx"), "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\">"
                                                     "<wpt lat=\"45.5\" lon=\"6.5\"><ele>3</ele></wpt></gpx>"));
    seen.clear();
    Choose(dir.File("walk.gpx"), dir.File("walk-heights.gpx"));
    picked = wxArrayInt();
    picked.Add(0);
    messages = AddHeights();
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0], "Replace the heights the track has already");
    EXPECT_EQ(ReadFileBytes(dir.File("walk-heights.gpx")),
              "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\"><wpt lat=\"45.5\" lon=\"6.5\"><ele>1200</ele></wpt></gpx>");

    // A table whose header names no coordinates is said so before the
    // output is asked for.
    ASSERT_TRUE(WriteFileBytes(dir.File("bad.csv"), "name,height\nA,1\n"));
    seen.clear();
    log.Clear();
    Choose(dir.File("bad.csv"), dir.File("never.csv"));
    picked = wxArrayInt();
    AddHeights(0);
    EXPECT_EQ(seen.size(), 1u);   // the input only
    EXPECT_TRUE(log.Has(wxLOG_Error, "Error: " + dir.File("bad.csv") +
                                         ": the header names no latitude column (lat, latitude or y)"));
    EXPECT_FALSE(wxFileName::FileExists(dir.File("never.csv")));
}

TEST_F(HeightsTest, AfterATrackTheResultOffersItsProfile)
{
    const std::string gpx = "<?xml version=\"1.0\"?>\n<gpx xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                            " <trk><trkseg>\n  <trkpt lat=\"45.5\" lon=\"6.5\"/>\n  <trkpt lat=\"45.4\" lon=\"6.6\"/>\n"
                            "  <trkpt lat=\"45.3\" lon=\"6.6\"/>\n </trkseg></trk>\n</gpx>\n";
    ASSERT_TRUE(WriteFileBytes(dir.File("walk.gpx"), gpx));
    Choose(dir.File("walk.gpx"), dir.File("walk-heights.gpx"));
    wxString yes, no;
    long style = 0;
    const auto showProfile = [&](wxMessageDialog& d) {
        yes = d.GetYesLabel();
        no = d.GetNoLabel();
        style = d.GetMessageDialogStyle();
        return wxID_YES;
    };
    const int id = f->GetMenuBar()->FindMenuItem("File", "Add Heights to Points or Track...");
    wxCommandEvent click(wxEVT_MENU, id);
    wxTEST_DIALOG(f->GetEventHandler()->ProcessEvent(click), Options(), ExpectDialog<wxMessageDialog>(showProfile));
    // GTK marks the mnemonic with "_".
    yes.Replace("_", "&");
    no.Replace("_", "&");
    EXPECT_EQ(yes, "Show &Profile");
    EXPECT_EQ(no, "&OK");
    EXPECT_TRUE(style & wxNO_DEFAULT);   // Enter is OK, as before
    ASSERT_TRUE(PumpUntil([] { return FindShown<ProfileFrame>() != nullptr; }, 3000)) << "no Profile window";
    ProfileFrame* window = FindShown<ProfileFrame>();
    EXPECT_EQ(window->GetTitle(), "Kestrome Profile - walk-heights.gpx");
    const Profile& profile = window->GetProfile();
    ASSERT_EQ(profile.points.size(), 3u);
    EXPECT_NEAR(profile.summary.length,
                Profile::Along({{45.5, 6.5}, {45.4, 6.6}, {45.3, 6.6}}).summary.length, 1e-6);
    // The heights the track was given.
    EXPECT_EQ(profile.points[0].height, 1200.0);
    EXPECT_NE(ReadFileBytes(dir.File("walk-heights.gpx")).find("<ele>1200</ele>"), std::string::npos);
    window->Close(true);
    Pump(100);

    // A table has no profile to offer: OK alone.
    ASSERT_TRUE(WriteFileBytes(dir.File("huts.csv"), "45.5,6.5\n"));
    Choose(dir.File("huts.csv"), dir.File("huts-heights.csv"));
    style = 0;
    wxTEST_DIALOG(f->GetEventHandler()->ProcessEvent(click), Options(), ExpectDialog<wxMessageDialog>([&](wxMessageDialog& d) {
                      style = d.GetMessageDialogStyle();
                      return wxID_OK;
                  }));
    EXPECT_TRUE(style & wxOK);
    EXPECT_FALSE(style & wxYES_NO);
}
