/*
 * Collects text in one fixed buffer and passes it on to a stdio stream. Open, OpenReplacing and
 * Attach each set the stream and who owns it, then StartBuffer readies the buffer; bytes gather
 * between m_buffer and m_pos until Drain hands them over. A non-empty m_temporary marks a
 * replacing sink, whose output reaches the target's name only through Commit. Close and the
 * destructor throw such a sink's file away if it is still uncommitted.
 */
#include "export/TextSink.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

namespace
{
const std::size_t kBufferSize = 256 * 1024;

// The permissions a file created now would get.
mode_t NewFileMode()
{
    // The mask can be read only by setting it, so the second call puts the old value back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // With a mask of 022 this gives 0644.
    return 0666 & ~mask;
}
}

TextSink::TextSink() : m_heights(&TheHeightTexts()) {}

TextSink::~TextSink()
{
    // The result of Close is lost here, so a caller that must know of a failed write calls Close
    // or Commit itself.
    if (!m_temporary.empty())
        Discard();
    else
        Close();
}

void TextSink::StartBuffer()
{
    m_buffer.reset(new char[kBufferSize]);
    m_pos = m_buffer.get();
    // One past the last byte: Room is m_end - m_pos, 262144 at the start and 0 when full.
    m_end = m_pos + kBufferSize;
    m_failed = false;
}

bool TextSink::Open(const wxString& path)
{
    m_name = path;
    const std::string fsPath = kvPlatform::FileSystemPath(path);
    // Opened without waiting, so that a FIFO with nobody reading it fails
    // here instead of blocking the program; blocking again for the writes.
    const int fd = ::open(fsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
    {
        wxLogSysError(_("can't open file '%s'"), path);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // "w" is text mode: a Windows build gets CR LF from the stream, this one LF.
    m_fp = ::fdopen(fd, "w");
    if (!m_fp)
    {
        wxLogSysError(_("can't open file '%s'"), path);
        ::close(fd);
        return false;
    }
    m_owned = true;
    StartBuffer();
    return true;
}

bool TextSink::OpenReplacing(const wxString& path)
{
    m_name = path;
    m_target = kvPlatform::FileSystemPath(path);
    const wxFileName target(path);
    // A bare file name has an empty path, which stands for the current folder.
    const std::string folder = kvPlatform::FileSystemPath(target.GetPath().empty() ? wxString(".")
                                                                                   : target.GetPath());
    // The temporary file lies in the target's own folder because rename cannot cross file systems.
    // mkostemp overwrites the six X's in place, so `pattern` then holds the real name.
    std::string pattern = folder + "/." + kvPlatform::FileSystemPath(target.GetFullName()) + ".XXXXXX";
    const int fd = ::mkostemp(&pattern[0], O_CLOEXEC);
    if (fd < 0)
    {
        wxLogSysError(_("can't open file '%s'"), path);
        return false;
    }
    struct stat existing;
    // mkostemp creates the file readable by its owner alone, so the mode is set explicitly. The
    // mask drops the file type bits: 0100644 becomes 0644.
    const mode_t mode = ::stat(m_target.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : NewFileMode();
    ::fchmod(fd, mode);
    m_temporary = pattern;
    m_fp = ::fdopen(fd, "w");
    if (!m_fp)
    {
        wxLogSysError(_("can't open file '%s'"), path);
        ::close(fd);
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
        return false;
    }
    m_owned = true;
    StartBuffer();
    return true;
}

void TextSink::Attach(std::FILE* fp)
{
    m_fp = fp;
    // Keeps CloseStream from closing the caller's stream; it is still flushed.
    m_owned = false;
    m_name = "-";
    StartBuffer();
}

void TextSink::Drain()
{
    const std::size_t n = static_cast<std::size_t>(m_pos - m_buffer.get());
    if (n != 0 && kvPlatform::WriteUnlocked(m_buffer.get(), n, m_fp) != n)
        m_failed = true;
    // The buffer is emptied even after a short write. The unwritten bytes are gone, but m_failed
    // stays set, so Failed keeps reporting the loss.
    m_pos = m_buffer.get();
}

bool TextSink::Flush()
{
    if (!m_fp)
        return false;
    Drain();
    if (std::fflush(m_fp) != 0)
        m_failed = true;
    return !Failed();
}

bool TextSink::CloseStream()
{
    if (!m_fp)
        return false;
    // A failed flush still goes on to the close, and the result stays false even if that close
    // succeeds.
    bool ok = Flush();
    if (m_owned)
    {
        // fclose frees the stream even when it fails: it is never closed twice.
        if (std::fclose(m_fp) != 0)
        {
            wxLogSysError(_("can't close file '%s'"), m_name);
            ok = false;
        }
    }
    m_fp = nullptr;
    m_buffer.reset();
    m_pos = m_end = nullptr;
    return ok;
}

bool TextSink::Close()
{
    // A replacing sink never closes successfully this way: only Commit keeps its file.
    if (!m_temporary.empty())
    {
        Discard();
        return false;
    }
    return CloseStream();
}

bool TextSink::Commit(bool sync)
{
    if (m_temporary.empty() || !m_fp)
        return false;
    // The flush comes first because fsync sees only what has already left the stdio buffer.
    bool ok = Flush();
    if (ok && sync && ::fsync(::fileno(m_fp)) != 0)
    {
        wxLogSysError(_("can't flush file '%s'"), m_name);
        ok = false;
    }
    // Closed even after a failure, to release the stream, and before the rename, so that an error
    // reported by the close still leaves the target untouched.
    if (!CloseStream())
        ok = false;
    if (ok && ::rename(m_temporary.c_str(), m_target.c_str()) != 0)
    {
        wxLogSysError(_("can't rename file '%s'"), m_name);
        ok = false;
    }
    if (!ok)
        ::unlink(m_temporary.c_str());
    // Cleared on success and failure alike, as no file of that name is left for the destructor to
    // discard.
    m_temporary.clear();
    return ok;
}

void TextSink::Discard()
{
    if (m_fp)
    {
        // No Drain first: the file is about to be removed, so the buffered bytes are dropped.
        std::fclose(m_fp);
        m_fp = nullptr;
    }
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
    m_temporary.clear();
    m_buffer.reset();
    m_pos = m_end = nullptr;
}

void TextSink::Text(const wxString& s)
{
    // Holds the converted bytes until Bytes has copied or written them.
    const wxScopedCharBuffer utf8 = s.utf8_str();
    Bytes(utf8.data(), utf8.length());
}
