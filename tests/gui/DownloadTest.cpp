// File > Download Tiles..., and the download offered after the missing-tile
// question: from a tile server of the test's own on the loopback, named by
// KESTROME_MIRROR as a user would name a mirror.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>

#include <wx/choicdlg.h>
#include <wx/dir.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include "GuiSupport.h"
#include "MainFrame.h"
#include "TestSupport.h"

extern char** environ;

namespace
{
const char* const kNoServer = "http://127.0.0.1:9/";

class DownloadTest : public ShownFrameTest
{
protected:
    pid_t server = -1;

    void SetUp() override
    {
        ShownFrameTest::SetUp();
        ASSERT_TRUE(wxFileName::Mkdir(dir.File("tiles")));
        ASSERT_TRUE(wxFileName::Mkdir(dir.File("root")));
        f->m_hgtFolderText->SetValue(dir.File("tiles"));
        // The server makes the terrain tiles N45E006 and N45E007 itself.
        const std::string script = std::string(KESTROME_SOURCE_DIR) + "/tests/fetch/server.py";
        const std::string root = std::string(dir.File("root").utf8_str());
        const std::string port = std::string(dir.File("port").utf8_str());
        const std::string log = std::string(dir.File("requests.log").utf8_str());
        const std::string rules = std::string(dir.File("rules.json").utf8_str());
        const char* argv[] = {"/usr/bin/python3", script.c_str(), "--root", root.c_str(), "--port-file",
                              port.c_str(), "--log", log.c_str(), "--rules", rules.c_str(),
                              "--make-terrain", "N45E006", "N45E007", nullptr};
        ASSERT_EQ(posix_spawn(&server, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ), 0);
        ASSERT_TRUE(PumpUntil([&] { return wxFileName::FileExists(dir.File("port")); }, 20000));
        const std::string url = "http://127.0.0.1:" + ReadFileBytes(dir.File("port")) + "/";
        setenv("KESTROME_MIRROR", url.c_str(), 1);
    }
    void TearDown() override
    {
        setenv("KESTROME_MIRROR", kNoServer, 1);
        if (server > 0)
        {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
        ShownFrameTest::TearDown();
    }
    std::string Served(const char* name) const
    {
        return ReadFileBytes(dir.File(wxString("root/skadi/N45/") + name));
    }
    /// The folder's names, hidden ones included.
    std::vector<wxString> Listing() const
    {
        std::vector<wxString> names;
        wxDir folder(dir.File("tiles"));
        wxString name;
        for (bool more = folder.GetFirst(&name, "", wxDIR_FILES | wxDIR_HIDDEN); more; more = folder.GetNext(&name))
            names.push_back(name);
        std::sort(names.begin(), names.end());
        return names;
    }
};

ExpectDialog<wxSingleChoiceDialog> Pick(int choice)
{
    return ExpectDialog<wxSingleChoiceDialog>([choice](wxSingleChoiceDialog& d) {
        d.SetSelection(choice);
        return wxID_OK;
    });
}

ExpectDialog<wxMessageDialog> Answer(int answer, wxString& text)
{
    return ExpectDialog<wxMessageDialog>([answer, &text](wxMessageDialog& d) {
        text = d.GetMessage();
        return answer;
    });
}
}

TEST_F(DownloadTest, TheMenuFetchesFromTheSourceChosenAndSaysWhatItDid)
{
    TypeGrid(f, "45.9", "6.1", "45.1", "7.5", "0.1");
    wxMenuBar* bar = f->GetMenuBar();
    const int id = bar->FindMenuItem("File", "Download Tiles...");
    ASSERT_NE(id, wxNOT_FOUND);

    std::vector<wxString> offered;
    wxString summary;
    const auto pick = [&offered](int choice) {
        return ExpectDialog<wxSingleChoiceDialog>([&offered, choice](wxSingleChoiceDialog& d) {
            offered.clear();
            for (wxWindow* child : d.GetChildren())
                if (auto* list = dynamic_cast<wxListBox*>(child))
                {
                    for (unsigned k = 0; k < list->GetCount(); ++k)
                        offered.push_back(list->GetString(k));
                    // Room for every line: a theme's row is the font's
                    // height and a few pixels of padding (6 with the default).
                    EXPECT_GE(list->GetMinClientSize().y, static_cast<int>(list->GetCount()) * (list->GetCharHeight() + 6));
                    EXPECT_LE(list->GetMinClientSize().y + 100, d.GetClientSize().y);
                }
            EXPECT_EQ(d.GetSelection(), 0);   // Copernicus GLO-30 first
            d.SetSelection(choice);
            return wxID_OK;
        });
    };
    wxCommandEvent click(wxEVT_MENU, id);
    wxTEST_DIALOG(f->GetEventHandler()->ProcessEvent(click), pick(2), Answer(wxID_OK, summary));
    ASSERT_EQ(offered.size(), 3u);
    EXPECT_EQ(offered[0], "Copernicus GLO-30 (30 m, a GeoTIFF a tile): 2 tiles, about 50.0 MB");
    EXPECT_EQ(offered[1], "Copernicus GLO-90 (90 m, a GeoTIFF a tile): 2 tiles, about 5.6 MB");
    EXPECT_EQ(offered[2], "the terrain tiles (30 m, gzipped SRTM tiles): 2 tiles, about 26.0 MB");
    EXPECT_TRUE(summary.StartsWith("Fetched 2 tiles (")) << summary;
    EXPECT_TRUE(summary.Contains("from the terrain tiles")) << summary;
    // The bytes served, under the tiles' names, and nothing hidden left but
    // the note that this mirror gives tiles.
    EXPECT_EQ(ReadFileBytes(dir.File("tiles/N45E006.hgt.gz")), Served("N45E006.hgt.gz"));
    EXPECT_EQ(ReadFileBytes(dir.File("tiles/N45E007.hgt.gz")), Served("N45E007.hgt.gz"));
    EXPECT_EQ(Listing(), (std::vector<wxString>{".absent-tiles.kestrome", "N45E006.hgt.gz", "N45E007.hgt.gz"}));
    EXPECT_EQ(f->m_fetchSource, FetchSource::TerrainTiles);

    // Again: nothing is missing now, from any source; the one chosen last comes first.
    wxTEST_DIALOG(f->GetEventHandler()->ProcessEvent(click),
                  ExpectDialog<wxSingleChoiceDialog>([&](wxSingleChoiceDialog& d) {
                      EXPECT_EQ(d.GetSelection(), 2);
                      return wxID_OK;
                  }),
                  Answer(wxID_OK, summary));
    EXPECT_EQ(summary, "Nothing to fetch: the folder has every tile of the terrain tiles that the grid needs.");
}

TEST_F(DownloadTest, CancelAtTheMissingTileQuestionOffersTheDownloadThenTheExportRuns)
{
    ASSERT_TRUE(WriteTile(dir.File("tiles/N45E006.hgt"), 1201, [](int i, int j) { return i + j; }));
    f->m_fetchSource = FetchSource::TerrainTiles;
    TypeGrid(f, "45.9", "6.5", "45.1", "7.2", "0.05");
    f->m_outputFileText->SetValue(dir.File("grid.csv"));
    wxString question, offer, summary, done;
    wxTEST_DIALOG(
        {
            wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
            click.SetEventObject(f->m_executeButton);
            f->m_executeButton->GetEventHandler()->ProcessEvent(click);
            Pump(300);   // the success box comes once the handler has returned
        },
        Answer(wxID_CANCEL, question), Answer(wxID_YES, offer), Answer(wxID_OK, summary), Answer(wxID_OK, done));
    EXPECT_TRUE(question.StartsWith("Missing HGT files:\n\nN45E007.hgt\n\n")) << question;
    EXPECT_EQ(offer, "Download the missing tile from the terrain tiles (about 13.0 MB)?");
    EXPECT_TRUE(summary.StartsWith("Fetched 1 tile (")) << summary;
    EXPECT_EQ(done, "Completed Succesfully.");
    EXPECT_EQ(ReadFileBytes(dir.File("tiles/N45E007.hgt.gz")), Served("N45E007.hgt.gz"));

    // The export read the tile fetched: as the command line writes the same
    // grid (under the same name, which the trailer gives).
    ASSERT_TRUE(wxFileName::Mkdir(dir.File("cli")));
    const wxString command = wxString::Format(
        "%s grid --quiet --top=45.9 --left=6.5 --bottom=45.1 --right=7.2 --resolution=0.05 %s %s", KESTROME_CLI_PATH,
        dir.File("tiles"), dir.File("cli/grid.csv"));
    ASSERT_EQ(wxExecute(command, wxEXEC_SYNC), 0) << command;
    EXPECT_EQ(ReadFileBytes(dir.File("grid.csv")), ReadFileBytes(dir.File("cli/grid.csv")));
}

TEST_F(DownloadTest, CancelInTheProgressDialogKeepsThePartialTileHidden)
{
    // N45E007 comes a kilobyte every tenth of a second: slow enough to click.
    ASSERT_TRUE(WriteFileBytes(dir.File("rules.json"), "{\"skadi/N45/N45E007.hgt.gz\": \"slow\"}"));
    TypeGrid(f, "45.9", "7.1", "45.1", "7.5", "0.1");
    const wxString partial = dir.File("tiles/.N45E007.hgt.gz.part-fetch");
    wxString summary;
    bool clicked = false;
    {
        CancelProgress cancel([&] { return wxFileName::FileExists(partial) && wxFileName::GetSize(partial) >= 2048; });
        wxCommandEvent click(wxEVT_MENU, f->GetMenuBar()->FindMenuItem("File", "Download Tiles..."));
        wxTEST_DIALOG(f->GetEventHandler()->ProcessEvent(click), Pick(2), Answer(wxID_OK, summary));
        clicked = cancel.Clicked();
    }
    ASSERT_TRUE(clicked) << "the progress dialog's Cancel button never showed";
    EXPECT_TRUE(summary.Contains("Stopped before the end")) << summary;
    // Nothing under the tile's name; what came is kept hidden, as it was served.
    EXPECT_EQ(Listing(), std::vector<wxString>{".N45E007.hgt.gz.part-fetch"});
    const std::string kept = ReadFileBytes(dir.File("tiles/.N45E007.hgt.gz.part-fetch"));
    EXPECT_EQ(kept, Served("N45E007.hgt.gz").substr(0, kept.size()));
}
