#ifndef KV_CHOOSER_SEAM_H
#define KV_CHOOSER_SEAM_H

#include <functional>

#include <wx/string.h>

class wxDialog;

namespace kvFileCommon
{
/// What a file or folder dialog gave back.
struct DialogAnswer
{
    int result;
    wxString path;        ///< GetPath()
    wxString directory;   ///< GetDirectory() (file dialogs only)
};

/// Shows the choosers' file and folder dialogs. Tests may put a function of
/// their own in its place, which sees the real, fully set-up dialog and
/// answers for the user; an empty function restores the real showing.
void SetDialogShowerForTesting(std::function<DialogAnswer(wxDialog&)> shower);
}

#endif
