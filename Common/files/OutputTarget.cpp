// Opening an output in one of three ways, and putting it in place at the end.
#include "files/OutputTarget.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <random>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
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

constexpr char kTemporaryPrefix[] = ".kestrome-";

// The first eight characters of this boot's id: a temporary file named
// with another boot's was left by a run that can no longer be running.
const std::string& BootId()
{
    static const std::string id = [] {
        char text[64] = {};
        const int fd = ::open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
        const ssize_t n = fd >= 0 ? ::read(fd, text, sizeof text - 1) : -1;
        if (fd >= 0)
            ::close(fd);
        std::string hex;
        for (ssize_t k = 0; k < n && hex.size() < 8; ++k)
            if (std::isxdigit(static_cast<unsigned char>(text[k])))
                hex += text[k];
        return hex.size() == 8 ? hex : std::string("00000000");
    }();
    return id;
}

// A name for a file beside the target that nobody else will pick, and that
// says who made it: ".kestrome-", the boot, the process and eight random
// letters (".kestrome-1f2e3d4c-4711-aZ09bY8x"), whatever the target's own
// name (a name derived from it could pass the file system's longest).
std::string TemporaryName(const std::string& folder)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::mt19937_64 random{std::random_device{}()};
    std::string name = folder + "/" + kTemporaryPrefix + BootId() + "-" + std::to_string(::getpid()) + "-";
    for (int k = 0; k < 8; ++k)
        name += letters[random() % (sizeof letters - 1)];
    return name;
}

// Whether `name` is a temporary file of a run that cannot be running any
// more: named as TemporaryName names them, by another boot, or by a
// process of this boot that is gone. Any other name is not ours to touch.
bool StaleTemporary(const std::string& name)
{
    const std::size_t prefix = sizeof kTemporaryPrefix - 1;
    if (name.compare(0, prefix, kTemporaryPrefix) != 0 || name.size() < prefix + 8 + 1 + 1 + 1 + 8)
        return false;
    const std::string boot = name.substr(prefix, 8);
    const std::size_t pidAt = prefix + 9, dash = name.find('-', pidAt);
    if (name[prefix + 8] != '-' || dash == std::string::npos || dash == pidAt || name.size() != dash + 9 ||
        !std::all_of(boot.begin(), boot.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }) ||
        !std::all_of(name.begin() + pidAt, name.begin() + dash, [](char c) { return c >= '0' && c <= '9'; }) ||
        !std::all_of(name.begin() + dash + 1, name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
        return false;
    if (boot != BootId())
        return true;
    const long pid = std::strtol(name.c_str() + pidAt, nullptr, 10);
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Removes what killed runs left in `folder`, where the file system has no
// unnamed files and a run's output had a name while it was written.
void RemoveStaleTemporaries(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir))
        if (StaleTemporary(entry->d_name))
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    ::closedir(dir);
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
        m_folder = kvPlatform::FileSystemPath(target.GetPath().empty() ? wxString(".") : target.GetPath());
        // A file with no name until it is complete: a run that is killed
        // leaves nothing behind. Where the file system has no such files, a
        // named one, removed when the run ends any other way.
        fd = ::open(m_folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
        {
            RemoveStaleTemporaries(m_folder);
            for (int tries = 0; tries < 100 && fd < 0; ++tries)
            {
                m_temporary = TemporaryName(m_folder);
                fd = ::open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                if (fd < 0 && errno != EEXIST)
                    break;
            }
            if (fd < 0)
                m_temporary.clear();
        }
        if (fd >= 0)
        {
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

bool OutputTarget::Finish(bool keep, const std::function<bool()>& stillWanted)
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
    // The last moment to give it up: nothing is in place yet.
    if (ok && stillWanted && !stillWanted())
    {
        std::fclose(m_fp);
        m_fp = nullptr;
        RemoveTemporary();
        return false;
    }
    // An unnamed file gets its name while it is still open.
    if (ok && m_temporary.empty() && !LinkInPlace(::fileno(m_fp)))
        ok = false;
    if (!CloseStream())
        ok = false;
    if (ok && !m_temporary.empty() && ::rename(m_temporary.c_str(), m_target.c_str()) != 0)
    {
        wxLogSysError(_("can't rename file '%s'"), m_path);
        ok = false;
    }
    if (ok)
        m_temporary.clear();
    RemoveTemporary();
    return ok;
}

bool OutputTarget::LinkInPlace(int fd)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    // Straight to the target when there is none yet; otherwise under a
    // name of its own, which the rename then puts over the target.
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, m_target.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    for (int tries = 0; tries < 100 && errno == EEXIST; ++tries)
    {
        const std::string name = TemporaryName(m_folder);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        {
            m_temporary = name;
            return true;
        }
    }
    wxLogSysError(_("can't create file '%s'"), m_path);
    return false;
}

bool OutputTarget::Check(const wxString& path, Mode mode, const std::vector<wxString>& inputs)
{
    switch (mode)
    {
    case Mode::StandardOutput:
        return kvFileCommon::IsSafeStandardOutput(inputs);
    case Mode::InPlace:
        return kvFileCommon::IsSafeOutput(wxFileName(path), inputs);
    case Mode::Replacing:
    {
        wxFileName file(path);
        file.MakeAbsolute();   // a bare name is in the working folder
        // A command line names the folder that is missing, not the file.
        if (file.IsOk() && !file.DirExists())
        {
            kvFileCommon::NoFolderMessage("OutputTarget::Check", file.GetPath(wxPATH_GET_VOLUME));
            return false;
        }
        return kvFileCommon::CanWriteFile(file) && kvFileCommon::IsSafeOutput(file, inputs);
    }
    }
    return false;
}

std::string OutputTarget::HiddenBeside(const std::string& target)
{
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::random_device random;
    return folder + "." + name + ".part-" + std::to_string(random() % 1000000);
}
