#ifndef KV_CHOOSERS_H
#define KV_CHOOSERS_H

#include <wx/string.h>

class wxWindow;

/// The file helpers that show dialogs: the overwrite question and the three
/// choosers. They belong to the same group as the core's file helpers
/// (Common/files/kvwxFileCommon.h) but need the toolkit's GUI.
namespace kvFileCommon
{
/// "OVERWRITE", "Don't Save" or "RENAME": wxID_YES, wxID_NO or wxID_DUPLICATE.
int AskOverwrite(wxWindow* parent, wxString path);
/// An existing file to read: wxID_OK with `path`, its folder and its
/// lower-cased extension, or wxID_CANCEL with `path` emptied.
int ChooseInFile(wxWindow* parent, wxString wildcard, wxString& folder,
                 wxString& path, wxString& extension, wxString title,
                 wxString okLabel);
/// A file to write, checked before it is accepted: an existing one is
/// questioned, an unwritable one refused.
int ChooseOutFile(wxWindow* parent, wxString wildcard, wxString& folder,
                  wxString& path, wxString& extension, wxString title,
                  wxString okLabel);
/// A folder: the dialog's result, with `folder` set on wxID_OK.
int ChooseFolder(wxWindow* parent, wxString& folder, wxString title);
}

#endif
