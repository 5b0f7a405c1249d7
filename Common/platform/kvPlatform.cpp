// The calls whose fast form belongs to one C library.
#include "platform/kvPlatform.h"

#include <wx/filefn.h>
#include <wx/strconv.h>

#include <cerrno>
#include <cstddef>
#include <new>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(__UNIX__)
#include <fcntl.h>
#include <unistd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#endif

namespace
{
// The size of a huge page on x86-64 and most others.
constexpr std::size_t kHugePage = 2u << 20;
}

std::size_t kvPlatform::SamplesRoom(std::size_t count)
{
    // Rounds up to whole huge pages of 2097152 bytes: 1442401 samples take 2884802 bytes, so two
    // pages, 4194304 bytes.
    return (count * sizeof(wxInt16) + kHugePage - 1) / kHugePage * kHugePage;
}

kvPlatform::SampleArray kvPlatform::AllocateSamples(std::size_t count)
{
    const std::size_t bytes = SamplesRoom(count);
    if (void* p = ::operator new[](bytes, std::align_val_t(kHugePage), std::nothrow))
    {
#if defined(MADV_HUGEPAGE)
        ::madvise(p, bytes, MADV_HUGEPAGE);   // a hint: refused, the memory is as good
#endif
        // The deleter carries the alignment because aligned delete must be given the same value as
        // the new that made the block.
        return SampleArray(static_cast<wxInt16*>(p), SamplesDeleter{kHugePage});
    }
    // The fallback takes the exact size, not whole pages; if it fails too, nothrow gives null and
    // the array is empty.
    const std::size_t plain = alignof(std::max_align_t);
    return SampleArray(static_cast<wxInt16*>(::operator new[](count * sizeof(wxInt16), std::align_val_t(plain),
                                                                std::nothrow)),
                       SamplesDeleter{plain});
}

void kvPlatform::SamplesDeleter::operator()(wxInt16* samples) const
{
    ::operator delete[](samples, std::align_val_t(alignment));
}

void kvPlatform::ShareMemoryArenas()
{
#if defined(__GLIBC__)
    ::mallopt(M_ARENA_MAX, 2);
#endif
}

void kvPlatform::UseBytePaths()
{
#if defined(__UNIX__) && !defined(__WXOSX__)
    // Static, because wxConvFileName keeps only a pointer to it after this function returns.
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
    // stat follows symbolic links, so a link to a folder counts as a folder.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
#else
    return wxDirExists(wxString(path.c_str(), wxConvFile));
#endif
}

void kvPlatform::OpenClosedStandardFiles()
{
    // Ascending order matters: by the time a number is tested, those below it are open, so the
    // lowest free number is the one wanted.
    for (int fd = 0; fd <= 2; ++fd)
    {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // open gives the lowest free number: this one.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd)
            ::close(opened);
    }
}

bool kvPlatform::ReadFully(int fd, void* buffer, std::size_t bytes, int& error)
{
    char* p = static_cast<char*>(buffer);
    std::size_t done = 0;
    error = 0;
    while (done < bytes)
    {
        // A read may bring less than asked: after 4 of 10 bytes, the next asks for 6 at p + 4.
        const ssize_t n = ::read(fd, p + done, bytes - done);
        // Tested before the failure branch, which would otherwise take an interrupted read for an
        // error.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            // errno means something only after a negative result; at the end of the file read
            // returns 0 and leaves it stale.
            error = n < 0 ? errno : 0;
            return false;   // an error, or the file ended early
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}
