/*
 * Writes contour lines as a set of shapefile parts under a hidden base name, then renames them to
 * the target. Open creates the files, Line adds one polyline and its attribute record, and Finish
 * closes, completes and renames them; Abandon closes what is open and unlinks the hidden files.
 * Shapelib does its input and output through the hooks built here, which buffer writes and pass
 * complaints to Trouble. Trouble finds the current writer through a thread-local pointer, so each
 * step that may write sets it first.
 */
#include "terrain/ContourShapefile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include <shapefil.h>
#include <unistd.h>

#include "files/OutputTarget.h"
#include "files/kvLog.h"
#include "platform/kvPlatform.h"

namespace
{
// Syncing, renaming and removal all go through this list, so an ending added here needs a file
// written for it: Finish fails on one it cannot open or rename.
const char* const kEndings[] = {".shp", ".shx", ".dbf", ".prj", ".cpg"};
const char* const kStaleIndexes[] = {".qix", ".sbn", ".sbx"};
const char kWgs84[] =
    "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],"
    "PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";

// What shapelib met while the files were written: its complaints, and any
// write or close the system refused. One writer a thread at a time.
thread_local std::string* t_trouble = nullptr;

// Keeps the first message only, as later ones tend to follow from it. With no writer set, the
// message is dropped.
void Trouble(const std::string& why)
{
    if (t_trouble && t_trouble->empty())
        *t_trouble = why;
}

// The files shapelib writes, through a buffer of our own: it seeks to each
// record before writing it and reads back the record it is about to
// write, and through the C library each of those is a call to the system.
// Here a seek only moves a position, a write where the last one ended
// joins the buffer, and a read past what the file holds reads nothing.
struct BufferedFile
{
    int fd = -1;
    std::vector<char> buffer;
    // bufferStart is the file offset of the buffer's first byte. size counts bytes still in the
    // buffer, so it can be ahead of the file on disk.
    std::uint64_t bufferStart = 0, position = 0, size = 0;

    // Writes at explicit offsets, so the descriptor's own position plays no part. A short write
    // goes on from where it stopped: with 100 bytes buffered at 1000 and 60 written, the next call
    // writes 40 at 1060.
    bool Flush()
    {
        std::size_t done = 0;
        while (done < buffer.size())
        {
            const ssize_t n = ::pwrite(fd, buffer.data() + done, buffer.size() - done,
                                       static_cast<off_t>(bufferStart + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
            {
                // A write of zero bytes sets no errno, so it is reported as an I/O error.
                Trouble(std::strerror(n < 0 ? errno : EIO));
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        buffer.clear();
        return true;
    }
};

// A threshold, not a cap: the buffer is flushed after the write that brings it to 1,048,576 bytes
// or more.
constexpr std::size_t kBufferBytes = 1 << 20;

BufferedFile* Of(SAFile file)
{
    return reinterpret_cast<BufferedFile*>(file);
}

SAHooks Hooks()
{
    SAHooks hooks;
    SASetupDefaultHooks(&hooks);
    hooks.Error = [](const char* message) { Trouble(message); };
    hooks.FOpen = [](const char* name, const char* access) -> SAFile {
        const std::string mode(access);
        const bool write = mode.find('+') != std::string::npos || mode.find('w') != std::string::npos;
        // "rb" opens for reading only, "rb+" for both without truncating, and "wb+" also creates
        // and empties the file. Writing modes include reading because FRead uses the same
        // descriptor.
        const int flags = (write ? O_RDWR : O_RDONLY) | (mode.find('w') != std::string::npos ? O_CREAT | O_TRUNC : 0);
        const int fd = ::open(name, flags | O_CLOEXEC, 0666);
        if (fd < 0)
            return nullptr;
        auto* f = new (std::nothrow) BufferedFile;
        struct stat st;
        if (!f || ::fstat(fd, &st) != 0)
        {
            delete f;
            ::close(fd);
            return nullptr;
        }
        f->fd = fd;
        f->size = static_cast<std::uint64_t>(st.st_size);
        return reinterpret_cast<SAFile>(f);
    };
    hooks.FWrite = [](void* p, SAOffset size, SAOffset count, SAFile file) -> SAOffset {
        BufferedFile* f = Of(file);
        const std::size_t bytes = static_cast<std::size_t>(size * count);
        // Within what the buffer holds or right after it (a dBase file's end
        // mark is written after each record, then overwritten by the next).
        const bool joins = f->position >= f->bufferStart && f->position <= f->bufferStart + f->buffer.size();
        // With 50 bytes buffered from offset 1000, a write at 1050 appends and one at 1049
        // overwrites the last byte, while one at 1051 or at 0 flushes first and starts a new
        // buffer there.
        if (!f->buffer.empty() && !joins && !f->Flush())
            return 0;
        if (f->buffer.empty())
            f->bufferStart = f->position;
        const std::size_t at = static_cast<std::size_t>(f->position - f->bufferStart);
        if (f->buffer.size() < at + bytes)
            f->buffer.resize(at + bytes);
        std::memcpy(f->buffer.data() + at, p, bytes);
        f->position += bytes;
        f->size = std::max(f->size, f->position);
        if (f->buffer.size() >= kBufferBytes && !f->Flush())
            return 0;
        return count;
    };
    hooks.FRead = [](void* p, SAOffset size, SAOffset count, SAFile file) -> SAOffset {
        BufferedFile* f = Of(file);
        if (f->position >= f->size || size == 0)
            return 0;
        // pread sees only what the system has been given, so buffered bytes must go out first. The
        // test above spares this flush when the position is at or past the end.
        if (!f->Flush())
            return 0;
        const ssize_t n = ::pread(f->fd, p, static_cast<std::size_t>(size * count), static_cast<off_t>(f->position));
        if (n <= 0)
            return 0;
        f->position += static_cast<std::uint64_t>(n);
        return static_cast<SAOffset>(n) / size;
    };
    hooks.FSeek = [](SAFile file, SAOffset offset, int whence) -> SAOffset {
        BufferedFile* f = Of(file);
        // The end is the tracked size, since the system's would leave out buffered bytes.
        const std::uint64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->position : f->size;
        f->position = base + offset;
        return 0;
    };
    hooks.FTell = [](SAFile file) -> SAOffset { return static_cast<SAOffset>(Of(file)->position); };
    hooks.FFlush = [](SAFile file) -> int { return Of(file)->Flush() ? 0 : -1; };
    // The descriptor is closed and the object freed even when the flush fails; either failure
    // gives -1.
    hooks.FClose = [](SAFile file) -> int {
        BufferedFile* f = Of(file);
        const bool flushed = f->Flush();
        const int closed = ::close(f->fd);
        if (closed != 0)
            Trouble(std::strerror(errno));
        delete f;
        return flushed && closed == 0 ? 0 : -1;
    };
    return hooks;
}

bool WriteSmallFile(const std::string& path, const char* text)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const std::size_t n = std::strlen(text);
    const bool written = std::fwrite(text, 1, n, f) == n;
    // fclose comes first so that the file is closed after a short write too, and because buffered
    // text may fail only there.
    return std::fclose(f) == 0 && written;
}
}

struct ContourShapefile::Handles
{
    SHPHandle shp = nullptr;
    DBFHandle dbf = nullptr;
};

ContourShapefile::ContourShapefile() = default;

ContourShapefile::~ContourShapefile()
{
    Abandon();
}

bool ContourShapefile::Open(const wxString& path, bool sync, const char* operation)
{
    m_operation = operation;
    m_sync = sync;
    m_path = path;
    m_files = std::make_unique<Handles>();
    const std::string target = kvPlatform::FileSystemPath(path);
    // Relies on a four-character ending: "/maps/a.shp" gives "/maps/a".
    m_base = target.substr(0, target.size() - 4);   // without .shp
    m_temporary = OutputTarget::HiddenBeside(m_base);
    m_trouble.clear();
    t_trouble = &m_trouble;
    SAHooks hooks = Hooks();
    m_files->shp = SHPCreateLL((m_temporary + ".shp").c_str(), SHPT_ARC, &hooks);
    m_files->dbf = m_files->shp ? DBFCreateLL((m_temporary + ".dbf").c_str(), "UTF-8", &hooks) : nullptr;
    // Line writes these fields by number, elevation as 0 and index as 1, so their order here
    // matters.
    if (!m_files->shp || !m_files->dbf || DBFAddField(m_files->dbf, "elevation", FTDouble, 15, 3) < 0 ||
        DBFAddField(m_files->dbf, "index", FTInteger, 1, 0) < 0)
    {
        // Taken before Abandon, whose closes and unlinks may change errno.
        const std::string why = m_trouble.empty() ? std::strerror(errno) : m_trouble;
        Abandon();
        KV_LOG_ERROR(m_operation)("Error: Cannot write %s: %s", path, wxString::FromUTF8(why));
        return false;
    }
    return true;
}

void ContourShapefile::Line(const ContourLine& line)
{
    if (!m_files || !m_files->shp)
        return;
    // Set again for each line, as the pointer belongs to the thread and another writer may have
    // used it since.
    t_trouble = &m_trouble;   // a failed write is said at the end
    m_x.resize(line.points.size());
    m_y.resize(line.points.size());
    for (std::size_t k = 0; k < line.points.size(); ++k)
    {
        m_x[k] = line.points[k].first;
        m_y[k] = line.points[k].second;
    }
    SHPObject* shape =
        SHPCreateSimpleObject(SHPT_ARC, static_cast<int>(m_x.size()), m_x.data(), m_y.data(), nullptr);
    if (!shape)
        return;
    // -1 appends, and the number returned is used for the attribute record too, which keeps shape
    // and record paired.
    const int at = SHPWriteObject(m_files->shp, -1, shape);
    SHPDestroyObject(shape);
    if (at >= 0)
    {
        DBFWriteDoubleAttribute(m_files->dbf, at, 0, line.elevation);
        DBFWriteIntegerAttribute(m_files->dbf, at, 1, line.index ? 1 : 0);
    }
    ++m_shapes;
}

bool ContourShapefile::Finish(bool keep)
{
    if (!m_files || !m_files->shp)
        return false;
    // Closing flushes the last buffers, so a failure there must still reach m_trouble before the
    // files are judged.
    t_trouble = &m_trouble;
    SHPClose(m_files->shp);
    DBFClose(m_files->dbf);
    t_trouble = nullptr;
    std::string trouble = m_trouble;
    // Cleared so that Abandon does not close the handles a second time.
    m_files->shp = nullptr;
    m_files->dbf = nullptr;
    // A cancel after a failed write does not return here: it goes on to be reported as a failure.
    if (!keep && trouble.empty())
    {
        Abandon();   // a cancel: nothing to say here
        return false;
    }
    bool whole = trouble.empty() && WriteSmallFile(m_temporary + ".prj", kWgs84) &&
                 WriteSmallFile(m_temporary + ".cpg", "UTF-8");
    // The contents are synced before any rename, so that a target name is not given to data still
    // only in memory.
    if (whole && m_sync)
        for (const char* ending : kEndings)
        {
            const int fd = ::open((m_temporary + ending).c_str(), O_RDONLY | O_CLOEXEC);
            const bool synced = fd >= 0 && ::fsync(fd) == 0;
            // errno is read before close can change it.
            if (!synced && trouble.empty())
                trouble = std::strerror(errno);
            if (fd >= 0)
                ::close(fd);
            whole = whole && synced;
        }
    if (whole && trouble.empty())
        for (const char* ending : kEndings)
            if (std::rename((m_temporary + ending).c_str(), (m_base + ending).c_str()) != 0)
            {
                trouble = std::strerror(errno);
                whole = false;
                break;
            }
    if (!whole)
    {
        const wxString why = wxString::FromUTF8(trouble.empty() ? std::strerror(errno) : trouble.c_str());
        Abandon();
        KV_LOG_ERROR(m_operation)("Error: Cannot write %s: %s", m_path, why);
        return false;
    }
    // Done only after every rename has succeeded; an index that does not exist is no error.
    for (const char* ending : kStaleIndexes)
        ::unlink((m_base + ending).c_str());
    // With no hidden name left, the destructor's Abandon has nothing to unlink.
    m_temporary.clear();
    return true;
}

void ContourShapefile::Abandon()
{
    // Detached before the closes below, so their complaints are dropped and no pointer to a
    // destroyed writer's string remains.
    if (t_trouble == &m_trouble)
        t_trouble = nullptr;
    if (m_files && m_files->shp)
        SHPClose(m_files->shp);
    if (m_files && m_files->dbf)
        DBFClose(m_files->dbf);
    m_files.reset();
    if (!m_temporary.empty())
        for (const char* ending : kEndings)
            ::unlink((m_temporary + ending).c_str());
    m_temporary.clear();
}
