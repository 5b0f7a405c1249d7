// Reading input files without ever waiting on one that is not a regular file.
#include "files/kvwxFileCommon.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/intl.h>
#include <wx/log.h>

#include "platform/kvPlatform.h"

int kvFileCommon::OpenRegularFile(const wxString& path, std::uint64_t* size)
{
    // Opened without waiting, and kept only if the open descriptor is a
    // regular file: a FIFO swapped in since the checks neither blocks the
    // program nor is read.
    const int fd = ::open(kvPlatform::FileSystemPath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        wxLogSysError(_("can't open file '%s'"), path);
        OpenFailedMessage(path);
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        ::close(fd);
        NotRegularFileMessage(path);
        return -1;
    }
    if (size)
        *size = static_cast<std::uint64_t>(st.st_size);
    return fd;
}

bool kvFileCommon::ReadWhole(int fd, const wxString& path, void* buffer, std::size_t bytes)
{
    int error = 0;
    const bool read = kvPlatform::ReadFully(fd, buffer, bytes, error);
    ::close(fd);
    if (read)
        return true;
    FileReadErrorMessage(path);
    return false;
}
