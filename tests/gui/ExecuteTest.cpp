// EXECUTE from end to end on a real main window, with the program's own log
// target showing its message boxes (answered in-process).
#include <gtest/gtest.h>

#include <wx/checkbox.h>

#include <chrono>
#include <cmath>

#include <sys/stat.h>
#include <unistd.h>

#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "GuiSupport.h"
#include "TestSupport.h"

namespace
{
/// What one message box showed.
struct Box
{
    wxString text;
    long style = 0;
    bool busy = false;
    bool afterHandler = false;
};

class ExecuteTest : public ShownFrameTest
{
protected:
    bool handlerReturned = false;
    std::vector<Box> boxes;

    void SetUp() override
    {
        ShownFrameTest::SetUp();
        ASSERT_TRUE(wxFileName::Mkdir(dir.File("tiles")));
        ASSERT_TRUE(WriteTile(dir.File("tiles/N45E006.hgt"), 1201, [](int i, int j) { return i + j; }));
        f->m_hgtFolderText->SetValue(dir.File("tiles"));
    }

    ExpectDialog<wxMessageDialog> Record(int answer)
    {
        return ExpectDialog<wxMessageDialog>([this, answer](wxMessageDialog& d) {
            boxes.push_back({d.GetMessage(), d.GetMessageDialogStyle(), wxIsBusy(), handlerReturned});
            return answer;
        });
    }

    /// Presses EXECUTE and lets the program show what it shows afterwards;
    /// up to three message boxes are answered (OK, or the given answers).
    void Execute(int first = wxID_OK, int second = wxID_OK, int third = wxID_OK)
    {
        handlerReturned = false;
        boxes.clear();
        f->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        EXPECT_TRUE(f->m_executeButton->IsEnabled());
        wxTEST_DIALOG({
                          wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
                          click.SetEventObject(f->m_executeButton);
                          f->m_executeButton->GetEventHandler()->ProcessEvent(click);
                          handlerReturned = true;
                          Pump(300);
                      },
                      Record(first).Optional(), Record(second).Optional(), Record(third).Optional());
    }

    void SingleFile(const wxString& tile, const wxString& output)
    {
        f->m_singleFileRadio->SetValue(true);
        f->m_singleFileMode = true;
        f->m_hgtFileText->SetValue(tile);
        f->m_outputFileText->SetValue(output);
    }
    void GridMode(const wxString& output, const wxString& top, const wxString& left, const wxString& bottom,
                  const wxString& right, const wxString& resolution)
    {
        f->m_gridRadio->SetValue(true);
        f->m_singleFileMode = false;
        f->m_outputFileText->SetValue(output);
        f->m_topLatitudeText->SetValue(top);
        f->m_leftLongitudeText->SetValue(left);
        f->m_bottomLatitudeText->SetValue(bottom);
        f->m_rightLongitudeText->SetValue(right);
        f->m_gridResolutionText->SetValue(resolution);
    }
};
}

TEST_F(ExecuteTest, OneTileInTheFormatOfTheExtension)
{
    struct Case { const char* name; bool mapArray; };
    const Case cases[] = {{"out.csv", false}, {"out.warray", true}, {"out.WARRAY", false},
                          {"out.Warray", false}, {"out.txt", false}, {"noextension", false}};
    for (const auto& c : cases)
    {
        SingleFile(dir.File("tiles/N45E006.hgt"), dir.File(c.name));
        Execute();
        ASSERT_EQ(boxes.size(), 1u) << c.name;
        EXPECT_EQ(boxes[0].text, "Completed Succesfully.");
        EXPECT_FALSE(boxes[0].style & wxICON_ERROR);
        EXPECT_TRUE(boxes[0].afterHandler);   // shown once the handler has returned
        EXPECT_FALSE(boxes[0].busy);
        const std::string text = ReadFileBytes(dir.File(c.name));
        const std::string firstLine = text.substr(3, text.find('\n') - 3);
        EXPECT_EQ(firstLine == "46,6", c.mapArray) << c.name << ": " << firstLine.substr(0, 20);
        EXPECT_FALSE(f->m_hgtTile.IsLoaded());
    }
}

TEST_F(ExecuteTest, EveryFormatWritesTheCommandLinesBytes)
{
    // A void block: the heightmaps fill it, the other formats keep it.
    ASSERT_TRUE(WriteTile(dir.File("tiles/N45E006.hgt"), 1201, [](int i, int j) {
        return i > 100 && i < 130 && j > 200 && j < 260 ? -32768 : (i * 3 + j * 7) % 1500 + 20;
    }));
    ASSERT_TRUE(wxFileName::Mkdir(dir.File("window")));
    ASSERT_TRUE(wxFileName::Mkdir(dir.File("cli")));
    struct Sidecar { const char* ext; const char* beside; };
    const Sidecar formats[] = {{"asc", "prj"}, {"xyz", nullptr}, {"png", "pgw"}, {"r16", "hdr"}};
    for (bool grid : {false, true})
        for (const Sidecar& format : formats)
        {
            const wxString name = wxString(grid ? "grid." : "tile.") + format.ext;
            const wxString window = dir.File("window/" + name), cli = dir.File("cli/" + name);
            wxString command;
            if (grid)
            {
                GridMode(window, "45.9", "6.5", "45.1", "7.2", "0.004");   // reaching into a missing tile
                Execute(wxID_OK);                                          // Proceed
                command = wxString::Format("%s grid --quiet --missing=proceed --top=45.9 --left=6.5 --bottom=45.1 "
                                           "--right=7.2 --resolution=0.004 %s %s",
                                           KESTROME_CLI_PATH, dir.File("tiles"), cli);
            }
            else
            {
                SingleFile(dir.File("tiles/N45E006.hgt"), window);
                Execute();
                command = wxString::Format("%s tile --quiet %s %s", KESTROME_CLI_PATH, dir.File("tiles/N45E006.hgt"),
                                           cli);
            }
            wxArrayString out, err;
            EXPECT_EQ(wxExecute(command, out, err, wxEXEC_SYNC), 0) << name;
            // A heightmap's mapping and engine numbers follow the success in
            // a box of their own, as the command line says them.
            const bool heightmap = format.ext == std::string("png") || format.ext == std::string("r16");
            ASSERT_EQ(boxes.size(), (grid ? 1u : 0u) + (heightmap ? 2u : 1u)) << name;
            EXPECT_EQ(boxes[grid ? 1 : 0].text, "Completed Succesfully.") << name;
            if (heightmap)
            {
                wxString said = window + "\n";
                for (const wxString& line : err)
                    said += "\n" + line.AfterFirst(':').AfterFirst(':').Mid(1);
                EXPECT_EQ(boxes.back().text, said) << name;
                EXPECT_TRUE(boxes.back().text.Contains("Unreal: Z scale")) << name;
            }
            const std::string written = ReadFileBytes(window);
            EXPECT_GT(written.size(), 1000u) << name;
            EXPECT_EQ(ReadFileBytes(cli), written) << name;
            if (format.beside)
            {
                wxFileName beside(window), cliBeside(cli);
                beside.SetExt(format.beside);
                cliBeside.SetExt(format.beside);
                EXPECT_FALSE(ReadFileBytes(beside.GetFullPath()).empty()) << beside.GetFullPath();
                EXPECT_EQ(ReadFileBytes(cliBeside.GetFullPath()), ReadFileBytes(beside.GetFullPath())) << name;
            }
        }
}

TEST_F(ExecuteTest, NativeGreysTheResolutionOutAndWritesTheTilesOwnSamples)
{
    // Only in grid mode, and it greys the resolution box out.
    EXPECT_FALSE(f->m_nativeCheck->IsEnabled());
    f->SelectMode(false);
    EXPECT_TRUE(f->m_nativeCheck->IsEnabled());
    EXPECT_TRUE(f->m_gridResolutionText->IsEnabled());
    const auto tick = [this](bool on) {
        f->m_nativeCheck->SetValue(on);
        wxCommandEvent click(wxEVT_CHECKBOX, f->m_nativeCheck->GetId());
        click.SetEventObject(f->m_nativeCheck);
        click.SetInt(on);
        f->m_nativeCheck->GetEventHandler()->ProcessEvent(click);
    };
    tick(true);
    EXPECT_FALSE(f->m_gridResolutionText->IsEnabled());
    tick(false);
    EXPECT_TRUE(f->m_gridResolutionText->IsEnabled());
    tick(true);

    // The box it greys out is not read: even empty, the grid is the tiles'.
    f->m_outputFileText->SetValue(dir.File("native.asc"));
    TypeGrid(f, "45.80001", "6.4996", "45.2", "6.9", "");
    Execute();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Completed Succesfully.");
    EXPECT_EQ(boxes[1].text, dir.File("native.asc") + "\n\n" +
                                 wxString::FromUTF8("on the lattice of N45E006.hgt, 1/1200\u00B0 apart: latitudes 45.8 to "
                                                    "45.2, longitudes 6.5 to 6.9 (481 x 721 samples)."));
    const wxString command = wxString::Format("%s grid --quiet --top=45.80001 --left=6.4996 --bottom=45.2 --right=6.9 "
                                              "--resolution=native %s %s",
                                              KESTROME_CLI_PATH, dir.File("tiles"), dir.File("cli.asc"));
    wxArrayString out, err;
    EXPECT_EQ(wxExecute(command, out, err, wxEXEC_SYNC), 0);
    EXPECT_EQ(ReadFileBytes(dir.File("cli.asc")), ReadFileBytes(dir.File("native.asc")));

    f->SelectMode(true);
    EXPECT_FALSE(f->m_nativeCheck->IsEnabled());
    EXPECT_FALSE(f->m_gridResolutionText->IsEnabled());
}

TEST_F(ExecuteTest, AGridOfMoreThanAGigabyteIsAskedAbout)
{
    // A billion points as a PNG heightmap: about 1.3 GB, and the disk can
    // take it (a PNG has no least size), so the question comes.
    GridMode(dir.File("huge.png"), "46", "6", "45", "7", "0.0000316");
    Execute(wxID_NO);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "This grid has 1001532609 points, about 1.3 GB. Continue?");
    EXPECT_FALSE(wxFileName::FileExists(dir.File("huge.png")));
    // A small one is not asked about: only the success follows, and the
    // heightmap's mapping.
    GridMode(dir.File("small.png"), "46", "6", "45", "7", "0.01");
    Execute();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Completed Succesfully.");
    EXPECT_TRUE(boxes[1].text.StartsWith(dir.File("small.png") + "\n\nheightmap 101 x 101: ")) << boxes[1].text;
}

TEST_F(ExecuteTest, ATileThatDoesNotLoadShowsOnlyTheLoadersReport)
{
    ASSERT_TRUE(WriteFileBytes(dir.File("tiles/N01E001.hgt"), "too short"));
    SingleFile(dir.File("tiles/N01E001.hgt"), dir.File("out.csv"));
    Execute(wxID_CANCEL);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Error: Unsupported HGT file size: " + dir.File("tiles/N01E001.hgt"));
    EXPECT_TRUE(boxes[0].style & wxICON_ERROR);
    EXPECT_FALSE(boxes[0].busy);
    EXPECT_FALSE(wxFileName::FileExists(dir.File("out.csv")));
    EXPECT_FALSE(f->m_hgtTile.IsLoaded());

    // Pressing again loads the file afresh.
    ASSERT_TRUE(WriteTile(dir.File("tiles/N01E001.hgt"), 1201, [](int, int) { return 3; }));
    Execute();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Completed Succesfully.");
}

TEST_F(ExecuteTest, ATileWhoseNameGivesNoCornerIsRefused)
{
    // A tile's size under a name that says nowhere: no file placed at 0N 0E.
    ASSERT_TRUE(WriteTile(dir.File("tiles/foo.hgt"), 1201, [](int, int) { return 3; }));
    SingleFile(dir.File("tiles/foo.hgt"), dir.File("foo.csv"));
    Execute(wxID_CANCEL);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "cannot tell the tile's position from its name: foo.hgt (expected a name like N45E006.hgt)");
    EXPECT_TRUE(boxes[0].style & wxICON_ERROR);
    EXPECT_FALSE(wxFileName::FileExists(dir.File("foo.csv")));

    // The names the tile folder takes still convert, in any case and packed.
    for (const char* name : {"n45e006.hgt", "N45E006.SRTMGL1.hgt", "s01w002.HGT"})
    {
        ASSERT_TRUE(WriteTile(dir.File(wxString("tiles/") + name), 1201, [](int, int) { return 3; }));
        SingleFile(dir.File(wxString("tiles/") + name), dir.File("named.csv"));
        Execute();
        ASSERT_EQ(boxes.size(), 1u) << name;
        EXPECT_EQ(boxes[0].text, "Completed Succesfully.") << name;
    }
}

TEST_F(ExecuteTest, AGridWithItsMissingTileQuestion)
{
    // Only N45E006 is there. The grid's top row and its column at 7 lie on
    // that tile's edges, which it holds; the column at 7.5 needs N45E007,
    // whose northern edge holds the top row's point there.
    GridMode(dir.File("grid.csv"), "46", "6", "45", "7.5", "0.5");
    Execute(wxID_OK);   // Proceed
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(boxes[0].text.StartsWith("Missing HGT files:\n\nN45E007.hgt\n\n")) << boxes[0].text;
    EXPECT_FALSE(boxes[0].busy);   // the question comes before the busy cursor
    EXPECT_EQ(boxes[1].text, "Completed Succesfully.");
    const auto lines = SplitLines(ReadFileBytes(dir.File("grid.csv")));
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[1], "46,0,600,1200,0,");       // the tile's northern row
    EXPECT_EQ(lines[3], "45,1200,1800,2400,0,");   // its southern row, to its south-east corner

    // Stop at the question, and say no to the download offered then:
    // nothing more happens.
    wxRemoveFile(dir.File("grid.csv"));
    Execute(wxID_CANCEL, wxID_NO);
    ASSERT_EQ(boxes.size(), 2u);
    // In Copernicus tiles, which hold their northern edges only: N45E007
    // and N44E007, whose northern edge is the grid's bottom row at 7.5.
    EXPECT_EQ(boxes[1].text, "Download the 2 missing tiles from Copernicus GLO-30 (about 50.0 MB)?");
    EXPECT_FALSE(wxFileName::FileExists(dir.File("grid.csv")));
}

TEST_F(ExecuteTest, InvalidGridsAreRefusedBeforeAnyQuestion)
{
    struct Case { const char* top; const char* left; const char* bottom; const char* right; const char* res;
                  const char* why; };
    const Case cases[] = {
        {"46", "6", "46", "7", "0.5", "Top (46) must be north of Bottom (46)."},
        {"46", "7", "45", "7", "0.5", "Right (7) must be east of Left (7)."},
        {"45", "6", "46", "7", "0.5", "Top (45) must be north of Bottom (46)."},
        {"46", "6", "45", "7", "0", "Resolution must be greater than 0."},
        {"46", "6", "45", "7", "-0.5", "Resolution must be greater than 0."},
        {"46", "6", "45", "7", "0.0000000001", "Resolution (1e-10) gives more than 2147483646 points along a side."},
        {"1e300", "6", "-1e300", "7", "1", "The grid spans more than the globe"},
        {"46", "-1e15", "45", "1e15", "0.5", "The grid spans more than the globe"},
        {"1000000", "-1000000", "-1000000", "1000000", "1000", "The grid spans more than the globe"},
        {"90.5", "0", "-90", "1", "0.5", "The grid spans more than the globe"},     // over more than 180 degrees
        {"46", "-180", "45", "180.5", "0.5", "The grid spans more than the globe"},  // over more than 360 degrees
        // Boxes the form cannot read: the setting behind them is not what the user typed.
        {"", "6", "45", "7", "0.5", "Top is empty."},
        {"46", "6", "45", "7", "0,05,1", "Resolution (0,05,1) is not a number."},
        {"46", "6", "45", "7", "0.5,1", "Resolution (0.5,1) is not a number."},
        {"44.9abc", "6", "45", "7", "0.5", "Top (44.9abc) is not a number."},
        {"46", "abc", "45", "7", "0.5", "Left (abc) is not a number."},
        {"46", "6", "45", "", "0.5", "Right is empty."},
    };
    for (const auto& c : cases)
    {
        GridMode(dir.File("bad.csv"), c.top, c.left, c.bottom, c.right, c.res);
        Execute(wxID_OK, wxID_CANCEL);
        ASSERT_EQ(boxes.size(), 1u) << "asked something before refusing " << c.top << " " << c.res;
        EXPECT_TRUE(boxes[0].text.StartsWith(wxString("Error: Invalid grid coordinate settings.\n") + c.why))
            << boxes[0].text;
        EXPECT_TRUE(boxes[0].style & wxICON_ERROR);
        EXPECT_FALSE(boxes[0].busy);
        EXPECT_FALSE(wxFileName::FileExists(dir.File("bad.csv")));
    }
}

TEST_F(ExecuteTest, ANumberBoxTheFormCannotReadDoesNotStopASingleTile)
{
    SingleFile(dir.File("tiles/N45E006.hgt"), dir.File("one.csv"));
    f->m_topLatitudeText->SetValue("not a number");
    Execute();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Completed Succesfully.");
}

TEST_F(ExecuteTest, AGridFromAFolderThatIsGoneIsRefusedBeforeAnyQuestion)
{
    f->m_hgtFolderText->SetValue(dir.File("gone"));
    GridMode(dir.File("grid.csv"), "46", "6", "45", "7", "0.5");
    Execute(wxID_OK, wxID_CANCEL);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Error: Invalid Path to SRTM HGT Files: " + dir.File("gone"));
    EXPECT_FALSE(wxFileName::FileExists(dir.File("grid.csv")));
}

TEST_F(ExecuteTest, OutputsThatWouldDestroyAnInputOrHangAreRefused)
{
    const wxString tile = dir.File("tiles/N45E006.hgt");
    const std::string tileBytes = ReadFileBytes(tile);
    ASSERT_EQ(link(tile.fn_str(), dir.File("same.csv").fn_str()), 0);
    ASSERT_EQ(link(tile.fn_str(), dir.File("tiles/also.csv").fn_str()), 0);
    ASSERT_EQ(mkfifo(dir.File("fifo.csv").fn_str(), 0644), 0);
    struct Case { bool single; wxString output; wxString text; };
    const Case cases[] = {
        {true, tile, "Error - an output file may not be named like an HGT tile:\n" + tile + "\n"},
        {true, dir.File("same.csv"), "Error - the output file is an input tile:\n" + dir.File("same.csv") + "\n"},
        {false, dir.File("tiles/also.csv"), "Error - the output file is an input tile:\n" + dir.File("tiles/also.csv") + "\n"},
        {false, dir.File("new.hgt.gz"), "Error - an output file may not be named like an HGT tile:\n" + dir.File("new.hgt.gz") + "\n"},
        {true, dir.File("fifo.csv"), "Error - the output is not a regular file:\n" + dir.File("fifo.csv") + "\n"},
    };
    for (const auto& c : cases)
    {
        if (c.single)
            SingleFile(tile, c.output);
        else
            GridMode(c.output, "45.5", "6.5", "45.25", "6.75", "0.25");
        Execute(wxID_OK, wxID_CANCEL);
        ASSERT_EQ(boxes.size(), 1u) << c.output;
        EXPECT_EQ(boxes[0].text, c.text);
        EXPECT_EQ(ReadFileBytes(tile), tileBytes) << "the tile was touched";
    }
    EXPECT_FALSE(wxFileName::FileExists(dir.File("new.hgt.gz")));
}

TEST_F(ExecuteTest, ARelativeTileNameIsTakenInTheTileFolder)
{
    wxFileName::SetCwd("/");   // a folder with no tile in it, as after another chooser
    SingleFile("N45E006.hgt", dir.File("relative.warray"));
    Execute();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Completed Succesfully.");
    EXPECT_TRUE(wxFileName::FileExists(dir.File("relative.warray")));
}

TEST_F(ExecuteTest, AGridWithATileThatFailsToLoadIsNoSuccess)
{
    ASSERT_TRUE(WriteFileBytes(dir.File("tiles/N45E007.hgt"), "broken"));
    GridMode(dir.File("grid.csv"), "45.5", "6.5", "45", "7.5", "0.5");
    Execute();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Error: Unsupported HGT file size: " + dir.File("tiles/N45E007.hgt"));
    const auto lines = SplitLines(ReadFileBytes(dir.File("grid.csv")));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], "45.5,1200,1800,-999,");   // no data, not sea level
}

TEST_F(ExecuteTest, ALongListOfMissingTilesNamesTwentyOfThem)
{
    // The whole globe from a folder holding one tile: the check and its
    // question come quickly and the box stays the height of a few lines.
    GridMode(dir.File("globe.csv"), "90", "-180", "-90", "180", "0.1");
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration untilAsked{};
    wxTEST_DIALOG(
        {
            wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
            f->m_executeButton->GetEventHandler()->ProcessEvent(click);
        },
        ExpectDialog<wxMessageDialog>([&](wxMessageDialog& d) {
            untilAsked = std::chrono::steady_clock::now() - start;
            boxes.push_back({d.GetMessage()});
            return wxID_CANCEL;
        }),
        Record(wxID_NO));
    ASSERT_EQ(boxes.size(), 2u);
    // The download offered then: a tile a cell but N45E006's, the 180th
    // meridian's in W180's.
    EXPECT_EQ(boxes[1].text, "Download the 64799 missing tiles from Copernicus GLO-30 (about 1.2 TB)?");
    const wxString& text = boxes[0].text;
    EXPECT_TRUE(text.StartsWith("Missing HGT files:\n\nN00E000.hgt, N00E001.hgt, ")) << text;
    std::size_t names = 0;
    for (std::size_t at = text.find(".hgt"); at != wxString::npos; at = text.find(".hgt", at + 1))
        ++names;
    EXPECT_EQ(names, 20u);
    // 180 rows of 360 tiles, all but N45E006: the pole's and the 180th
    // meridian's points lie on the edges of tiles already listed.
    EXPECT_TRUE(text.Contains(wxString::FromUTF8("N00E019.hgt \xE2\x80\xA6 and 64779 more\n\n Click Proceed"))) << text;
    const double ms = std::chrono::duration<double, std::milli>(untilAsked).count();
    RecordProperty("whole_globe_question_ms", static_cast<int>(ms));
    std::printf("The whole globe's missing-tile question came after %.0f ms\n", ms);
}

TEST_F(ExecuteTest, NotANumberAndInfinityAreRefused)
{
    const double bad[] = {NAN, INFINITY, -INFINITY};
    for (double value : bad)
        for (int setting = 0; setting < 5; ++setting)
        {
            GridMode(dir.File("bad.csv"), "46", "6", "45", "7", "0.5");
            f->TransferDataFromWindow();
            double* const settings[] = {&f->m_topLatitude, &f->m_leftLongitude, &f->m_bottomLatitude,
                                        &f->m_rightLongitude, &f->m_gridResolution};
            wxTextCtrl* const texts[] = {f->m_topLatitudeText, f->m_leftLongitudeText, f->m_bottomLatitudeText,
                                         f->m_rightLongitudeText, f->m_gridResolutionText};
            *settings[setting] = value;
            // As typed: the box holds no number the validator takes, so the setting stays.
            texts[setting]->SetValue(std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf");
            Execute(wxID_CANCEL, wxID_CANCEL);
            ASSERT_FALSE(boxes.empty());
            const char* const names[] = {"Top", "Left", "Bottom", "Right", "Resolution"};
            EXPECT_EQ(boxes.back().text,
                      wxString::Format("Error: Invalid grid coordinate settings.\n%s (%s) is not a number.",
                                       names[setting], texts[setting]->GetValue()))
                << value << " in " << setting;
            EXPECT_FALSE(wxFileName::FileExists(dir.File("bad.csv")));
        }
}

TEST_F(ExecuteTest, BoundsOffTheGlobeGiveSeaLevelRows)
{
    // Beyond the pole and past 360 degrees east no tile exists: after the
    // question every point is written as sea level, and nothing fails.
    GridMode(dir.File("off.csv"), "95", "400", "94", "401", "0.5");
    Execute(wxID_OK);
    ASSERT_EQ(boxes.size(), 2u);
    // N94E040's northern and eastern edges hold the points at 95 and 401.
    EXPECT_TRUE(boxes[0].text.StartsWith("Missing HGT files:\n\nN94E040.hgt\n\n")) << boxes[0].text;
    EXPECT_EQ(boxes[1].text, "Completed Succesfully.");
    const auto lines = SplitLines(ReadFileBytes(dir.File("off.csv")));
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[1], "95,0,0,0,");
    EXPECT_EQ(lines[3], "94,0,0,0,");
}

TEST_F(ExecuteTest, AGeoTiffTileAndAGridOverOneWriteTheCommandLinesBytes)
{
    // A Copernicus tile above 50 degrees: cells half as wide again as high,
    // heights with fractions.
    TestGeoTiff raster;
    raster.top = 58;
    raster.rows = 36;
    raster.columns = 24;
    raster.longitudeStep = 1 / 24.0;
    raster.value = [](int i, int j) { return 300 + i * 2.25 + j * 0.5; };
    ASSERT_TRUE(wxFileName::Mkdir(dir.File("cop")));
    const wxString tile = dir.File("cop/Copernicus_DSM_COG_10_N57_00_E006_00_DEM.tif");
    ASSERT_TRUE(WriteGeoTiff(tile, raster));
    ASSERT_TRUE(wxFileName::Mkdir(dir.File("window")));
    ASSERT_TRUE(wxFileName::Mkdir(dir.File("cli")));
    for (bool grid : {false, true})
        for (const char* ext : {"asc", "csv", "warray", "png"})
        {
            const wxString name = wxString(grid ? "grid." : "tile.") + ext;
            const wxString window = dir.File("window/" + name), cli = dir.File("cli/" + name);
            wxString command;
            if (grid)
            {
                f->m_hgtFolderText->SetValue(dir.File("cop"));
                GridMode(window, "57.9", "6.1", "57.1", "6.9", "0.01");
                Execute();
                command = wxString::Format("%s grid --quiet --top=57.9 --left=6.1 --bottom=57.1 --right=6.9 "
                                           "--resolution=0.01 %s %s", KESTROME_CLI_PATH, dir.File("cop"), cli);
            }
            else
            {
                SingleFile(tile, window);
                Execute();
                command = wxString::Format("%s tile --quiet %s %s", KESTROME_CLI_PATH, tile, cli);
            }
            ASSERT_FALSE(boxes.empty()) << name;
            EXPECT_EQ(boxes[0].text, "Completed Succesfully.") << name;
            wxArrayString out, err;
            EXPECT_EQ(wxExecute(command, out, err, wxEXEC_SYNC), 0) << name;
            const std::string written = ReadFileBytes(window);
            EXPECT_GT(written.size(), 100u) << name;
            EXPECT_EQ(ReadFileBytes(cli), written) << name;
        }
    // The tile's own lattice, both steps kept; the grid's heights keep their fractions.
    const std::string asc = ReadFileBytes(dir.File("window/tile.asc"));
    EXPECT_NE(asc.find("ncols 24\nnrows 36\n"), std::string::npos) << asc.substr(0, 200);
    EXPECT_NE(asc.find("\ndx 0.041666666666666664\ndy 0.027777777777777776\n"), std::string::npos)
        << asc.substr(0, 200);
    EXPECT_NE(asc.find("\n300 300.5 301 "), std::string::npos) << asc.substr(0, 200);
    EXPECT_NE(ReadFileBytes(dir.File("window/grid.asc")).find(".25"), std::string::npos);
}
