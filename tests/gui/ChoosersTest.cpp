// The choosers and the overwrite question, on real dialogs.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>

#include <sys/stat.h>

#include "GuiSupport.h"
#include "TestSupport.h"
#include "kvChooserSeam.h"
#include "files/kvwxFileCommon.h"
#include "kvChoosers.h"

using kvFileCommon::DialogAnswer;

namespace
{
/// What the choosers asked of their dialogs, and the answers given back in turn.
struct ScriptedDialogs
{
    // Taken from the front, one for each dialog. Once it is empty, further dialogs are cancelled,
    // so a test that sets nothing gets a cancelled chooser.
    std::vector<DialogAnswer> answers;
    // One dialog as it was requested. The working folder is read at the moment of showing, which
    // is how the tests see that a chooser changed it beforehand. The path field repeats the
    // directory and is what the folder chooser's test reads.
    struct Seen
    {
        wxString title, directory, filename, wildcard, path;
        long style;
        int filterIndex;
        wxString cwd;
        bool isDirDialog;
    };
    // In the order of showing, so its size is also the number of dialogs a chooser opened.
    std::vector<Seen> seen;

    // The installed lambda keeps a pointer to this object, so the object has to stay in place and
    // outlive the chooser calls it answers.
    ScriptedDialogs()
    {
        kvFileCommon::SetDialogShowerForTesting([this](const kvFileCommon::DialogRequest& r, wxDialog& dialog) {
            Seen s{};
            s.cwd = wxFileName::GetCwd();
            s.title = r.title;
            s.directory = r.directory;
            s.filename = r.defaultName;
            s.wildcard = r.wildcard;
            s.style = r.style;
            s.filterIndex = r.filterIndex;
            s.path = r.directory;
            s.isDirDialog = dynamic_cast<wxDirDialog*>(&dialog) != nullptr;
            // Checked for each dialog that passes through here, so the single tests need not
            // repeat it.
            EXPECT_EQ(r.name, s.isDirDialog ? "wxDirCtrl" : "filedlg");
            // Recorded before an answer is looked up, so cancelled dialogs are counted as well.
            seen.push_back(s);
            if (answers.empty())
                return DialogAnswer{wxID_CANCEL, wxString(), wxString()};
            DialogAnswer a = answers.front();
            answers.erase(answers.begin());
            return a;
        });
    }
    // Without this the next dialog would call into an object that no longer exists.
    ~ScriptedDialogs() { kvFileCommon::SetDialogShowerForTesting(nullptr); }
};

// An OK answer for a full path, with the folder taken from it: /a/Grid.csv gives /a. The filter
// index keeps its default, and tests that need another one set it afterwards. The file need not
// exist.
DialogAnswer Chosen(const wxString& path)
{
    return {wxID_OK, path, wxFileName(path).GetPath()};
}

/// An overwrite question answered with `answer`; its message lands in `message`.
ExpectDialog<wxMessageDialog> Question(int answer, wxString* message = nullptr)
{
    // Captures by value, because the lambda is used after this function has returned. The string
    // that message points to must still exist when the question is answered.
    return ExpectDialog<wxMessageDialog>([=](wxMessageDialog& d) {
        if (message)
            *message = d.GetMessage();
        return answer;
    });
}

// A temporary folder, a log that records messages and the working folder to go back to. No main
// window is needed: the choosers are called with a null parent.
class ChoosersTest : public ::testing::Test
{
protected:
    TempDir dir;
    RecordingLog log;
    wxString savedCwd = wxFileName::GetCwd();
    // The output and input choosers change the working folder to their start folder. This runs
    // before the members are destroyed, so the process has left dir by then.
    void TearDown() override { wxFileName::SetCwd(savedCwd); }
    // The assertion returns from this function only: a failed write marks the test as failed, but
    // the test body goes on.
    void Touch(const wxString& name) { ASSERT_TRUE(WriteFileBytes(dir.File(name), "x")); }
};
}

TEST_F(ChoosersTest, TheOverwriteQuestion)
{
    // The button that closes the message box, and what AskOverwrite() must return for it.
    struct Case { int button; int answer; };
    // Closing the box without a choice counts as "Don't Save". The Help button carries the RENAME
    // label and comes back as wxID_DUPLICATE, while OK passes through unchanged.
    const Case cases[] = {
        {wxID_YES, wxID_YES}, {wxID_NO, wxID_NO}, {wxID_CANCEL, wxID_NO},
        {wxID_HELP, wxID_DUPLICATE}, {wxID_OK, wxID_OK},
    };
    for (const auto& c : cases)
    {
        wxString message, caption, yes, no, help;
        long style = 0;
        // Zero is none of the expected answers, so a question that is never asked fails the check.
        int answer = 0;
        wxTEST_DIALOG(answer = kvFileCommon::AskOverwrite(nullptr, "/out/Grid.csv"),
                      ExpectDialog<wxMessageDialog>([&](wxMessageDialog& d) {
                          message = d.GetMessage();
                          caption = d.GetCaption();
                          style = d.GetMessageDialogStyle();
                          yes = d.GetYesLabel();
                          no = d.GetNoLabel();
                          help = d.GetHelpLabel();
                          return c.button;
                      }));
        EXPECT_EQ(answer, c.answer) << c.button;
        EXPECT_EQ(message, "File already exists:\n\n/out/Grid.csv\n\nDo you want to Overwrite the file?\n"
                           "\nSelect RENAME to save new files as numbered versions.\n");
        EXPECT_EQ(caption, "Warning");
        // Comparing with the whole mask requires all of the bits; a plain test of the masked value
        // would pass with a single one set.
        EXPECT_EQ(style & (wxYES_NO | wxHELP | wxICON_WARNING), wxYES_NO | wxHELP | wxICON_WARNING);
        // Without this flag the Yes button, labelled OVERWRITE, is the default one.
        EXPECT_FALSE(style & wxNO_DEFAULT);
        EXPECT_EQ(yes, "OVERWRITE");
        EXPECT_EQ(no, "Don't Save");
        EXPECT_EQ(help, "RENAME");
    }
    wxString message;
    // With no path the message must leave out the colon and the name, not show an empty line for
    // it.
    wxTEST_DIALOG(kvFileCommon::AskOverwrite(nullptr, ""), Question(wxID_YES, &message));
    EXPECT_EQ(message, "File already exists!\n\nDo you want to Overwrite the file?\n"
                       "\nSelect RENAME to save new files as numbered versions.\n");
}

TEST_F(ChoosersTest, OutputChooserAcceptsANewName)
{
    ScriptedDialogs dialogs;
    // The extension is in capitals: the path must keep them, while the extension handed back is in
    // lower case.
    dialogs.answers = {Chosen(dir.File("Grid.WARRAY"))};
    wxString folder = dir.Path(), path, extension = "csv";
    EXPECT_EQ(kvFileCommon::ChooseOutFile(nullptr, "CSV|*.csv", folder, path, extension, "", ""), wxID_OK);
    EXPECT_EQ(path, dir.File("Grid.WARRAY"));
    EXPECT_EQ(extension, "warray");
    EXPECT_EQ(folder, dir.Path());
    ASSERT_EQ(dialogs.seen.size(), 1u);
    const auto& seen = dialogs.seen[0];
    EXPECT_EQ(seen.title, "Select Output File Name...");
    EXPECT_EQ(seen.directory, dir.Path());
    EXPECT_EQ(seen.filename, "*");            // no current path: "*" in the name field
    EXPECT_EQ(seen.cwd, dir.Path());          // the start folder became the working folder
    EXPECT_TRUE(seen.style & wxFD_SAVE);
    // The chooser asks its own question, which offers RENAME. With the dialog's built-in prompt as
    // well, the user would be asked twice.
    EXPECT_FALSE(seen.style & wxFD_OVERWRITE_PROMPT);
    EXPECT_EQ(seen.filterIndex, 0);
    EXPECT_TRUE(log.records.empty());
}

TEST_F(ChoosersTest, OutputChooserStartsInTheFolderWithTheCurrentName)
{
    ScriptedDialogs dialogs;
    ASSERT_TRUE(wxFileName::Mkdir(dir.File("sub")));
    // Only "sub" exists, so the search for a start folder goes up from sub/gone/deeper over
    // sub/gone to sub. Of the current path just the file name is used; its folder, /elsewhere,
    // plays no part.
    wxString folder = dir.File("sub/gone/deeper"), path = "/elsewhere/Old.csv", extension;
    EXPECT_EQ(kvFileCommon::ChooseOutFile(nullptr, "CSV|*.csv", folder, path, extension, "Title", ""), wxID_CANCEL);
    ASSERT_EQ(dialogs.seen.size(), 1u);
    EXPECT_EQ(dialogs.seen[0].title, "Title");
    EXPECT_EQ(dialogs.seen[0].directory, dir.File("sub"));
    EXPECT_EQ(dialogs.seen[0].filename, "Old.csv");
    // Cancelled at the first showing: nothing changes.
    EXPECT_EQ(path, "/elsewhere/Old.csv");
    // The caller's folder stays as it was passed in, and is not replaced by the existing parent
    // where the dialog started.
    EXPECT_EQ(folder, dir.File("sub/gone/deeper"));
    EXPECT_EQ(extension, "");
}

TEST_F(ChoosersTest, OverwriteKeepsTheName)
{
    Touch("Grid.csv");
    ScriptedDialogs dialogs;
    dialogs.answers = {Chosen(dir.File("Grid.csv"))};
    // A start folder other than the chosen file's, so that its replacement can be seen.
    wxString folder = "/", path, extension;
    wxString message;
    int result = 0;
    wxTEST_DIALOG(result = kvFileCommon::ChooseOutFile(nullptr, "*", folder, path, extension, "", ""),
                  Question(wxID_YES, &message));
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(path, dir.File("Grid.csv"));
    EXPECT_EQ(folder, dir.Path());
    EXPECT_TRUE(message.Contains(dir.File("Grid.csv")));
}

TEST_F(ChoosersTest, RenameTakesTheFirstFreeNumber)
{
    Touch("Grid.csv");
    Touch("Grid(1).csv");
    ScriptedDialogs dialogs;
    dialogs.answers = {Chosen(dir.File("Grid.csv"))};
    wxString folder, path, extension;
    int result = 0;
    wxTEST_DIALOG(result = kvFileCommon::ChooseOutFile(nullptr, "*", folder, path, extension, "", ""),
                  Question(wxID_HELP));
    EXPECT_EQ(result, wxID_OK);
    // Grid.csv and Grid(1).csv are both taken, so 2 is the first free number. It goes before the
    // extension.
    EXPECT_EQ(path, dir.File("Grid(2).csv"));
    EXPECT_EQ(extension, "csv");
    EXPECT_EQ(folder, dir.Path());
    EXPECT_FALSE(wxFileName::FileExists(dir.File("Grid(2).csv")));   // only chosen, not created
}

TEST_F(ChoosersTest, RenameWithEveryNumberTakenIsRefused)
{
    Touch("Grid.csv");
    // These are all the numbers the chooser tries. With one of them free, it would return that
    // name instead of refusing.
    for (int n = 1; n <= 9999; ++n)
        Touch(wxString::Format("Grid(%i).csv", n));
    ScriptedDialogs dialogs;
    dialogs.answers = {Chosen(dir.File("Grid.csv"))};
    wxString folder = "/start", path, extension;
    int result = 0;
    wxTEST_DIALOG(result = kvFileCommon::ChooseOutFile(nullptr, "*", folder, path, extension, "", ""),
                  Question(wxID_HELP));
    EXPECT_EQ(result, wxID_CANCEL);
    // The chosen name is not handed back after this refusal, and the folder also stays as it was.
    EXPECT_EQ(path, "");
    EXPECT_EQ(folder, "/start");
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_EQ(log.records[0].text, "Error saving to duplicate file name:\n" + dir.File("Grid.csv"));
    EXPECT_EQ(log.records[0].function, "kvFileCommon::ChooseOutFile");
}

TEST_F(ChoosersTest, DontSaveAndDismissalShowTheChooserAgain)
{
    Touch("Grid.csv");
    // wxID_NO is the "Don't Save" button, wxID_CANCEL a question closed without an answer.
    for (int refusal : {wxID_NO, wxID_CANCEL})
    {
        ScriptedDialogs dialogs;
        // The first two names are taken and bring a question each; New.csv is free and is accepted
        // without one. That makes three dialogs and two questions.
        dialogs.answers = {Chosen(dir.File("Grid.csv")), Chosen(dir.File("Grid.csv")), Chosen(dir.File("New.csv"))};
        wxString folder = "/start", path, extension;
        int result = 0;
        // The expectations are met in order: the first question gets the refusal under test, the
        // second a plain No.
        wxTEST_DIALOG(result = kvFileCommon::ChooseOutFile(nullptr, "*", folder, path, extension, "", ""),
                      Question(refusal), Question(wxID_NO));
        EXPECT_EQ(result, wxID_OK);
        EXPECT_EQ(dialogs.seen.size(), 3u);
        EXPECT_EQ(path, dir.File("New.csv"));
    }
}

TEST_F(ChoosersTest, DontSaveThenCancelKeepsTheRefusedName)
{
    Touch("Grid.CSV");
    ScriptedDialogs dialogs;
    dialogs.answers = {Chosen(dir.File("Grid.CSV"))};   // then the chooser is cancelled
    wxString folder = "/start", path, extension;
    int result = 0;
    wxTEST_DIALOG(result = kvFileCommon::ChooseOutFile(nullptr, "*", folder, path, extension, "", ""),
                  Question(wxID_NO));
    EXPECT_EQ(result, wxID_CANCEL);
    // The second showing finds no answer left in the script, and so is cancelled.
    EXPECT_EQ(dialogs.seen.size(), 2u);
    // The path already holds the refused name although the result is wxID_CANCEL, so a caller has
    // to go by the result before using the path. A chooser cancelled at its first showing leaves
    // the path untouched.
    EXPECT_EQ(path, dir.File("Grid.CSV"));
    EXPECT_EQ(extension, "csv");
    EXPECT_EQ(folder, dir.Path());   // its writability check passed
}

TEST_F(ChoosersTest, AFolderDeletedAfterTheListingIsRefused)
{
    ScriptedDialogs dialogs;
    // The folder is never created, which looks the same to the chooser as one removed while the
    // dialog was open.
    dialogs.answers = {Chosen(dir.File("deleted/out.csv"))};
    wxString folder = "/start", path, extension;
    EXPECT_EQ(kvFileCommon::ChooseOutFile(nullptr, "*", folder, path, extension, "", ""), wxID_CANCEL);
    // The path takes the refused name, but the folder does not change, because the check of it
    // failed.
    EXPECT_EQ(path, dir.File("deleted/out.csv"));
    EXPECT_EQ(folder, "/start");
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_EQ(log.records[0].text, "Error - folder does not exist:\n" + dir.File("deleted/out.csv") + "\n");
}

TEST_F(ChoosersTest, OutputsThatWouldDestroyATileOrHangAreRefused)
{
    // A folder that bears the name of an output file.
    ASSERT_TRUE(wxFileName::Mkdir(dir.File("Grid.csv")));
    // Opening a fifo for writing normally blocks until something reads from it, so it has to be
    // refused without being opened.
    ASSERT_EQ(mkfifo(dir.File("fifo.csv").fn_str(), 0644), 0);
    Touch("N45E006.hgt");
    struct Case { wxString name; wxString text; };
    // The %s is filled with the full path below. The name new.HGT does not exist and is in
    // capitals, so it can be refused for its name alone, in either case of letters.
    const Case cases[] = {
        {"Grid.csv", "Error - the output is not a regular file:\n%s\n"},   // a folder
        {"fifo.csv", "Error - the output is not a regular file:\n%s\n"},
        {"N45E006.hgt", "Error - an output file may not be named like an HGT tile:\n%s\n"},
        {"new.HGT", "Error - an output file may not be named like an HGT tile:\n%s\n"},
    };
    for (const auto& c : cases)
    {
        // Each case counts exactly one message, so those of the case before must go.
        log.Clear();
        ScriptedDialogs dialogs;
        dialogs.answers = {Chosen(dir.File(c.name))};
        wxString folder, path, extension;
        bool asked = false;
        int result = 0;
        // Optional() lets the expectation go unused, which is the wanted outcome. If a question
        // did come up, it would be answered and noted in asked, so the test would fail and not
        // wait for input.
        wxTEST_DIALOG(result = kvFileCommon::ChooseOutFile(nullptr, "*", folder, path, extension, "", ""),
                      ExpectDialog<wxDialog>([&](wxDialog&) { asked = true; return wxID_YES; }).Optional());
        EXPECT_FALSE(asked) << c.name << ": refused before any question";
        EXPECT_EQ(result, wxID_CANCEL) << c.name;
        ASSERT_EQ(log.records.size(), 1u) << c.name;
        EXPECT_EQ(log.records[0].text, wxString::Format(c.text, dir.File(c.name)));
    }
}

TEST_F(ChoosersTest, ANameWithoutExtensionGetsTheSelectedFiltersOne)
{
    // Filter 0 is the csv one, 1 the warray one, and 2 matches every file.
    const wxString wildcard = "Comma Separated (*.csv)|*.csv|Map Array File (*.warray)|*.warray|All|*.*";
    struct Case { wxString typed; int filter; wxString expected; };
    const Case cases[] = {
        {"mapfile", 1, "mapfile.warray"},
        {"table", 0, "table.csv"},
        {"table.txt", 1, "table.txt"},    // a typed extension stays
        {"any", 2, "any"},                // a filter of every file names no extension
    };
    for (const auto& c : cases)
    {
        ScriptedDialogs dialogs;
        kvFileCommon::DialogAnswer answer = Chosen(dir.File(c.typed));
        // Chosen() does not set the filter, so the one the user would have selected is filled in
        // here.
        answer.filterIndex = c.filter;
        dialogs.answers = {answer};
        wxString folder, path, extension;
        EXPECT_EQ(kvFileCommon::ChooseOutFile(nullptr, wildcard, folder, path, extension, "", ""), wxID_OK);
        EXPECT_EQ(path, dir.File(c.expected)) << c.typed;
        EXPECT_EQ(extension, wxFileName(c.expected).GetExt()) << c.typed;
    }
}

TEST_F(ChoosersTest, TheAddedExtensionIsQuestionedLikeAnyName)
{
    // Only the name with its extension exists, not plain "mapfile". A question can therefore come
    // up only if the extension is added before the check for an existing file.
    Touch("mapfile.warray");
    ScriptedDialogs dialogs;
    kvFileCommon::DialogAnswer answer = Chosen(dir.File("mapfile"));
    answer.filterIndex = 1;
    dialogs.answers = {answer};
    wxString folder, path, extension, message;
    int result = 0;
    wxTEST_DIALOG(result = kvFileCommon::ChooseOutFile(nullptr, "CSV|*.csv|Map|*.warray", folder, path, extension, "", ""),
                  Question(wxID_YES, &message));
    EXPECT_EQ(result, wxID_OK);
    EXPECT_TRUE(message.Contains(dir.File("mapfile.warray")));
}

TEST_F(ChoosersTest, InputChooser)
{
    Touch("N45E006.HGT");
    ASSERT_TRUE(wxFileName::Mkdir(dir.File("tiles")));
    {
        // Each block has its own script, so the answers and the recorded dialogs start empty.
        ScriptedDialogs dialogs;
        dialogs.answers = {Chosen(dir.File("N45E006.HGT"))};
        // The old extension must be replaced, and the folder, which is not the chosen file's, must
        // follow the file.
        wxString folder = dir.File("tiles"), path, extension = "stale";
        EXPECT_EQ(kvFileCommon::ChooseInFile(nullptr, "HGT|*.hgt", folder, path, extension, "", "Select File"), wxID_OK);
        EXPECT_EQ(path, dir.File("N45E006.HGT"));
        EXPECT_EQ(extension, "hgt");
        EXPECT_EQ(folder, dir.Path());
        ASSERT_EQ(dialogs.seen.size(), 1u);
        // The title argument is empty, so this default is used; the "Select File" passed after it
        // does not appear in the title.
        EXPECT_EQ(dialogs.seen[0].title, "Select Input File...");
        EXPECT_EQ(dialogs.seen[0].directory, dir.File("tiles"));      // from the folder argument
        EXPECT_EQ(dialogs.seen[0].cwd, dir.File("tiles"));
        EXPECT_EQ(dialogs.seen[0].style & (wxFD_OPEN | wxFD_FILE_MUST_EXIST), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        EXPECT_EQ(dialogs.seen[0].wildcard, "HGT|*.hgt");
    }
    {
        ScriptedDialogs dialogs;   // cancelled: path and extension emptied, folder kept
        wxString folder = dir.File("tiles"), path = dir.File("N45E006.HGT"), extension = "hgt";
        // Here the current path is set, and it decides the start folder although the folder
        // argument names another one that exists.
        EXPECT_EQ(kvFileCommon::ChooseInFile(nullptr, "*", folder, path, extension, "Pick", ""), wxID_CANCEL);
        EXPECT_EQ(dialogs.seen[0].title, "Pick");
        EXPECT_EQ(dialogs.seen[0].directory, dir.Path());               // from the current path
        EXPECT_EQ(dialogs.seen[0].filename, "N45E006.HGT");
        EXPECT_EQ(path, "");
        EXPECT_EQ(extension, "");
        EXPECT_EQ(folder, dir.File("tiles"));
    }
    {
        ScriptedDialogs dialogs;   // OK with nothing chosen counts as cancelled
        dialogs.answers = {DialogAnswer{wxID_OK, "", dir.Path()}};
        wxString folder, path, extension;
        EXPECT_EQ(kvFileCommon::ChooseInFile(nullptr, "*", folder, path, extension, "", ""), wxID_CANCEL);
    }
}

TEST_F(ChoosersTest, FolderChooser)
{
    const wxString cwd = wxFileName::GetCwd();
    {
        ScriptedDialogs dialogs;
        // For a folder dialog the chosen folder is in the path field; the answer's folder field is
        // left empty.
        dialogs.answers = {DialogAnswer{wxID_OK, dir.Path(), ""}};
        wxString folder = dir.File("absent");
        EXPECT_EQ(kvFileCommon::ChooseFolder(nullptr, folder, "Choose"), wxID_OK);
        EXPECT_EQ(folder, dir.Path());
        ASSERT_EQ(dialogs.seen.size(), 1u);
        EXPECT_TRUE(dialogs.seen[0].isDirDialog);
        EXPECT_EQ(dialogs.seen[0].title, "Choose");
        // A start folder that does not exist is replaced by the user's documents folder. The
        // output chooser would instead go up to the nearest existing parent, here dir itself.
        EXPECT_EQ(dialogs.seen[0].path, wxStandardPaths::Get().GetAppDocumentsDir());
    }
    {
        ScriptedDialogs dialogs;
        wxString folder = dir.Path();
        EXPECT_EQ(kvFileCommon::ChooseFolder(nullptr, folder, "Choose"), wxID_CANCEL);
        EXPECT_EQ(dialogs.seen[0].path, dir.Path());
        EXPECT_EQ(folder, dir.Path());
    }
    // Neither the accepted nor the cancelled folder chooser may change the working folder.
    EXPECT_EQ(wxFileName::GetCwd(), cwd);
}

TEST_F(ChoosersTest, TheSaveChoosersNameFollowsTheTypePicked)
{
    // The real GTK chooser, its type picked as a user picks it from the
    // list: the name in its box takes the type's extension; a type of no
    // single extension leaves it; the open chooser is left alone.
    std::vector<wxString> names;
    // Set at the end of the lambda, to tell a dialog that was never shown from one that gave wrong
    // names.
    bool checked = false;
    // Installed directly and not through ScriptedDialogs, because this one has to work on the
    // native chooser behind the dialog before it cancels it.
    kvFileCommon::SetDialogShowerForTesting([&](const kvFileCommon::DialogRequest&, wxDialog& dialog) {
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.GetHandle());
        GSList* filters = gtk_file_chooser_list_filters(chooser);
        // The name starts as grid.csv, so picking filter 0 first would show nothing. After 1 and 2
        // have made it grid.warray and grid.asc, 0 has to bring back grid.csv, and 3, which
        // matches every file, must leave that as it is.
        for (const int index : {1, 2, 0, 3})
        {
            gtk_file_chooser_set_filter(chooser, GTK_FILE_FILTER(g_slist_nth_data(filters, index)));
            gchar* current = gtk_file_chooser_get_current_name(chooser);
            names.push_back(current ? wxString::FromUTF8(current) : wxString("(none)"));
            // GTK returns a newly allocated string here, which the caller has to free; the
            // wxString above is its own copy.
            g_free(current);
        }
        // Frees the list alone: its filters still belong to the chooser.
        g_slist_free(filters);
        checked = true;
        return DialogAnswer{wxID_CANCEL, wxString(), wxString()};
    });
    wxString folder = dir.Path(), path = dir.File("grid.csv"), extension;
    const wxString wildcard = "CSV (*.csv)|*.csv|Map array (*.warray)|*.warray|ESRI ASCII grid (*.asc)|*.asc|"
                              "All Files (*.*)|*.*";
    EXPECT_EQ(kvFileCommon::ChooseOutFile(nullptr, wildcard, folder, path, extension, "Save", ""), wxID_CANCEL);
    // The lambda refers to local variables, so it has to go before the test returns. It is removed
    // ahead of the assertion below, which would return early.
    kvFileCommon::SetDialogShowerForTesting(nullptr);
    ASSERT_TRUE(checked);
    EXPECT_EQ(names, (std::vector<wxString>{"grid.warray", "grid.asc", "grid.csv", "grid.csv"}));
}
