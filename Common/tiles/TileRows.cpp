// A tile's rows read a window at a time, for grids that cross many tiles.
#include "tiles/TileRows.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

#include <wx/filename.h>

#include "files/kvLog.h"
#include "files/kvwxFileCommon.h"
#include "platform/kvPlatform.h"
#include "tiles/TileArchive.h"
#include "tiles/TileCoordinates.h"

namespace
{
const char* const kLoader = "wxHGTFile::LoadFromFile";

// A file with no name for an inflated archive, in the folder for temporary
// files; it goes when it is closed.
int UnnamedFile()
{
    // TMPDIR may be unset (null) or empty, so the loop skips both and falls back to the two fixed
    // folders. A folder that yields no descriptor just passes the turn to the next.
    const char* folder = std::getenv("TMPDIR");
    for (const char* candidate : {folder, "/var/tmp", "/tmp"})
    {
        if (!candidate || !*candidate)
            continue;
        int fd = ::open(candidate, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        // These errors mean the kernel or filesystem lacks O_TMPFILE. The fallback makes a named
        // file and unlinks it at once; its data lasts as long as the descriptor.
        if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
        {
            std::string name = std::string(candidate) + "/.kestrome-tile-XXXXXX";
            fd = ::mkostemp(&name[0], O_CLOEXEC);
            if (fd >= 0)
                ::unlink(name.c_str());
        }
        if (fd >= 0)
            return fd;
    }
    return -1;
}

// A write may take only part of the data, so the loop advances by what was taken and retries after
// a signal. Zero bytes written counts as failure, or the loop might never end.
bool WriteAll(int fd, const void* data, std::size_t bytes)
{
    const char* p = static_cast<const char*>(data);
    while (bytes > 0)
    {
        const ssize_t n = ::write(fd, p, bytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        bytes -= static_cast<std::size_t>(n);
    }
    return true;
}
}

TileRows::~TileRows()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// Call it once per object: m_fd is assigned without closing an earlier one. On failure the
// descriptor may stay open until the destructor closes it.
bool TileRows::Open(const wxString& path)
{
    m_path = path;
    const TileArchive::Kind kind = TileArchive::KindOf(wxFileName(path).GetFullName());
    std::uint64_t bytes = 0;
    if (kind == TileArchive::Kind::Plain)
    {
        m_fd = kvFileCommon::OpenRegularFile(path, &bytes);
        if (m_fd < 0)
            return false;
        if (bytes != kHgtBytes3 && bytes != kHgtBytes1)
        {
            KV_LOG_ERROR(kLoader)("Error: Unsupported HGT file size: %s", path);
            return false;
        }
    }
    else
    {
        // Inflated once, as a load inflates it, into a file of its own.
        kvPlatform::SampleArray samples;
        std::size_t size = 0;
        if (!TileArchive::Read(path, kind, samples, size))
            return false;
        m_fd = UnnamedFile();
        if (m_fd < 0 || !WriteAll(m_fd, samples.get(), size))
        {
            KV_LOG_ERROR(kLoader)("Error: No room for a temporary copy of HGT file: %s", path);
            return false;
        }
        bytes = size;
    }
    m_size = bytes == kHgtBytes3 ? kHgtSize3 : kHgtSize1;
    return true;
}

bool TileRows::Slide(int first)
{
    // Near the southern end fewer rows remain: with 1201 rows and first = 1190, count is 11, read
    // from byte 1190 * 2402.
    const int count = std::min(kWindowRows, m_size - first);
    const std::size_t rowBytes = static_cast<std::size_t>(m_size) * sizeof(wxInt16);
    m_window.resize(static_cast<std::size_t>(kWindowRows) * m_size);
    char* p = reinterpret_cast<char*>(m_window.data());
    std::size_t wanted = rowBytes * count, done = 0;
    const off_t offset = static_cast<off_t>(first) * static_cast<off_t>(rowBytes);
    while (done < wanted)
    {
        // pread takes its own offset, so the position WriteAll left at the end of a temporary file
        // does not matter.
        const ssize_t n = ::pread(m_fd, p + done, wanted - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            // The file was shortened, or the disk failed: this tile can no
            // longer answer, and says so once.
            m_failed = true;
            kvFileCommon::FileReadErrorMessage(m_path);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
#if wxBYTE_ORDER == wxLITTLE_ENDIAN
    auto* words = reinterpret_cast<wxUint16*>(m_window.data());
    for (std::size_t k = 0, n = static_cast<std::size_t>(count) * m_size; k < n; ++k)
        words[k] = static_cast<wxUint16>((words[k] >> 8) | (words[k] << 8));
#endif
    // Set only after a complete read, so the window never claims rows that did not arrive.
    m_first = first;
    m_count = count;
    return true;
}

// The pointer lasts until the next call that slides the window. The span must fit one window, so
// last - first is at most kWindowRows - 1, and last must be below Size().
const wxInt16* TileRows::Rows(int first, int last)
{
    if (m_failed)
        return nullptr;
    // m_count starts at 0, so the first call always reads. A new window begins at first: holding
    // 100 to 131, a request for 131 to 132 reloads from 131. Walking towards lower rows therefore
    // reloads far more often.
    if ((first < m_first || last >= m_first + m_count) && !Slide(first))
        return nullptr;
    return m_window.data() + static_cast<std::size_t>(first - m_first) * m_size;
}
