// The Cloud Optimized GeoTIFF that GIS programs and map servers read:
// 16-bit integers (or 32-bit floats, for tiles whose heights have
// fractions; bytes or floats for a terrain product) in 512 x 512 tiles,
// each compressed with DEFLATE after a predictor, with overviews halved
// down to 512 samples across, on WGS 84, its no-data value declared. Its directories come first, then the
// smallest overview's tiles and the full resolution's last, so that a
// reader over the network fetches the header once and only the tiles it
// shows.
//
// A COG's directories hold where every tile lies, so the heights must all
// be known before the first byte is written: the rows are staged in a
// temporary file beside the output as they arrive, the overviews built
// from it, and the file written from it at the end, the tiles compressed
// on every core.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libdeflate.h>
#include <tiffio.h>
#include <wx/filename.h>

#include "export/FormatWriter.h"
#include "files/FormatNumber.h"
#include "platform/Threads.h"
#include "files/TextSink.h"
#include "platform/kvPlatform.h"
#include "tiles/GeoTiffTags.h"

namespace
{
constexpr int kTile = 512;
// libdeflate's level 2: on terrain after the predictor its files are within
// a few percent of level 6's (16-bit ones even smaller), at half the time.
constexpr int kDeflateLevel = 2;
// Tiles compressed at once, side by side: a wider level is read a stretch
// of this many tiles at a time, so that memory holds 512 rows of them, not
// of the whole width.
constexpr int kTilesAtOnce = 32;
using namespace GeoTiffTags;
// How libtiff is to write them.
const TIFFFieldInfo kGeoTiffFields[] = {
    {kPixelScale, -1, -1, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, const_cast<char*>("ModelPixelScaleTag")},
    {kTiepoint, -1, -1, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, const_cast<char*>("ModelTiepointTag")},
    {kGeoKeys, -1, -1, TIFF_SHORT, FIELD_CUSTOM, 1, 1, const_cast<char*>("GeoKeyDirectoryTag")},
    {kNoData, -1, -1, TIFF_ASCII, FIELD_CUSTOM, 1, 0, const_cast<char*>("GDALNoDataValue")},
};
// Version 1.1.0, three keys: geographic, each value standing for an area, WGS 84.
const std::uint16_t kGeoKeyDirectory[] = {1, 1, 0, 3, kModelType, 0, 1, 2, kRasterType, 0, 1, 1,
                                          kGeographicType, 0, 1, 4326};
// Above this many bytes, the offsets need BigTIFF's 64 bits.
constexpr std::uint64_t kClassicTiffLimit = 0xF0000000ull;

// The output's descriptor, read and written at positions, for libtiff.
struct TiffStream
{
    int fd;
    std::uint64_t at = 0;
    bool failed = false;
};

tmsize_t ReadProc(thandle_t handle, void* data, tmsize_t size)
{
    auto* s = static_cast<TiffStream*>(handle);
    tmsize_t done = 0;
    while (done < size)
    {
        const ssize_t n = ::pread(s->fd, static_cast<char*>(data) + done, static_cast<std::size_t>(size - done),
                                  static_cast<off_t>(s->at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
        s->at += static_cast<std::uint64_t>(n);
    }
    return done;
}

tmsize_t WriteProc(thandle_t handle, void* data, tmsize_t size)
{
    auto* s = static_cast<TiffStream*>(handle);
    tmsize_t done = 0;
    while (done < size)
    {
        const ssize_t n = ::pwrite(s->fd, static_cast<const char*>(data) + done,
                                   static_cast<std::size_t>(size - done), static_cast<off_t>(s->at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            s->failed = true;
            break;
        }
        done += n;
        s->at += static_cast<std::uint64_t>(n);
    }
    return done;
}

toff_t SizeProc(thandle_t handle)
{
    struct stat st;
    return ::fstat(static_cast<TiffStream*>(handle)->fd, &st) == 0 ? static_cast<toff_t>(st.st_size) : 0;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence)
{
    auto* s = static_cast<TiffStream*>(handle);
    if (whence == SEEK_SET)
        s->at = offset;
    else if (whence == SEEK_CUR)
        s->at += offset;
    else
        s->at = SizeProc(handle) + offset;
    return s->at;
}

int CloseProc(thandle_t)
{
    return 0;
}

int MapProc(thandle_t, void**, toff_t*)
{
    return 0;
}

void UnmapProc(thandle_t, void*, toff_t)
{
}


// Jobs shared by a few threads and the caller's, started once: a thread
// costs milliseconds to start on some machines, as much as a tile takes.
class Workers
{
public:
    Workers()
    {
        // Fewer helpers where the system gives fewer: the caller's thread does the rest.
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        m_threads = Threads::Start(cores - 1, [this](unsigned slot) { Serve(static_cast<int>(slot)); });
    }
    ~Workers()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        Threads::Join(m_threads);
    }
    /// The threads that take jobs: the helpers and the caller's (slot 0).
    int Slots() const { return static_cast<int>(m_threads.size()) + 1; }
    /// job(0, slot) .. job(count - 1, slot), on every thread, back when all
    /// are done; `slot` tells the thread, for what each keeps of its own.
    void Run(int count, const std::function<void(int, int)>& job)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_job = &job;
            m_count = count;
            m_next = 0;
            m_done = 0;
            ++m_round;
        }
        m_wake.notify_all();
        Take(0);
        std::unique_lock<std::mutex> lock(m_mutex);
        m_finished.wait(lock, [this] { return m_done == m_count; });
        m_job = nullptr;
    }

private:
    void Take(int slot)
    {
        for (;;)
        {
            int k;
            const std::function<void(int, int)>* job;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (!m_job || m_next >= m_count)
                    return;
                k = m_next++;
                job = m_job;
            }
            (*job)(k, slot);
            std::lock_guard<std::mutex> lock(m_mutex);
            if (++m_done == m_count)
                m_finished.notify_all();
        }
    }
    void Serve(int slot)
    {
        std::uint64_t seen = 0;
        for (;;)
        {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [&] { return m_quit || (m_round != seen && m_job); });
                if (m_quit)
                    return;
                seen = m_round;
            }
            Take(slot);
        }
    }

    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_wake, m_finished;
    const std::function<void(int, int)>* m_job = nullptr;
    int m_count = 0, m_next = 0, m_done = 0;
    std::uint64_t m_round = 0;
    bool m_quit = false;
};

// One level: the full resolution, or an overview of half its width and
// height (rounded up), and where its samples lie in the staging file.
struct Level
{
    int width, height;
    std::uint64_t offset;
    int TilesAcross() const { return (width + kTile - 1) / kTile; }
    int TilesDown() const { return (height + kTile - 1) / kTile; }
};

class GeoTiffWriter : public FormatWriter
{
public:
    ~GeoTiffWriter() override
    {
        if (m_staging >= 0)
            ::close(m_staging);
    }

    std::size_t CellRoom() const override { return 1; }   // nothing goes through the sink

    void Begin(TextSink&, const ExportLayout& layout) override
    {
        m_layout = &layout;
        m_float = layout.values == LayoutValues::Floats || (layout.values == LayoutValues::Heights && layout.fractions);
        m_bytes = layout.values == LayoutValues::Bytes;
        m_sampleSize = m_float ? 4 : m_bytes ? 1 : 2;
        m_noData = layout.values == LayoutValues::Heights ? HGT_VOID : layout.noData;
        m_noDataText = layout.values == LayoutValues::Heights ? "-32768" : ShortestText(layout.noData);
        m_levels.clear();
        std::uint64_t offset = 0;
        for (int w = layout.columns, h = layout.rows;; w = (w + 1) / 2, h = (h + 1) / 2)
        {
            m_levels.push_back({w, h, offset});
            offset += static_cast<std::uint64_t>(w) * h * m_sampleSize;
            if (std::max(w, h) <= kTile)
                break;
        }
        m_failed = !OpenStaging(layout.output);
        m_rowBytes = static_cast<std::size_t>(layout.columns) * m_sampleSize;
        m_pending.clear();
        m_pending.reserve(std::max(m_rowBytes, std::size_t(1) << 20));
        m_row.assign(m_rowBytes, 0);
        m_written = 0;
        m_rowsDone = 0;
        m_stopped = false;
    }

    void BeginRow(TextSink&, double) override { m_column = 0; }

    bool TakesFractions() const override { return true; }
    void Cells(TextSink&, const wxInt16* heights, int count) override { Put(heights, count); }
    void FractionCells(TextSink&, const double* heights, int count) override { Put(heights, count); }

    void EndRow(TextSink&) override
    {
        ++m_rowsDone;
        m_pending.insert(m_pending.end(), m_row.begin(), m_row.end());
        if (m_pending.size() >= (std::size_t(1) << 20))
            FlushPending();
    }

    void End(TextSink& out) override
    {
        FlushPending();
        // A cancelled or broken export has no file to make.
        if (m_failed || m_rowsDone != m_layout->rows || !KeepGoing())
            return;
        for (std::size_t k = 1; k < m_levels.size() && !m_failed && !m_stopped; ++k)
            BuildOverview(m_levels[k - 1], m_levels[k]);
        if (m_failed || m_stopped)
            return;
        std::FILE* const stream = out.Stream();
        if (!stream || std::fflush(stream) != 0)
        {
            m_failed = true;
            return;
        }
        // libtiff reads back the directories it wrote: the output, opened
        // for writing only, is opened again to be read and written.
        const std::string self = "/proc/self/fd/" + std::to_string(::fileno(stream));
        const int fd = ::open(self.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
        {
            m_problem = std::string("cannot open the output to read it back: ") + std::strerror(errno);
            m_failed = true;
            return;
        }
        WriteTiff(fd);
        ::close(fd);
    }

    bool Failed() const override { return m_failed; }
    std::string Problem() const override { return m_problem; }

private:
    /// False once a cancel has come: nothing more is done.
    bool KeepGoing()
    {
        if (!m_stopped && keepGoing && !keepGoing(Progress()))
            m_stopped = true;
        return !m_stopped;
    }

    template <class Height>
    void Put(const Height* heights, int count)
    {
        for (int j = 0; j < count && m_column < m_layout->columns; ++j, ++m_column)
        {
            // A point in a missing tile is sea level, as in every format;
            // a product's values are written as they come.
            const double h =
                m_layout->values == LayoutValues::Heights ? m_layout->Height(heights[j]) : static_cast<double>(heights[j]);
            unsigned char* const at = m_row.data() + static_cast<std::size_t>(m_column) * m_sampleSize;
            if (m_bytes)
                *at = static_cast<unsigned char>(std::min(255, std::max(0, RoundHalfUp(h))));
            else if (m_float)
            {
                const float f = static_cast<float>(h);
                std::memcpy(at, &f, 4);
            }
            else
            {
                const std::int16_t s = static_cast<std::int16_t>(h);
                std::memcpy(at, &s, 2);
            }
        }
    }

    bool OpenStaging(const wxString& output)
    {
        wxString folder = wxFileName(output).GetPath();
        if (folder.empty())
            folder = ".";
        const std::string path = kvPlatform::FileSystemPath(folder);
        m_staging = ::open(path.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (m_staging < 0)
        {
            // A file system without unnamed files: a named one, gone at once.
            std::string name = path + "/.kestrome-staging-XXXXXX";
            m_staging = ::mkostemp(name.data(), O_CLOEXEC);
            if (m_staging >= 0)
                ::unlink(name.c_str());
        }
        if (m_staging < 0)
            m_problem = std::string("cannot make a staging file beside the output: ") + std::strerror(errno);
        return m_staging >= 0;
    }

    bool StageWrite(std::uint64_t at, const void* data, std::size_t size)
    {
        std::size_t done = 0;
        while (done < size)
        {
            const ssize_t n = ::pwrite(m_staging, static_cast<const char*>(data) + done, size - done,
                                       static_cast<off_t>(at + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
            {
                m_problem = std::string("cannot write the staging file beside the output: ") +
                            (n < 0 ? std::strerror(errno) : "the disk is full");
                m_failed = true;
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    bool StageRead(std::uint64_t at, void* data, std::size_t size)
    {
        std::size_t done = 0;
        while (done < size)
        {
            const ssize_t n =
                ::pread(m_staging, static_cast<char*>(data) + done, size - done, static_cast<off_t>(at + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
            {
                m_problem = "cannot read the staging file back";
                m_failed = true;
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    void FlushPending()
    {
        if (!m_failed && !m_pending.empty() && StageWrite(m_written, m_pending.data(), m_pending.size()))
            m_written += m_pending.size();
        m_pending.clear();
    }

    template <class T>
    T Mean(const T* a, const T* b, int count, std::size_t step) const
    {
        const T none = static_cast<T>(m_noData);
        if (m_layout->nearestOverviews)
            return *a;
        double sum = 0;
        int valid = 0;
        for (const T* row : {a, b})
        {
            if (!row)
                continue;
            for (int k = 0; k < count; ++k)
            {
                const T v = row[k * step];
                if (v != none)
                {
                    sum += v;
                    ++valid;
                }
            }
        }
        if (!valid)
            return none;
        if constexpr (std::is_same_v<T, float>)
            return static_cast<float>(sum / valid);
        else
            return static_cast<T>(RoundHalfUp(sum / valid));
    }

    // Each sample of an overview is the mean of the two by two below it
    // (fewer along an odd edge), voids left out; void where all are.
    // The rows are read a stretch of columns at a time, so that a level
    // of any width takes a bounded room; the overview is written on in
    // order, a megabyte at a time.
    template <class T>
    void Halve(const Level& from, const Level& to)
    {
        constexpr int kStretch = 65536;   // overview columns a read
        const int stretch = std::min(to.width, kStretch);
        const std::uint64_t rowBytes = static_cast<std::uint64_t>(from.width) * sizeof(T);
        std::vector<T> upper(static_cast<std::size_t>(stretch) * 2), lower(upper.size());
        std::vector<T> out;
        out.reserve((std::size_t(1) << 20) / sizeof(T) + static_cast<std::size_t>(stretch));
        std::uint64_t at = to.offset;
        for (int i = 0; i < to.height && !m_failed; ++i)
        {
            if (i % 256 == 0 && !KeepGoing())
                return;
            const bool second = 2 * i + 1 < from.height;
            for (int c0 = 0; c0 < to.width; c0 += stretch)
            {
                const int columns = std::min(stretch, to.width - c0);
                const int below = std::min(2 * columns, from.width - 2 * c0);
                const std::uint64_t rowAt = from.offset + static_cast<std::uint64_t>(2 * i) * rowBytes +
                                            static_cast<std::uint64_t>(2 * c0) * sizeof(T);
                if (!StageRead(rowAt, upper.data(), below * sizeof(T)) ||
                    (second && !StageRead(rowAt + rowBytes, lower.data(), below * sizeof(T))))
                    return;
                for (int j = 0; j < columns; ++j)
                {
                    const int count = 2 * j + 1 < below ? 2 : 1;
                    out.push_back(Mean(upper.data() + 2 * j, second ? lower.data() + 2 * j : nullptr, count, 1));
                }
            }
            if (out.size() * sizeof(T) >= (std::size_t(1) << 20) || i + 1 == to.height)
            {
                if (!StageWrite(at, out.data(), out.size() * sizeof(T)))
                    return;
                at += out.size() * sizeof(T);
                out.clear();
            }
        }
    }

    void BuildOverview(const Level& from, const Level& to)
    {
        if (m_float)
            Halve<float>(from, to);
        else if (m_bytes)
            Halve<std::uint8_t>(from, to);
        else
            Halve<std::int16_t>(from, to);
    }

    // A tile's samples from a band of rows (`bandWidth` samples wide; the
    // tile's start `first` samples in), its predictor applied, then
    // compressed. Beyond the level's edge a tile repeats its last row and
    // column, which the predictor turns into zeros.
    std::vector<unsigned char> CompressTile(const unsigned char* band, int bandRows, int bandWidth, int first,
                                            libdeflate_compressor* compressor) const
    {
        const std::size_t size = m_sampleSize;
        std::vector<unsigned char> tile(static_cast<std::size_t>(kTile) * kTile * size);
        std::vector<unsigned char> planes(m_float ? kTile * size : 0);
        const int count = std::min(kTile, bandWidth - first);
        for (int r = 0; r < kTile; ++r)
        {
            const unsigned char* const source =
                band + (static_cast<std::size_t>(std::min(r, bandRows - 1)) * bandWidth + first) * size;
            unsigned char* const row = tile.data() + static_cast<std::size_t>(r) * kTile * size;
            std::memcpy(row, source, count * size);
            for (int j = count; j < kTile; ++j)
                std::memcpy(row + j * size, row + (count - 1) * size, size);
            if (m_bytes)
            {
                // Horizontal differencing of bytes.
                for (int j = kTile - 1; j > 0; --j)
                    row[j] = static_cast<unsigned char>(row[j] - row[j - 1]);
            }
            else if (!m_float)
            {
                // Horizontal differencing of 16-bit samples.
                std::uint16_t previous = 0;
                for (int j = 0; j < kTile; ++j)
                {
                    std::uint16_t v;
                    std::memcpy(&v, row + 2 * j, 2);
                    const std::uint16_t d = static_cast<std::uint16_t>(v - previous);
                    previous = v;
                    std::memcpy(row + 2 * j, &d, 2);
                }
            }
            else
            {
                // The floating-point predictor: each sample's bytes, most
                // significant first, gathered into planes of equal
                // significance, then each byte less the one before it.
                for (int j = 0; j < kTile; ++j)
                    for (int b = 0; b < 4; ++b)
                        planes[static_cast<std::size_t>(3 - b) * kTile + j] = row[4 * j + b];
                for (std::size_t k = planes.size() - 1; k > 0; --k)
                    planes[k] = static_cast<unsigned char>(planes[k] - planes[k - 1]);
                std::memcpy(row, planes.data(), planes.size());
            }
        }
        std::vector<unsigned char> compressed(libdeflate_zlib_compress_bound(compressor, tile.size()));
        compressed.resize(
            libdeflate_zlib_compress(compressor, tile.data(), tile.size(), compressed.data(), compressed.size()));
        return compressed;
    }

    bool SetLevelFields(TIFF* tif, std::size_t k)
    {
        const Level& level = m_levels[k];
        const ExportLayout& layout = *m_layout;
        bool ok = TIFFSetField(tif, TIFFTAG_SUBFILETYPE, k == 0 ? 0 : FILETYPE_REDUCEDIMAGE) &&
                  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(level.width)) &&
                  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(level.height)) &&
                  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(8 * m_sampleSize)) &&
                  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(1)) &&
                  TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT,
                               m_float ? SAMPLEFORMAT_IEEEFP : m_bytes ? SAMPLEFORMAT_UINT : SAMPLEFORMAT_INT) &&
                  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK) &&
                  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
                  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE) &&
                  TIFFSetField(tif, TIFFTAG_PREDICTOR, m_float ? PREDICTOR_FLOATINGPOINT : PREDICTOR_HORIZONTAL) &&
                  TIFFSetField(tif, TIFFTAG_TILEWIDTH, static_cast<std::uint32_t>(kTile)) &&
                  TIFFSetField(tif, TIFFTAG_TILELENGTH, static_cast<std::uint32_t>(kTile)) &&
                  TIFFSetField(tif, kNoData, m_noDataText.c_str());
        if (ok && k == 0)
        {
            // Each value stands for the cell centred on its sample: the
            // raster's corner is half a cell north-west of the first one.
            const double dx = layout.LongitudeStep(), dy = layout.LatitudeStep();
            const double scale[3] = {dx, dy, 0};
            const double tiepoint[6] = {0, 0, 0, layout.Longitude(0) - dx / 2, layout.Latitude(0) + dy / 2, 0};
            ok = TIFFSetField(tif, kPixelScale, 3, scale) && TIFFSetField(tif, kTiepoint, 6, tiepoint) &&
                 TIFFSetField(tif, kGeoKeys, static_cast<int>(std::size(kGeoKeyDirectory)), kGeoKeyDirectory);
        }
        return ok;
    }

    void WriteTiff(int fd)
    {
        // The largest the file can be: every tile incompressible.
        std::uint64_t largest = 1 << 20;
        for (const Level& level : m_levels)
            largest += static_cast<std::uint64_t>(level.TilesAcross()) * level.TilesDown() *
                       (static_cast<std::uint64_t>(kTile) * kTile * m_sampleSize + 1024);
        TiffStream stream{fd};
        std::string error;
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        TIFFOpenOptionsSetErrorHandlerExtR(options, KeepError, &error);
        TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreWarning, nullptr);
        TIFF* const tif = TIFFClientOpenExt("output", largest > kClassicTiffLimit ? "w8" : "w", &stream, ReadProc,
                                            WriteProc, SeekProc, CloseProc, SizeProc, MapProc, UnmapProc, options);
        TIFFOpenOptionsFree(options);
        if (!tif)
        {
            m_problem = "cannot start the GeoTIFF: " + error;
            m_failed = true;
            return;
        }
        bool ok = true;
        // The directories first, every tile's place left to fill in. Each
        // new directory starts with libtiff's own tags only: the GeoTIFF
        // ones are made known to each.
        for (std::size_t k = 0; k < m_levels.size() && ok; ++k)
            ok = (TIFFFindField(tif, kGeoKeys, TIFF_ANY) ||
                  TIFFMergeFieldInfo(tif, kGeoTiffFields, static_cast<std::uint32_t>(std::size(kGeoTiffFields))) == 0) &&
                 SetLevelFields(tif, k) && TIFFDeferStrileArrayWriting(tif) && TIFFWriteCheck(tif, 1, "GeoTiffWriter") &&
                 TIFFWriteDirectory(tif);
        // ... then the tiles, the smallest overview's first.
        Workers workers;
        std::vector<libdeflate_compressor*> compressors(static_cast<std::size_t>(workers.Slots()));
        for (libdeflate_compressor*& c : compressors)
            ok = ok && (c = libdeflate_alloc_compressor(kDeflateLevel)) != nullptr;
        for (std::size_t k = m_levels.size(); k-- > 0 && ok;)
            ok = TIFFSetDirectory(tif, static_cast<tdir_t>(k)) && WriteLevel(tif, m_levels[k], workers, compressors) &&
                 TIFFForceStrileArrayWriting(tif);
        for (libdeflate_compressor* c : compressors)
            if (c)
                libdeflate_free_compressor(c);
        TIFFClose(tif);
        if (m_stopped)
            return;   // cancelled: the export does not keep the file
        if (!ok || stream.failed)
        {
            m_problem = stream.failed ? std::string("cannot write the GeoTIFF: ") + std::strerror(errno)
                                      : "cannot write the GeoTIFF: " + error;
            m_failed = true;
        }
    }

    // A level's tiles, a band of 512 rows at a time (and of at most
    // kTilesAtOnce tiles across): read from the staging file, compressed on
    // every thread, written in order.
    bool WriteLevel(TIFF* tif, const Level& level, Workers& workers, const std::vector<libdeflate_compressor*>& compressors)
    {
        const int across = level.TilesAcross();
        const int stretch = std::min(across, kTilesAtOnce);
        const int widest = std::min(level.width, stretch * kTile);
        const std::size_t rowBytes = static_cast<std::size_t>(level.width) * m_sampleSize;
        std::vector<unsigned char> band(static_cast<std::size_t>(kTile) * widest * m_sampleSize);
        std::vector<std::vector<unsigned char>> tiles(static_cast<std::size_t>(stretch));
        for (int b = 0; b < level.TilesDown(); ++b)
        {
            const int rows = std::min(kTile, level.height - b * kTile);
            const std::uint64_t bandAt = level.offset + static_cast<std::uint64_t>(b) * kTile * rowBytes;
            for (int c0 = 0; c0 < across; c0 += stretch)
            {
                if (!KeepGoing())
                    return false;
                const int count = std::min(stretch, across - c0);
                const int first = c0 * kTile, width = std::min(level.width - first, count * kTile);
                // The whole width in one read, or each row's stretch.
                if (width == level.width)
                {
                    if (!StageRead(bandAt, band.data(), rowBytes * rows))
                        return false;
                }
                else
                    for (int r = 0; r < rows; ++r)
                        if (!StageRead(bandAt + r * rowBytes + static_cast<std::uint64_t>(first) * m_sampleSize,
                                       band.data() + static_cast<std::size_t>(r) * width * m_sampleSize,
                                       static_cast<std::size_t>(width) * m_sampleSize))
                            return false;
                workers.Run(count, [&](int k, int slot) {
                    tiles[static_cast<std::size_t>(k)] =
                        CompressTile(band.data(), rows, width, k * kTile, compressors[static_cast<std::size_t>(slot)]);
                });
                for (int k = 0; k < count; ++k)
                {
                    std::vector<unsigned char>& t = tiles[static_cast<std::size_t>(k)];
                    if (t.empty() ||
                        TIFFWriteRawTile(tif, static_cast<std::uint32_t>(b * across + c0 + k), t.data(),
                                         static_cast<tmsize_t>(t.size())) != static_cast<tmsize_t>(t.size()))
                        return false;
                }
            }
        }
        return true;
    }

    const ExportLayout* m_layout = nullptr;
    bool m_float = false;
    bool m_bytes = false;
    std::size_t m_sampleSize = 2;
    double m_noData = HGT_VOID;
    std::string m_noDataText;
    std::vector<Level> m_levels;
    int m_staging = -1;
    std::uint64_t m_written = 0;
    std::size_t m_rowBytes = 0;
    std::vector<unsigned char> m_row, m_pending;
    int m_column = 0;
    int m_rowsDone = 0;
    bool m_failed = false;
    bool m_stopped = false;
    std::string m_problem;
};
}

std::unique_ptr<FormatWriter> MakeGeoTiffWriter()
{
    return std::make_unique<GeoTiffWriter>();
}
