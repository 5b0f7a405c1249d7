// The calls whose fast form belongs to one C library.
#include "platform/kvPlatform.h"

#include <wx/filefn.h>
#include <wx/strconv.h>

#include <new>

#if defined(__UNIX__)
#include <sys/mman.h>
#include <sys/stat.h>
#endif

namespace
{
// The size of a huge page on x86-64 and most others.
constexpr std::size_t kHugePage = 2u << 20;
}

wxInt16* kvPlatform::AllocateSamples(std::size_t count)
{
    const std::size_t bytes = (count * sizeof(wxInt16) + kHugePage - 1) / kHugePage * kHugePage;
    void* p = ::operator new[](bytes, std::align_val_t(kHugePage), std::nothrow);
#if defined(MADV_HUGEPAGE)
    if (p)
        ::madvise(p, bytes, MADV_HUGEPAGE);   // a hint: refused, the memory is as good
#endif
    return static_cast<wxInt16*>(p);
}

void kvPlatform::FreeSamples(wxInt16* samples)
{
    ::operator delete[](samples, std::align_val_t(kHugePage));
}

void kvPlatform::UseBytePaths()
{
#if defined(__UNIX__) && !defined(__WXOSX__)
    static wxMBConvUTF8 bytes(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA);
    wxConvFileName = &bytes;
#endif
}

wxString kvPlatform::PathArgument(const char* argument)
{
    return wxString(argument, *wxConvFileName);
}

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
