// Fetching tiles: the plan from the missing-tile list, the transfers with
// libcurl, and the checks that keep anything half-done from a tile's name.
#include "fetch/TileFetch.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <wx/filename.h>

#include "fetch/CurlLibrary.h"
#include "files/FormatNumber.h"
#include "platform/kvPlatform.h"
#include "tiles/GeoTiff.h"
#include "tiles/GridGeometry.h"
#include "tiles/TileCells.h"
#include "tiles/TileFolder.h"

namespace
{
using Clock = std::chrono::steady_clock;

std::string Utf8(const wxString& text)
{
    return std::string(text.utf8_str());
}

std::string InFolder(const wxString& folder, const wxString& name)
{
    std::string path = kvPlatform::FileSystemPath(folder);
    if (path.empty() || path.back() != '/')
        path += '/';
    return path + kvPlatform::FileSystemPath(name);
}

bool Exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// The tile samples' byte counts that a gzip from the terrain tiles may hold.
constexpr std::size_t kTileBytes1 = 3601u * 3601u * 2u;
constexpr std::size_t kTileBytes3 = 1201u * 1201u * 2u;

bool LooksLikeWebPage(const unsigned char* head, std::size_t n)
{
    std::size_t k = 0;
    while (k < n && (head[k] == ' ' || head[k] == '\t' || head[k] == '\r' || head[k] == '\n'))
        ++k;
    return k < n && head[k] == '<';
}

// A fetched file read back whole for its check.
bool ReadBack(const std::string& path, std::vector<unsigned char>& bytes, std::size_t most, std::string& why)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        why = std::string("it cannot be read back: ") + std::strerror(errno);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > most)
    {
        ::close(fd);
        why = "it is larger than any tile";
        return false;
    }
    bytes.resize(static_cast<std::size_t>(st.st_size));
    int error = 0;
    const bool read = kvPlatform::ReadFully(fd, bytes.data(), bytes.size(), error);
    ::close(fd);
    if (!read)
        why = std::string("it cannot be read back: ") + (error != 0 ? std::strerror(error) : "cut short");
    return read;
}

bool VerifyGzip(const std::string& path, std::string& why)
{
    std::vector<unsigned char> bytes;
    if (!ReadBack(path, bytes, 64u << 20, why))
        return false;
    if (bytes.size() < 18 || bytes[0] != 0x1f || bytes[1] != 0x8b)
    {
        why = LooksLikeWebPage(bytes.data(), std::min<std::size_t>(bytes.size(), 512))
                  ? "the server sent a web page, not a tile"
                  : "it is not a gzip file";
        return false;
    }
    std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> inflater(
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    if (!inflater)
    {
        why = "there is no memory to check it";
        return false;
    }
    std::vector<unsigned char> samples(kTileBytes1);
    std::size_t in = 0, out = 0;
    const libdeflate_result result = libdeflate_gzip_decompress_ex(inflater.get(), bytes.data(), bytes.size(),
                                                                    samples.data(), samples.size(), &in, &out);
    if (result == LIBDEFLATE_INSUFFICIENT_SPACE)
    {
        why = "it holds more bytes than a tile has";
        return false;
    }
    if (result != LIBDEFLATE_SUCCESS)
    {
        why = "its gzip data is corrupt";
        return false;
    }
    if (in != bytes.size())
    {
        why = "it has bytes after its gzip data";
        return false;
    }
    if (out != kTileBytes1 && out != kTileBytes3)
    {
        why = "it holds " + std::to_string(out) + " bytes, which is no tile's size (" + std::to_string(kTileBytes1) +
              " or " + std::to_string(kTileBytes3) + ")";
        return false;
    }
    return true;
}

bool VerifyTiff(FetchSource source, const FetchTile& tile, const std::string& path, std::string& why)
{
    {
        unsigned char head[512] = {};
        std::size_t n = 0;
        if (std::FILE* fp = std::fopen(path.c_str(), "rb"))
        {
            n = std::fread(head, 1, sizeof head, fp);
            std::fclose(fp);
        }
        const bool tiff = n >= 4 && ((head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) && head[3] == 0) ||
                                     (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43)));
        if (!tiff)
        {
            why = LooksLikeWebPage(head, n) ? "the server sent a web page, not a tile" : "it is not a TIFF file";
            return false;
        }
    }
    GeoTiff tiff;
    std::string reason;
    // The path is the file system's bytes, whatever the folder's name is in
    // (Latin-1 as much as UTF-8): turned back as file names are.
    if (!tiff.Open(kvPlatform::PathArgument(path.c_str()), reason))
    {
        why = "it cannot be read as a tile: " + reason;
        return false;
    }
    const GeoTiffInfo& info = tiff.Info();
    const double rows = source == FetchSource::Copernicus90 ? 1200 : 3600;
    const double north = tile.south + 1;
    // The rows and the columns both as the source makes the tiles of this
    // latitude, before any block is decoded: a tile a million columns wide
    // in a few kilobytes would take gigabytes to check.
    const bool placed = std::fabs(info.LatitudeSteps() - rows) < 1e-6 && info.height == rows &&
                        info.width == FetchSources::Columns(source, tile.south) &&
                        std::fabs(info.top - north) < info.latitudeStep / 2 &&
                        std::fabs(info.left - tile.west) < info.longitudeStep / 2 &&
                        std::fabs(info.width * info.longitudeStep - 1) < info.longitudeStep / 2;
    if (!placed)
    {
        char text[200];
        std::snprintf(text, sizeof text,
                      "it is not the tile of this cell: %d x %d samples from latitude %.6f, longitude %.6f",
                      info.width, info.height, info.top, info.left);
        why = text;
        return false;
    }
    // Every block is decoded once: a body corrupt inside is refused now,
    // not at the first export that reads there.
    const int band = 256;
    std::vector<float> rowsRead(static_cast<std::size_t>(band) * info.width);
    for (int first = 0; first < info.height; first += band)
        if (!tiff.ReadRows(first, std::min(band, info.height - first), rowsRead.data(), reason))
        {
            why = "it cannot be read as a tile: " + reason;
            return false;
        }
    return true;
}

std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    const std::size_t n = std::strlen(prefix);
    if (text.size() < n)
        return false;
    for (std::size_t k = 0; k < n; ++k)
        if (std::tolower(static_cast<unsigned char>(text[k])) != prefix[k])
            return false;
    return true;
}
}

// ---------------------------------------------------------------- the plan

double FetchPlan::EstimatedBytes() const
{
    double bytes = 0;
    for (const FetchTile& t : tiles)
        bytes += t.estimatedBytes;
    return bytes;
}

bool FetchBase(FetchSource source, const std::string& mirror, std::string& base, bool& mirrored, std::string& why)
{
    std::string chosen = mirror;
    if (chosen.empty())
        if (const char* variable = std::getenv(FetchSources::kMirrorVariable))
            chosen = variable;
    if (chosen.empty())
    {
        base = FetchSources::DefaultBase(source);
        mirrored = false;
        return true;
    }
    if (!FetchSources::CheckMirror(chosen, why))
        return false;
    base = chosen;
    mirrored = true;
    return true;
}

FetchPlan PlanFetch(const wxString& folder, const GridGeometry& grid, FetchSource source, const std::string& base,
                    bool mirrored, bool recheck)
{
    FetchPlan plan;
    plan.source = source;
    plan.base = base;
    plan.mirrored = mirrored;
    plan.folder = folder;
    plan.absent = std::make_shared<AbsentTiles>(folder);
    const AbsentTiles& absent = *plan.absent;
    std::set<wxString> refused;
    // The folder is listed once, for the missing cells and the refusals.
    const TileFolder listing(folder);
    for (const TileFolder::Refusal& r : listing.Refusals())
        refused.insert(wxFileName(r.path).GetFullName());
    std::set<std::pair<int, int>> planned;
    for (auto cell : TileCells::MissingCells(listing, grid, FetchSources::Product(source)))
    {
        // The 180th meridian is the -180th: its cell is W180's. Beyond the
        // poles no source has a tile: those points are sea level.
        if (cell.second >= 180)
            cell.second -= 360;
        if (cell.first < -90 || cell.first > 89 || !planned.insert(cell).second)
            continue;
        FetchTile tile;
        tile.south = cell.first;
        tile.west = cell.second;
        tile.fileName = FetchSources::FileName(source, cell.first, cell.second);
        tile.url = FetchSources::Join(base, FetchSources::Path(source, cell.first, cell.second));
        tile.estimatedBytes = FetchSources::EstimatedBytes(source, cell.first);
        if (!recheck && absent.Has(source, base, tile.fileName))
            plan.knownAbsent.push_back(tile);
        else if (!Exists(InFolder(folder, tile.fileName)))
            plan.tiles.push_back(tile);
        else if (refused.count(tile.fileName))
            plan.inTheWay.push_back(tile);
        // else the tile is there, and read where the lookups look for it.
    }
    return plan;
}

wxString DownloadQuestion(const FetchPlan& plan)
{
    const std::size_t n = plan.tiles.size();
    return wxString::Format("Download the %s from %s (about %s)?",
                            n == 1 ? wxString("missing tile") : wxString::Format("%zu missing tiles", n),
                            FetchSources::Label(plan.source), Megabytes(plan.EstimatedBytes()));
}

std::string Megabytes(double bytes)
{
    return ScaledText(bytes, {{1e12, "%.1f TB"}, {1e9, "%.1f GB"}, {1e6, "%.1f MB"}, {1e3, "%.0f kB", true}});
}

std::string ProgressText(const Progress& p)
{
    return std::to_string(p.tilesDone) + "/" + std::to_string(p.tilesTotal) + " tiles, " + Megabytes(p.done) +
           (p.total > 0 ? " of about " + Megabytes(std::max(p.done, p.total)) : std::string()) +
           ", " + Megabytes(p.rate) + "/s";
}

double FreeBytes(const wxString& folder)
{
    struct statvfs fs;
    if (::statvfs(kvPlatform::FileSystemPath(folder).c_str(), &fs) != 0)
        return -1;
    return static_cast<double>(fs.f_bavail) * fs.f_frsize;
}

bool CheckSpace(const FetchPlan& plan, std::string& why)
{
    const double free = FreeBytes(plan.folder);
    if (free < 0 || free >= plan.EstimatedBytes())
        return true;
    why = "Not enough space in " + Utf8(plan.folder) + ": the tiles need about " + Megabytes(plan.EstimatedBytes()) +
          " and the disk has " + Megabytes(free) + " free.";
    return false;
}

// ---------------------------------------------------------------- tiles known absent

AbsentTiles::AbsentTiles(const wxString& folder) : m_path(InFolder(folder, kFileName))
{
    std::ifstream in(m_path);
    std::string line;
    while (std::getline(in, line) && m_lines.size() < 100000)
        if (!line.empty() && line[0] != '#')
            m_lines.push_back(line);
}

std::string AbsentTiles::Key(FetchSource source, const std::string& base, const wxString& fileName)
{
    return std::string(FetchSources::Name(source)) + "\t" + base + "\t" + Utf8(fileName);
}

bool AbsentTiles::Has(FetchSource source, const std::string& base, const wxString& fileName) const
{
    return std::find(m_lines.begin(), m_lines.end(), Key(source, base, fileName)) != m_lines.end();
}

void AbsentTiles::Add(FetchSource source, const std::string& base, const wxString& fileName)
{
    if (Has(source, base, fileName))
        return;
    m_lines.push_back(Key(source, base, fileName));
    m_changed = true;
}

// A base that has given a tile is one line of its own, with no file name
// but this mark, which no tile's name is.
bool AbsentTiles::HasGiven(FetchSource source, const std::string& base) const
{
    return Has(source, base, "*given*");
}

void AbsentTiles::Given(FetchSource source, const std::string& base)
{
    Add(source, base, "*given*");
}

void AbsentTiles::Remove(FetchSource source, const std::string& base, const wxString& fileName)
{
    const auto found = std::find(m_lines.begin(), m_lines.end(), Key(source, base, fileName));
    if (found == m_lines.end())
        return;
    m_lines.erase(found);
    m_changed = true;
}

bool AbsentTiles::Save(std::string& why)
{
    if (!m_changed)
        return true;
    const std::string temporary = m_path + "." + std::to_string(::getpid()) + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << "# Tiles that a source answered it has not got: source, address, file.\n"
               "# Kestrome asks for them again only when told to (kestrome-cli fetch --recheck).\n";
        for (const std::string& line : m_lines)
            out << line << '\n';
        out.flush();
        if (!out)
        {
            why = "cannot write " + temporary + ": " + std::strerror(errno);
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), m_path.c_str()) != 0)
    {
        why = "cannot write " + m_path + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    m_changed = false;
    return true;
}

// ---------------------------------------------------------------- the report

std::vector<FetchReport::Line> FetchReport::Lines(const FetchPlan& plan) const
{
    std::vector<Line> lines;
    const std::string from = FetchSources::Label(plan.source);
    char text[256];
    if (!fetched.empty())
    {
        std::snprintf(text, sizeof text, "Fetched %zu %s (%s) from %s in %.0f s.", fetched.size(),
                      fetched.size() == 1 ? "tile" : "tiles", Megabytes(fetchedBytes).c_str(), from.c_str(),
                      std::ceil(seconds));
        lines.push_back({text});
    }
    else if (plan.tiles.empty() && plan.inTheWay.empty() && knownAbsent == 0)
        lines.push_back({"Nothing to fetch: the folder has every tile of " + from + " that the grid needs."});
    else if (plan.tiles.empty() && plan.inTheWay.empty())
        lines.push_back({"Nothing to fetch: the folder has every tile of " + from + " that the grid needs but " +
                         std::to_string(knownAbsent) + " known to be absent at this source."});
    else
        lines.push_back({"No tile was fetched."});
    for (const Named& a : absent)
        lines.push_back({"Not at this source: " + Utf8(a.fileName) + " (" + a.why + ")."});
    if (knownAbsent > 0)
    {
        std::snprintf(text, sizeof text, "%zu %s known to be absent at this source %s not asked for again.",
                      knownAbsent, knownAbsent == 1 ? "tile" : "tiles", knownAbsent == 1 ? "was" : "were");
        lines.push_back({text});
    }
    for (const Named& f : failed)
        lines.push_back({"Failed: " + Utf8(f.fileName) + ": " + f.why, true});
    if (!unreachable.empty())
        lines.push_back({unreachable, true});
    if (!wrongMirror.empty())
        lines.push_back({wrongMirror, true});
    if (cancelled)
        lines.push_back({"Stopped before the end: tiles partly fetched are kept hidden in the folder and resumed "
                         "next time.",
                         true});
    return lines;
}

// ---------------------------------------------------------------- the transfers

wxString TileFetcher::PartialName(const wxString& fileName)
{
    // Hidden, after the tile's own name, and ending in neither a tile's
    // nor an export's temporary form.
    return "." + fileName + ".part-fetch";
}

bool TileFetcher::Verify(FetchSource source, const FetchTile& tile, const std::string& path, std::string& why)
{
    return source == FetchSource::TerrainTiles ? VerifyGzip(path, why) : VerifyTiff(source, tile, path, why);
}

TileFetcher::TileFetcher(Options options) : m_options(options)
{
}

namespace
{
// One tile's transfer, from its first try to its last.
// A server's Retry-After is honoured up to this many seconds.
constexpr long kLongestRetryAfter = 60;
// An error page is read no further than this.
constexpr long long kErrorBodyCap = 64 << 10;
// A transfer slower than this for the stall time is given up.
constexpr long kSlowestBytesPerSecond = 1024;

struct Transfer
{
    const FetchTile* tile = nullptr;
    std::string partPath, finalPath;
    int tries = 0;
    Clock::time_point notBefore;

    // The try under way.
    CURL* easy = nullptr;
    int fd = -1;
    long long resumeFrom = 0;
    long long written = 0;
    long long rangeStart = -1;   ///< the Content-Range's first byte of the latest response
    long long knownSize = -1;    ///< the whole tile's bytes, once a response says
    bool decided = false;        ///< the final response's status is known
    bool toFile = false;         ///< its body goes to the file
    bool wrongRange = false;     ///< it is not the range asked for
    std::string writeError;
    int writeErrno = 0;          ///< the system's error number of a failed write
    double largest = 0;          ///< the most bytes a tile of the source can be
    bool tooLarge = false;       ///< the body passes that: stopped
    long long errorBody = 0;     ///< bytes of an error page received
    bool errorCapped = false;    ///< an error page stopped at kErrorBodyCap
    bool answered = false;       ///< a status line came in this try
    long retryAfter = 0;         ///< seconds a 408, 429 or 503 asked to wait (capped)
    char curlError[CURL_ERROR_SIZE] = {};
    double* received = nullptr;
    bool* heardFrom = nullptr;
    const CurlLibrary* curl = nullptr;
    bool thrown = false;   ///< a callback met an exception (no memory): the tile fails
};

// libcurl's C frames are never unwound through: a callback that meets an
// exception stops its transfer instead.
template <class Work>
size_t Guarded(Transfer& t, Work work)
{
    try
    {
        return work();
    }
    catch (...)
    {
        t.thrown = true;
        return 0;
    }
}

size_t OnHeader(char* data, size_t size, size_t count, void* user)
{
    Transfer& t = *static_cast<Transfer*>(user);
    return Guarded(t, [&]() -> size_t {
    const std::string line = Trimmed(std::string(data, size * count));
    *t.heardFrom = true;
    if (StartsWithNoCase(line, "http/"))
    {
        t.rangeStart = -1;
        t.answered = true;
        t.retryAfter = 0;
    }
    else if (StartsWithNoCase(line, "retry-after:"))
    {
        // Seconds only (a date is taken as none); a minute at the most.
        const long seconds = std::atol(line.c_str() + 12);
        t.retryAfter = std::max(0L, std::min(seconds, kLongestRetryAfter));
    }
    else if (StartsWithNoCase(line, "content-range:"))
    {
        long long first = -1, last = -1, total = -1;
        const std::size_t bytes = line.find("bytes");
        if (bytes != std::string::npos &&
            std::sscanf(line.c_str() + bytes + 5, " %lld-%lld/%lld", &first, &last, &total) >= 2)
        {
            t.rangeStart = first;
            if (total > 0)
                t.knownSize = total;
        }
    }
    else if (StartsWithNoCase(line, "content-length:"))
    {
        long status = 0;
        t.curl->easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
        const long long length = std::atoll(line.c_str() + 15);
        if (status == 200)
            t.knownSize = length;
        // A tile's body announced larger than any tile: stopped before a byte.
        if ((status == 200 || status == 206) && static_cast<double>(length) > t.largest)
        {
            t.tooLarge = true;
            return 0;
        }
    }
    return size * count;
    });
}

size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    Transfer& t = *static_cast<Transfer*>(user);
    return Guarded(t, [&]() -> size_t {
    const size_t bytes = size * count;
    if (!t.decided)
    {
        t.decided = true;
        long status = 0;
        t.curl->easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
        if (status == 206)
        {
            // Only the range asked for is appended to what the file has.
            if (t.rangeStart != t.resumeFrom)
            {
                t.wrongRange = true;
                return 0;
            }
            t.written = t.resumeFrom;
            t.toFile = true;
        }
        else if (status == 200)
        {
            // The whole body, whatever was asked: from the start.
            if (::ftruncate(t.fd, 0) != 0)
            {
                t.writeError = std::strerror(errno);
                return 0;
            }
            t.written = 0;
            t.toFile = true;
        }
        if (t.toFile && ::lseek(t.fd, t.written, SEEK_SET) < 0)
        {
            t.writeError = std::strerror(errno);
            return 0;
        }
    }
    if (!t.toFile)
    {
        // An error page: not kept, and not read past a few kilobytes.
        t.errorBody += static_cast<long long>(bytes);
        if (t.errorBody > kErrorBodyCap)
        {
            t.errorCapped = true;
            return 0;
        }
        return bytes;
    }
    // No body longer than any tile of the source reaches the disk.
    if (static_cast<double>(t.written) + static_cast<double>(bytes) > t.largest)
    {
        t.tooLarge = true;
        return 0;
    }
    std::size_t done = 0;
    while (done < bytes)
    {
        const ssize_t n = ::write(t.fd, data + done, bytes - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            t.writeErrno = n < 0 ? errno : 0;
            t.writeError = n < 0 ? std::strerror(errno) : "nothing written";
            return 0;
        }
        done += static_cast<std::size_t>(n);
    }
    t.written += static_cast<long long>(bytes);
    *t.received += static_cast<double>(bytes);
    return bytes;
    });
}
}

bool OnlyWebAddresses(const CurlLibrary& curl, CURL* e)
{
    if (curl.easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
        curl.easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK)
        return true;
    const long web = CURLPROTO_HTTP | CURLPROTO_HTTPS;
    CURL_IGNORE_DEPRECATION(
        return curl.easy_setopt(e, CURLOPT_PROTOCOLS, web) == CURLE_OK &&
               curl.easy_setopt(e, CURLOPT_REDIR_PROTOCOLS, web) == CURLE_OK;)
}

namespace
{
// Failures that a later try may not meet.
bool Transient(CURLcode code)
{
    switch (code)
    {
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
    case CURLE_SSL_CONNECT_ERROR:
        return true;
    default:
        return false;
    }
}

bool Unreachable(CURLcode code)
{
    return code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY || code == CURLE_COULDNT_CONNECT;
}

std::string CurlWhy(const CurlLibrary& curl, CURLcode code, const char* detail)
{
    std::string why = curl.easy_strerror(code);
    if (detail && *detail && why != detail)
        why += ": " + Trimmed(detail);
    return why;
}

// The file's data and its folder's entry on the disk before the name says
// the tile is there.
void SyncFolder(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        ::fsync(fd);
        ::close(fd);
    }
}

// Renames without replacing a file that appeared meanwhile; false with
// errno EEXIST when one did.
bool RenameNoReplace(const std::string& from, const std::string& to)
{
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif
    if (Exists(to))
    {
        errno = EEXIST;
        return false;
    }
    return std::rename(from.c_str(), to.c_str()) == 0;
}
}

namespace
{
// One run of a fetch: the transfers (a few at a time, over one libcurl
// multi handle), their retries, the checks of the tiles received (each on a
// thread of its own) and the report.
class FetchRun
{
public:
    FetchRun(const FetchPlan& plan, const ProgressCallback& progress, const TileFetcher::Options& options,
             const CurlLibrary* curl, FetchReport& report)
        : plan(plan), progress(progress), options(options), curl(curl), report(report), start(Clock::now()),
          absent(plan.absent ? *plan.absent : AbsentTiles(plan.folder)), multi(curl->multi_init(), curl->multi_cleanup),
          maxChecks(std::max<std::size_t>(1, std::min<std::size_t>(options.jobs, std::thread::hardware_concurrency())))
    {
        transfers.resize(plan.tiles.size());
        for (std::size_t k = 0; k < plan.tiles.size(); ++k)
        {
            Transfer& t = transfers[k];
            t.tile = &plan.tiles[k];
            t.partPath = InFolder(plan.folder, TileFetcher::PartialName(t.tile->fileName));
            t.finalPath = InFolder(plan.folder, t.tile->fileName);
            t.notBefore = start;
            t.received = &report.receivedBytes;
            t.heardFrom = &heardFrom;
            t.curl = curl;
            waiting.push_back(&t);
        }
        curl->multi_setopt(multi.get(), CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    }

    /// Transfers until every tile is fetched, failed or known absent, the
    /// network is found unreachable, or the progress cancels.
    void Loop();
    /// Lets the checks end, leaves what is under way hidden to be resumed,
    /// and saves the tiles known absent.
    void Stop();

private:
    // The checks under way, at most one a core (each holds a tile in memory).
    struct Checked
    {
        bool verified = false;
        std::string why;
        double bytes = 0;
        int renameError = 0;
    };
    struct Check
    {
        Transfer* transfer;
        bool resumed;
        std::future<Checked> result;
    };

    static void CloseFile(Transfer& t, bool keep);
    void EndTry(Transfer& t);
    void Fail(Transfer& t, const std::string& why);
    /// Another try after the back-off, or the tile fails with the latest reason.
    void Retry(Transfer& t, const std::string& why, Clock::duration atLeast = Clock::duration::zero());
    bool Begin(Transfer& t);
    /// Waits for `check` and takes its outcome, then forgets it.
    void Settle(Check& check);
    /// Takes the outcome of every check that has ended (all of them, with `wait`).
    void SettleEnded(bool wait);
    /// A transfer has ended with `code`.
    void Finish(Transfer& t, CURLcode code);
    /// The same, for a transfer that libcurl ended with an error.
    void FinishFailed(Transfer& t, CURLcode code, const std::string& why);
    /// Checked, flushed and put in place on a thread of its own, while the
    /// other transfers go on.
    void StartCheck(Transfer& t, bool resumed);
    /// Starts the transfers whose back-off is over, up to the jobs.
    void StartWaiting();
    /// Shows the progress every tenth of a second; false when it cancels.
    bool Show();
    /// The 404s of a mirror: tiles absent there, or a wrong path.
    void JudgeMirror();

    const FetchPlan& plan;
    const ProgressCallback& progress;
    const TileFetcher::Options& options;
    const CurlLibrary* const curl;
    FetchReport& report;
    const Clock::time_point start;
    AbsentTiles absent;
    std::vector<Transfer> transfers;
    std::deque<Transfer*> waiting;
    bool heardFrom = false;
    std::unique_ptr<CURLM, CURLMcode (*)(CURLM*)> multi;
    std::vector<Transfer*> active;
    std::size_t done = 0;
    std::deque<Check> checks;
    const std::size_t maxChecks;
    Progress shown;
    Clock::time_point lastShown;
    std::deque<std::pair<Clock::time_point, double>> recent;   // for the rate
};

void FetchRun::CloseFile(Transfer& t, bool keep)
{
    if (t.fd < 0)
        return;
    struct stat st;
    const bool empty = ::fstat(t.fd, &st) == 0 && st.st_size == 0;
    ::close(t.fd);   // the lock goes with it
    t.fd = -1;
    if (!keep || empty)
        ::unlink(t.partPath.c_str());
}

void FetchRun::EndTry(Transfer& t)
{
    curl->multi_remove_handle(multi.get(), t.easy);
    curl->easy_cleanup(t.easy);
    t.easy = nullptr;
    active.erase(std::find(active.begin(), active.end(), &t));
}

void FetchRun::Fail(Transfer& t, const std::string& why)
{
    report.failed.push_back({t.tile->fileName, why});
    ++done;
}

void FetchRun::Retry(Transfer& t, const std::string& why, Clock::duration atLeast)
{
    if (t.tries >= options.tries)
    {
        Fail(t, why + " (" + std::to_string(t.tries) + " tries)");
        return;
    }
    const Clock::duration backoff = std::chrono::milliseconds(options.backoffMilliseconds << (t.tries - 1));
    t.notBefore = Clock::now() + std::max(backoff, atLeast);
    waiting.push_back(&t);
}

bool FetchRun::Begin(Transfer& t)
{
    ++t.tries;
    t.fd = ::open(t.partPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (t.fd < 0)
    {
        Fail(t, "cannot write " + t.partPath + ": " + std::strerror(errno));
        return false;
    }
    if (::flock(t.fd, LOCK_EX | LOCK_NB) != 0)
    {
        ::close(t.fd);
        t.fd = -1;
        Fail(t, "another run is fetching this tile into the folder now");
        return false;
    }
    struct stat st;
    t.resumeFrom = ::fstat(t.fd, &st) == 0 ? st.st_size : 0;
    t.written = t.resumeFrom;
    t.decided = t.toFile = t.wrongRange = t.tooLarge = t.errorCapped = t.answered = false;
    t.rangeStart = -1;
    t.retryAfter = 0;
    t.errorBody = 0;
    t.writeErrno = 0;
    t.largest = FetchSources::LargestBytes(plan.source);
    t.writeError.clear();
    t.curlError[0] = 0;
    t.easy = curl->easy_init();
    if (!t.easy)
    {
        CloseFile(t, true);
        Fail(t, "no memory for a transfer");
        return false;
    }
    CURL* e = t.easy;
    curl->easy_setopt(e, CURLOPT_URL, t.tile->url.c_str());
    // Plain web addresses only, redirects included: a redirect to
    // file:// or any other scheme fails the tile. libcurl before 7.85 has
    // only the older bit masks; with neither, nothing is fetched.
    if (!OnlyWebAddresses(*curl, e))
    {
        curl->easy_cleanup(e);
        t.easy = nullptr;
        CloseFile(t, true);
        Fail(t, "the libcurl installed cannot be limited to http and https addresses, so nothing is fetched");
        return false;
    }
    curl->easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl->easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    curl->easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl->easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl->easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    curl->easy_setopt(e, CURLOPT_PIPEWAIT, 1L);
    curl->easy_setopt(e, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutSeconds);
    // A floor on the rate, and a deadline for the whole transfer in
    // proportion to the largest tile: a body dripped a few bytes a second
    // ends, whatever the server does.
    curl->easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, kSlowestBytesPerSecond);
    curl->easy_setopt(e, CURLOPT_LOW_SPEED_TIME, options.stallSeconds);
    curl->easy_setopt(e, CURLOPT_TIMEOUT, static_cast<long>(options.connectTimeoutSeconds + options.stallSeconds +
                                                             t.largest / (16 * kSlowestBytesPerSecond)));
    curl->easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl->easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    curl->easy_setopt(e, CURLOPT_USERAGENT, options.userAgent.c_str());
    curl->easy_setopt(e, CURLOPT_ERRORBUFFER, t.curlError);
    curl->easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
    curl->easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl->easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
    curl->easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl->easy_setopt(e, CURLOPT_PRIVATE, &t);
    std::string range;
    if (t.resumeFrom > 0)
    {
        range = std::to_string(t.resumeFrom) + "-";
        curl->easy_setopt(e, CURLOPT_RANGE, range.c_str());   // copied by libcurl
    }
    curl->multi_add_handle(multi.get(), e);
    active.push_back(&t);
    return true;
}

void FetchRun::Settle(Check& check)
{
    Transfer& t = *check.transfer;
    const Checked c = check.result.get();
    const bool resumed = check.resumed;
    checks.erase(std::find_if(checks.begin(), checks.end(), [&](const Check& k) { return &k == &check; }));
    if (!c.verified)
    {
        CloseFile(t, false);
        // A resumed body may have met a changed file: once more from the start.
        if (resumed && t.tries < options.tries)
            Retry(t, c.why);
        else
            Fail(t, c.why);
        return;
    }
    if (c.renameError != 0)
    {
        CloseFile(t, c.renameError != EEXIST);
        if (c.renameError == EEXIST)
            Fail(t, "a file of this name appeared in the folder meanwhile; it was left as it is");
        else
            Fail(t, "cannot put it in place: " + std::string(std::strerror(c.renameError)));
        return;
    }
    ::close(t.fd);
    t.fd = -1;
    report.fetched.push_back(t.tile->fileName);
    report.fetchedBytes += c.bytes;
    absent.Remove(plan.source, plan.base, t.tile->fileName);
    if (plan.mirrored)
        absent.Given(plan.source, plan.base);
    ++done;
}

void FetchRun::SettleEnded(bool wait)
{
    for (std::size_t k = 0; k < checks.size();)
        if (wait || checks[k].result.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
            Settle(checks[k]);
        else
            ++k;
}

void FetchRun::StartCheck(Transfer& t, bool resumed)
{
    if (checks.size() >= maxChecks)
        Settle(checks.front());
    Transfer* checked = &t;
    const FetchSource source = plan.source;
    checks.push_back({&t, resumed, std::async(std::launch::async, [checked, source] {
                          Checked c;
                          if (!TileFetcher::Verify(source, *checked->tile, checked->partPath, c.why))
                              return c;
                          c.verified = true;
                          ::fsync(checked->fd);
                          struct stat st;
                          c.bytes = ::fstat(checked->fd, &st) == 0 ? static_cast<double>(st.st_size) : 0;
                          if (!RenameNoReplace(checked->partPath, checked->finalPath))
                          {
                              c.renameError = errno;
                              return c;
                          }
                          SyncFolder(checked->finalPath);
                          return c;
                      })});
}

void FetchRun::Finish(Transfer& t, CURLcode code)
{
    long status = 0;
    t.curl->easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    const std::string why = CurlWhy(*curl, code, t.curlError);
    const bool resumed = t.resumeFrom > 0;
    EndTry(t);
    if (t.thrown)
    {
        CloseFile(t, false);
        Fail(t, "there was not enough memory to receive it");
        return;
    }
    if (t.tooLarge)
    {
        // Nothing of it is kept: no hidden file larger than a tile.
        CloseFile(t, false);
        Fail(t, "the server sent more than any tile of this source holds (" +
                    Megabytes(FetchSources::LargestBytes(plan.source)) + "); nothing of it was kept");
        return;
    }
    if (t.errorCapped)
        code = CURLE_OK;   // the status says it all; the rest of the page is not wanted
    if (code == CURLE_OK && (status == 200 || status == 206))
    {
        StartCheck(t, resumed);
        return;
    }
    if (code == CURLE_OK && (status == 404 || (status == 403 && !plan.mirrored)))
    {
        CloseFile(t, false);
        report.absent.push_back({t.tile->fileName, status == 404 ? "404 Not Found: sea, or a tile withheld"
                                                                 : "403 Forbidden: sea, or a tile withheld"});
        // A mirror's 404 counts as "no tile here" only once the mirror has
        // shown that its path holds tiles (Stop decides).
        if (!plan.mirrored)
            absent.Add(plan.source, plan.base, t.tile->fileName);
        ++done;
        return;
    }
    if (code == CURLE_OK && status == 416)
    {
        // The hidden file is not a beginning of this tile: from the start.
        CloseFile(t, false);
        Retry(t, "the server refused to resume it");
        return;
    }
    if (code == CURLE_OK && (status >= 500 || status == 408 || status == 429))
    {
        // Busy, or too many requests: again later, after the wait the
        // server asked for, if it did.
        CloseFile(t, true);
        Retry(t, "the server answered " + std::to_string(status), std::chrono::seconds(t.retryAfter));
        return;
    }
    if (code == CURLE_OK)
    {
        CloseFile(t, true);
        Fail(t, "the server answered " + std::to_string(status) +
                    (status == 403 ? " (Forbidden: from a mirror, that is an error)" : ""));
        return;
    }
    FinishFailed(t, code, why);
}

void FetchRun::FinishFailed(Transfer& t, CURLcode code, const std::string& why)
{
    if (code == CURLE_WRITE_ERROR && t.wrongRange)
    {
        CloseFile(t, false);
        Retry(t, "the server sent another part of the tile than the one asked for");
        return;
    }
    if (code == CURLE_WRITE_ERROR && !t.writeError.empty())
    {
        // A full disk is not kept full by what could not be finished.
        const bool full = t.writeErrno == ENOSPC || t.writeErrno == EDQUOT;
        CloseFile(t, !full);
        Fail(t, "cannot write " + t.partPath + ": " + t.writeError +
                    (full ? "; the part received was removed to give the space back" : ""));
        return;
    }
    if (code == CURLE_UNSUPPORTED_PROTOCOL && std::strstr(t.curlError, "HTTP/0.9"))
    {
        CloseFile(t, false);
        Fail(t, "the server answered in HTTP/0.9, without a status or headers, which is refused");
        return;
    }
    if (code == CURLE_OUT_OF_MEMORY && t.answered && !t.decided)
    {
        // libcurl says "Out of memory" for a header past its limit too.
        CloseFile(t, false);
        Fail(t, "the server's response header could not be read: it is larger than libcurl takes (100 kB), "
                "or memory ran out");
        return;
    }
    if (code == CURLE_UNSUPPORTED_PROTOCOL)
    {
        CloseFile(t, true);
        Fail(t, "the server sent it elsewhere than an http or https address, which is refused (" + why + ")");
        return;
    }
    if (Unreachable(code))
    {
        CloseFile(t, true);
        // Nobody answered yet: the network or the host is down, and
        // every other tile would say the same.
        if (!heardFrom || t.tries >= options.tries)
        {
            report.unreachable = "Cannot reach " + FetchSources::HostOf(t.tile->url) + ": " + why +
                                 ". Check the network connection and the proxy settings.";
            waiting.clear();
            return;
        }
        Retry(t, why);
        return;
    }
    CloseFile(t, true);
    if (Transient(code))
        Retry(t, why);
    else
        Fail(t, why);
}

void FetchRun::StartWaiting()
{
    const Clock::time_point now = Clock::now();
    for (std::size_t k = 0; k < waiting.size() && active.size() < static_cast<std::size_t>(options.jobs);)
    {
        Transfer* t = waiting[k];
        if (t->notBefore > now)
        {
            ++k;
            continue;
        }
        waiting.erase(waiting.begin() + static_cast<long>(k));
        Begin(*t);
    }
}

bool FetchRun::Show()
{
    const Clock::time_point after = Clock::now();
    if (after - lastShown < std::chrono::milliseconds(100))
        return true;
    lastShown = after;
    recent.emplace_back(after, report.receivedBytes);
    while (recent.size() > 2 && after - recent.front().first > std::chrono::seconds(3))
        recent.pop_front();
    const double span = std::chrono::duration<double>(after - recent.front().first).count();
    shown.rate = span > 0 ? (report.receivedBytes - recent.front().second) / span : 0;
    shown.tilesDone = done;
    shown.done = report.receivedBytes;
    double known = 0;
    for (const Transfer& t : transfers)
        known += t.knownSize > 0 && t.resumeFrom < t.knownSize ? static_cast<double>(t.knownSize - t.resumeFrom)
                                                               : t.tile->estimatedBytes;
    shown.total = known;
    if (progress && !progress(shown))
    {
        report.cancelled = true;
        return false;
    }
    return true;
}

void FetchRun::Loop()
{
    shown.tilesTotal = plan.tiles.size();
    lastShown = start - std::chrono::seconds(1);
    while ((!waiting.empty() || !active.empty() || !checks.empty()) && report.unreachable.empty())
    {
        SettleEnded(false);
        StartWaiting();
        int running = 0;
        curl->multi_perform(multi.get(), &running);
        int left = 0;
        while (CURLMsg* message = curl->multi_info_read(multi.get(), &left))
            if (message->msg == CURLMSG_DONE)
            {
                Transfer* t = nullptr;
                curl->easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
                const CURLcode code = message->data.result;
                Finish(*t, code);
                if (!report.unreachable.empty())
                    break;
            }

        if (!Show())
            break;
        // Waits for the network unless a tile is ready to start now.
        const Clock::time_point later = Clock::now();
        const bool startable = active.size() < static_cast<std::size_t>(options.jobs) &&
                               std::any_of(waiting.begin(), waiting.end(),
                                           [&](const Transfer* t) { return t->notBefore <= later; });
        if (!startable && (!active.empty() || !waiting.empty() || !checks.empty()))
            curl->multi_poll(multi.get(), nullptr, 0, checks.empty() ? 100 : 10, nullptr);
    }
}

void FetchRun::JudgeMirror()
{
    if (!plan.mirrored || report.absent.empty())
        return;
    // Every tile asked answered 404, and the mirror has never given one:
    // its path is most likely wrong (an honest mirror answers nothing but
    // 404 only over the sea). Nothing is remembered as absent.
    const bool only404 = report.fetched.empty() && report.failed.size() == plan.inTheWay.size() &&
                         report.absent.size() == plan.tiles.size() && !report.cancelled;
    if (only404 && !absent.HasGiven(plan.source, plan.base))
    {
        report.wrongMirror = "Every tile asked of the mirror " + plan.base + " answered 404 Not Found, and it has "
                             "never given a tile of " + FetchSources::Label(plan.source) +
                             ": its path may be wrong (the first was asked at " + plan.tiles.front().url +
                             "). Nothing was remembered as absent.";
        report.absent.clear();
        return;
    }
    for (const FetchReport::Named& a : report.absent)
        absent.Add(plan.source, plan.base, a.fileName);
}

void FetchRun::Stop()
{
    SettleEnded(true);
    while (!active.empty())
    {
        Transfer& t = *active.back();
        EndTry(t);
        CloseFile(t, true);
    }
    report.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    JudgeMirror();
    std::string why;
    if (!absent.Save(why))
        report.failed.push_back({AbsentTiles::kFileName, why});
}
}

FetchReport TileFetcher::Run(const FetchPlan& plan, const ProgressCallback& progress)
{
    FetchReport report;
    for (const FetchTile& t : plan.inTheWay)
        report.failed.push_back({t.fileName, "a file of this name is in the folder and cannot be read as a tile; "
                                             "move it away to fetch the tile again"});
    report.knownAbsent = plan.knownAbsent.size();
    if (plan.tiles.empty())
        return report;
    std::string missingLibrary;
    const CurlLibrary* curl = CurlLibrary::Get(missingLibrary);
    if (!curl)
    {
        report.unreachable = "Cannot download: " + missingLibrary + ".";
        return report;
    }
    FetchRun run(plan, progress, m_options, curl, report);
    run.Loop();
    // Stopped: the checks end as they would; what is under way stays
    // hidden, to be resumed.
    run.Stop();
    return report;
}
