// Opening an output in one of three ways, and putting it in place at the end.
#include "files/OutputTarget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

#include "files/kvwxFileCommon.h"
#include "platform/kvPlatform.h"

namespace
{
// The permissions a file created now would get.
mode_t NewFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Opened without waiting, so that a FIFO with nobody reading it fails here
// instead of blocking the program; blocking again for the writes.
int OpenInPlace(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd >= 0)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}
}

OutputTarget::~OutputTarget()
{
    if (m_fp)
        Finish(false);
}

bool OutputTarget::Open(const wxString& path, Mode mode, bool sync)
{
    m_path = path;
    m_mode = mode;
    m_sync = sync;
    if (mode == Mode::StandardOutput)
    {
        m_fp = stdout;
        return true;
    }
    int fd;
    if (mode == Mode::InPlace)
        fd = OpenInPlace(kvPlatform::FileSystemPath(path));
    else
    {
        m_target = kvPlatform::FileSystemPath(path);
        const wxFileName target(path);
        const wxString folder = target.GetPath().empty() ? wxString(".") : target.GetPath();
        std::string pattern =
            kvPlatform::FileSystemPath(folder) + "/." + kvPlatform::FileSystemPath(target.GetFullName()) + ".XXXXXX";
        fd = ::mkostemp(&pattern[0], O_CLOEXEC);
        if (fd >= 0)
        {
            m_temporary = pattern;
            struct stat existing;
            ::fchmod(fd, ::stat(m_target.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : NewFileMode());
        }
    }
    // "w" is text mode: a Windows build gets CR LF from the stream, this one LF.
    m_fp = fd < 0 ? nullptr : ::fdopen(fd, "w");
    if (!m_fp)
    {
        wxLogSysError(_("can't open file '%s'"), path);
        if (fd >= 0)
            ::close(fd);
        RemoveTemporary();
        kvFileCommon::OpenFailedMessage(path);
        return false;
    }
    return true;
}

bool OutputTarget::CloseStream()
{
    bool ok = std::fflush(m_fp) == 0 && !kvPlatform::StreamFailed(m_fp);
    if (m_mode != Mode::StandardOutput && std::fclose(m_fp) != 0)
    {
        // fclose frees the stream even when it fails: it is never closed twice.
        wxLogSysError(_("can't close file '%s'"), m_path);
        ok = false;
    }
    m_fp = nullptr;
    return ok;
}

void OutputTarget::RemoveTemporary()
{
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
    m_temporary.clear();
}

bool OutputTarget::Finish(bool keep)
{
    if (!m_fp)
        return false;
    if (m_mode != Mode::Replacing)
        return CloseStream();
    if (!keep)
    {
        // What was asked of the stream so far, without putting more on a
        // disk for a file about to go.
        const bool written = !kvPlatform::StreamFailed(m_fp);
        std::fclose(m_fp);
        m_fp = nullptr;
        RemoveTemporary();
        return written;
    }
    bool ok = std::fflush(m_fp) == 0 && !kvPlatform::StreamFailed(m_fp);
    if (ok && m_sync && ::fsync(::fileno(m_fp)) != 0)
    {
        wxLogSysError(_("can't flush file '%s'"), m_path);
        ok = false;
    }
    if (!CloseStream())
        ok = false;
    if (ok && ::rename(m_temporary.c_str(), m_target.c_str()) != 0)
    {
        wxLogSysError(_("can't rename file '%s'"), m_path);
        ok = false;
    }
    if (ok)
        m_temporary.clear();
    RemoveTemporary();
    return ok;
}
