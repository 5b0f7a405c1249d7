// The choosers and the overwrite question: the GUI half of the file helpers.
#include "kvChoosers.h"
#include "kvChooserSeam.h"
#include "files/kvwxFileCommon.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>
#include <wx/arrstr.h>

#include "files/kvLog.h"
#include "tiles/TileFolder.h"

#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace
{
using kvFileCommon::DialogAnswer;
using kvFileCommon::DialogRequest;

kvFileCommon::DialogShower g_shower;

DialogAnswer Show(const DialogRequest& request, wxFileDialog& dialog)
{
    if (g_shower)
        return g_shower(request, dialog);
    const int result = dialog.ShowModal();
    // GTK answers GetDirectory() with the folder it was browsing, which is not
    // the chosen file's when a path was typed: take the folder from the path.
    const wxString path = dialog.GetPath();
    return {result, path, path.empty() ? dialog.GetDirectory() : wxFileName(path).GetPath(),
            dialog.GetFilterIndex()};
}

DialogAnswer Show(const DialogRequest& request, wxDirDialog& dialog)
{
    if (g_shower)
        return g_shower(request, dialog);
    const int result = dialog.ShowModal();
    return {result, dialog.GetPath(), wxString()};
}

wxString FilterExtension(const wxString& wildcard, int index);

#ifdef __WXGTK__
// GTK's save chooser leaves the name as it is when another type is picked,
// so "grid.csv" would be saved as a CSV table under a map array's filter:
// the name's extension follows the type picked here, as the choosers of
// other systems do. A type of no single extension ("All Files") leaves it.
void FollowPickedType(GObject* object, GParamSpec*, gpointer data)
{
    const wxString& wildcard = *static_cast<const wxString*>(data);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(object);
    GSList* filters = gtk_file_chooser_list_filters(chooser);
    const int index = g_slist_index(filters, gtk_file_chooser_get_filter(chooser));
    g_slist_free(filters);
    const wxString extension = FilterExtension(wildcard, index);
    gchar* current = gtk_file_chooser_get_current_name(chooser);
    if (!current)
        return;
    wxFileName name(wxString::FromUTF8(current));
    g_free(current);
    if (extension.empty() || name.GetName().empty() || name.GetExt() == extension)
        return;
    name.SetExt(extension);
    gtk_file_chooser_set_current_name(chooser, name.GetFullName().utf8_str());
}
#endif

// `r` outlives the dialog: its wildcard is read whenever the type changes.
void MakeFileDialog(wxFileDialog& dialog, wxWindow* parent, const DialogRequest& r)
{
    dialog.Create(parent, r.title, r.directory, r.defaultName, r.wildcard, r.style,
                  wxDefaultPosition, wxDefaultSize, r.name);
    dialog.SetFilterIndex(r.filterIndex);
#ifdef __WXGTK__
    if (r.style & wxFD_SAVE)
        g_signal_connect(dialog.GetHandle(), "notify::filter", G_CALLBACK(FollowPickedType),
                         const_cast<wxString*>(&r.wildcard));
#endif
}
}

void kvFileCommon::SetDialogShowerForTesting(DialogShower shower)
{
    g_shower = std::move(shower);
}

int kvFileCommon::AskOverwrite(wxWindow* parent, wxString path)
{
    wxString message = "File already exists";
    message += path.empty() ? wxString("!") : ":\n\n" + path;
    message += "\n\nDo you want to Overwrite the file?\n";
    message += "\nSelect RENAME to save new files as numbered versions.\n";

    wxMessageDialog question(parent, message, "Warning", wxYES_NO | wxHELP | wxICON_WARNING);
    question.SetYesNoLabels("OVERWRITE", "Don't Save");
    question.SetHelpLabel("RENAME");
    switch (const int answer = question.ShowModal())
    {
    case wxID_CANCEL:
        return wxID_NO;   // dismissed without a button: keep the file
    case wxID_HELP:
        return wxID_DUPLICATE;
    default:
        return answer;
    }
}

int kvFileCommon::ChooseInFile(wxWindow* parent, wxString wildcard, wxString& folder,
                               wxString& path, wxString& extension, wxString title,
                               wxString okLabel)
{
    extension.clear();
    if (title.empty())
        title = "Select Input File...";
    if (!folder.empty())
        wxFileName::SetCwd(folder);

    const wxString pathFolder = GetFolder(path);
    const wxString startFolder = FindStartFolder(pathFolder.empty() ? folder : pathFolder);

    // GTK's file chooser cannot relabel its OK button: okLabel has no effect here.
    (void)okLabel;
    // The toolkit wants the name alone here (it refuses a name with a folder);
    // the dialog opens in the current path's folder anyway.
    const wxString defaultName = wxFileName(path, wxPATH_NATIVE).GetFullName();
    const DialogRequest request{title, startFolder, defaultName, wildcard,
                                wxFD_OPEN | wxFD_FILE_MUST_EXIST, "filedlg", 0};
    wxFileDialog dialog;
    MakeFileDialog(dialog, parent, request);

    DialogAnswer answer = Show(request, dialog);
    if (answer.result == wxID_OK)
    {
        path = answer.path;
        extension = GetExtension(path).MakeLower();
        folder = answer.directory;
        if (path.empty())
            answer.result = wxID_CANCEL;
    }
    else
    {
        path.clear();
        extension.clear();
    }
    return answer.result;
}

namespace
{
struct NameDecision
{
    bool accepted;
    bool chooseAgain;
};

// The extension of filter `index` of a wildcard ("csv" for "*.csv"), or
// empty for a filter that names no single extension.
wxString FilterExtension(const wxString& wildcard, int index)
{
    const wxArrayString parts = wxSplit(wildcard, '|', '\0');
    const std::size_t k = 2 * static_cast<std::size_t>(index) + 1;
    if (index < 0 || k >= parts.size() || !parts[k].StartsWith("*."))
        return wxString();
    const wxString extension = parts[k].Mid(2);
    return extension.find_first_of("*?;.") == wxString::npos ? extension : wxString();
}

// The checks on a chosen output name: a name or a kind of file that writing
// would destroy or hang on is refused, an existing file is questioned, with
// a numbered name on RENAME, then the target must be writable.
NameDecision CheckOutputName(wxWindow* parent, wxString& path)
{
    int answer = wxID_YES;
    bool accepted = true;
    wxFileName file(path, wxPATH_NATIVE);
    if (!TileFolder::CheckOutputName(path) || !kvFileCommon::IsSafeOutput(file))
        return {false, false};
    if (file.FileExists())
        answer = kvFileCommon::AskOverwrite(parent, path);
    if (answer == wxID_DUPLICATE)
    {
        if (kvFileCommon::MakeNumberedName(file))
            path = file.GetFullPath();
        else
        {
            KV_LOG_ERROR("kvFileCommon::ChooseOutFile")("Error saving to duplicate file name:\n%s",
                                                        file.GetFullPath());
            path.clear();
            accepted = false;
        }
    }
    if (accepted)
        accepted = kvFileCommon::CanWriteFile(file);
    return {accepted, answer == wxID_NO};
}
}

int kvFileCommon::ChooseOutFile(wxWindow* parent, wxString wildcard, wxString& folder,
                                wxString& path, wxString& extension, wxString title,
                                wxString okLabel)
{
    wxString defaultName = path.empty() ? wxString() : GetFileName(path);
    if (title.empty())
        title = "Select Output File Name...";
    const wxString startFolder = FindStartFolder(folder);
    wxFileName::SetCwd(startFolder);
    if (defaultName.empty())
        defaultName = "*";

    (void)okLabel;   // see ChooseInFile
    // No overwrite prompt of the dialog's own: the checks below ask instead.
    const DialogRequest request{title, startFolder, defaultName, wildcard, wxFD_SAVE, "filedlg", 0};
    wxFileDialog dialog;
    MakeFileDialog(dialog, parent, request);

    for (;;)
    {
        const DialogAnswer answer = Show(request, dialog);
        if (answer.result != wxID_OK)
            return answer.result;
        path = answer.path;
        // A name typed without an extension gets the selected filter's, as
        // the file dialogs of other systems do: "mapfile" saved as a map
        // array file is mapfile.warray, not a CSV table without extension.
        if (!path.empty() && GetExtension(path).empty() && !path.EndsWith(wxFILE_SEP_PATH))
        {
            const wxString filterExtension = FilterExtension(wildcard, answer.filterIndex);
            if (!filterExtension.empty())
                path += "." + filterExtension;
        }
        extension = GetExtension(path).MakeLower();
        if (path.empty())
            return wxID_CANCEL;

        const NameDecision decision = CheckOutputName(parent, path);
        if (decision.accepted)
            folder = answer.directory;
        if (!decision.chooseAgain)
            return decision.accepted ? wxID_OK : wxID_CANCEL;
    }
}

int kvFileCommon::ChooseFolder(wxWindow* parent, wxString& folder, wxString title)
{
    const wxString startFolder = wxDirExists(folder) ? folder
                                                     : wxStandardPaths::Get().GetAppDocumentsDir();
    const DialogRequest request{title, startFolder, wxString(), wxString(), wxDD_DEFAULT_STYLE,
                                "wxDirCtrl", 0};
    wxDirDialog dialog(parent, request.title, request.directory, request.style,
                       wxDefaultPosition, wxDefaultSize, request.name);
    const DialogAnswer answer = Show(request, dialog);
    if (answer.result == wxID_OK)
        folder = answer.path;
    return answer.result;
}
