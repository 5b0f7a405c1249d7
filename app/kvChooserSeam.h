#ifndef KV_CHOOSER_SEAM_H
#define KV_CHOOSER_SEAM_H

#include <functional>

#include <wx/string.h>

class wxDialog;

namespace kvFileCommon
{
/// How a chooser set up its file or folder dialog.
struct DialogRequest
{
    wxString title;
    wxString directory;     ///< start folder (the folder dialog's start path)
    wxString defaultName;   ///< file dialogs only
    wxString wildcard;      ///< file dialogs only
    long style;
    wxString name;          ///< the window name
    int filterIndex;        ///< file dialogs only
};

/// What a file or folder dialog gave back.
struct DialogAnswer
{
    int result;
    wxString path;        ///< GetPath()
    wxString directory;   ///< GetDirectory() (file dialogs only)
    int filterIndex = 0;  ///< GetFilterIndex() (file dialogs only)
};

using DialogShower = std::function<DialogAnswer(const DialogRequest&, wxDialog&)>;

/// Shows the choosers' file and folder dialogs. Tests may put a function of
/// their own in its place, which receives the request and the real dialog
/// made from it and answers for the user; an empty function restores the
/// real showing.
void SetDialogShowerForTesting(DialogShower shower);
}

#endif
