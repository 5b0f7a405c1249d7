// Taking a path apart, and finding a folder to start a chooser in.
#include "files/kvwxFileCommon.h"

#include <wx/stdpaths.h>

namespace
{
// Every flag but wxPATH_NORM_CASE, so that letter case is kept, and but
// wxPATH_NORM_ENV_VARS: "$" is an ordinary character of a file name here,
// and "$HOME.csv" must be named as it is, not as the variable's value.
const int kNormaliseFlags = wxPATH_NORM_DOTS | wxPATH_NORM_TILDE | wxPATH_NORM_ABSOLUTE |
                            wxPATH_NORM_LONG | wxPATH_NORM_SHORTCUT;

bool ParseNormalised(const wxString& path, wxFileName& out)
{
    out.Assign(path, wxPATH_NATIVE);
    return out.Normalize(kNormaliseFlags, wxEmptyString, wxPATH_NATIVE);
}

bool HasSeparator(const wxString& path)
{
    return path.find(wxFileName::GetPathSeparator()) != wxString::npos;
}
}

wxString kvFileCommon::GetFolder(wxString path)
{
    wxFileName fn;
    if (!HasSeparator(path) || !ParseNormalised(path, fn))
        return wxEmptyString;
    return fn.GetPath(wxPATH_GET_VOLUME);
}

wxString kvFileCommon::GetFileName(wxString path)
{
    if (!HasSeparator(path))
        return path;
    wxFileName fn;
    if (!ParseNormalised(path, fn))
        return wxEmptyString;
    return fn.GetFullName();
}

wxString kvFileCommon::GetExtension(wxString path)
{
    wxFileName fn;
    if (path.find('.') == wxString::npos || !ParseNormalised(path, fn))
        return wxEmptyString;
    return fn.GetExt();
}

wxString kvFileCommon::FindStartFolder(wxString folder)
{
    wxString result = folder;
    wxFileName parsed;
    parsed.AssignDir(folder);
    while (!result.empty() && !parsed.DirExists())
    {
        if (parsed.GetDirCount() > 0)
        {
            parsed.RemoveLastDir();
            result = parsed.GetPath(wxPATH_GET_VOLUME);
        }
        else
            result.clear();
    }

    // The root folder stands for a drive root and /home for the drive's
    // "Users" folder: neither is a useful place to start, nor is a relative
    // name (it has no drive part).
    const wxString root = wxFileName::GetPathSeparator();
    if (result.empty() || parsed.IsRelative() || result == root ||
        result == root + "home")
        result = wxStandardPaths::Get().GetAppDocumentsDir();
    return result;
}
