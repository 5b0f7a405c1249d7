// The calls whose fast form belongs to one C library.
#include "platform/kvPlatform.h"

#include <wx/filefn.h>

#if defined(__UNIX__)
#include <sys/stat.h>
#endif

std::string kvPlatform::FileSystemPath(const wxString& path)
{
    const wxScopedCharBuffer fn = path.fn_str();
    return std::string(fn.data(), fn.length());
}

bool kvPlatform::IsFolder(const std::string& path)
{
#if defined(__UNIX__)
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
#else
    return wxDirExists(wxString(path.c_str(), wxConvFile));
#endif
}
