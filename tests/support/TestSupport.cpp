// What every suite shares: a recording log, temporary folders, tiles and file helpers.
#include "TestSupport.h"

#include "export/ExportJob.h"
#include "tiles/HGTList.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <sys/mount.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include <tiffio.h>

#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>

RecordingLog::RecordingLog()
{
    // SetActiveTarget hands back the target it replaces. Two recorders alive at once must end in
    // reverse order of creation, or the older one puts back a target that is out of turn.
    m_previous = wxLog::SetActiveTarget(this);
    // Logging may have been switched off earlier, and then no record would arrive. The destructor
    // leaves it on.
    wxLog::EnableLogging(true);
}

RecordingLog::~RecordingLog()
{
    wxLog::SetActiveTarget(m_previous);
}

// Returns copies in the order they were logged, so the result stays valid after Clear() or after
// the log has gone.
std::vector<LoggedRecord> RecordingLog::At(wxLogLevel level) const
{
    std::vector<LoggedRecord> out;
    for (const auto& r : records)
        if (r.level == level)
            out.push_back(r);
    return out;
}

// The text must match in full, not in part. An empty `function` matches a record from any
// function.
bool RecordingLog::Has(wxLogLevel level, const wxString& text, const wxString& function) const
{
    for (const LoggedRecord& r : records)
        if (r.level == level && r.text == text && (function.empty() || r.function == function))
            return true;
    return false;
}

void RecordingLog::DoLogRecord(wxLogLevel level, const wxString& msg,
                               const wxLogRecordInfo& info)
{
    // info.func can be null, which wxString should not be built from here, so such a record keeps
    // an empty function name.
    records.push_back({level, msg, info.func ? wxString(info.func) : wxString()});
}

TempDir::TempDir()
{
    // mkdtemp overwrites the X's in place, so this has to be a writable array and not a pointer to
    // a literal.
    char pattern[] = "/tmp/kestrome-test-XXXXXX";
    const char* made = mkdtemp(pattern);
    m_path = made ? wxString(made) : wxString();
}

TempDir::~TempDir()
{
    // An empty path means that no folder was made, so there is nothing to remove.
    if (!m_path.empty())
        wxFileName::Rmdir(m_path, wxPATH_RMDIR_RECURSIVE);
}

wxString TempDir::File(const wxString& name) const
{
    return m_path + "/" + name;
}

ScopedTmpfs::ScopedTmpfs(const wxString& folder, bool readOnly, const char* size)
    : m_folder(folder),
      m_mounted((wxFileName::DirExists(folder) || wxFileName::Mkdir(folder)) &&
                mount("tmpfs", folder.fn_str(), "tmpfs", readOnly ? MS_RDONLY : 0,
                      (std::string("size=") + size).c_str()) == 0)
{
}

ScopedTmpfs::~ScopedTmpfs()
{
    // Unmounts only what this object mounted. The folder itself stays, even when the constructor
    // made it.
    if (m_mounted)
        umount(m_folder.fn_str());
}

bool WriteFileBytes(const wxString& path, const std::string& bytes)
{
    std::ofstream out(path.fn_str().data(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), bytes.size());
    return bool(out);
}

std::string ReadFileBytes(const wxString& path)
{
    std::ifstream in(path.fn_str().data(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string TileBytes(int size, const std::function<int(int, int)>& value)
{
    // The size is widened before multiplying. A side of 1201 gives 1201 * 1201 * 2 = 2884802
    // bytes.
    std::string bytes(static_cast<std::size_t>(size) * size * 2, '\0');
    std::size_t k = 0;
    for (int i = 0; i < size; ++i)
        for (int j = 0; j < size; ++j)
        {
            // Keeps the low 16 bits in two's complement: -2 becomes 0xFFFE and is stored as FF,
            // then FE.
            const unsigned v = static_cast<unsigned>(value(i, j)) & 0xFFFF;
            bytes[k++] = static_cast<char>(v >> 8);
            bytes[k++] = static_cast<char>(v & 0xFF);
        }
    return bytes;
}

bool WriteTile(const wxString& path, int size, const std::function<int(int, int)>& value)
{
    return WriteFileBytes(path, TileBytes(size, value));
}

bool WriteGeoTiff(const wxString& path, const TestGeoTiff& raster)
{
    // libtiff does not know these tags by itself and would refuse to set them. The last number in
    // each row before the name says whether TIFFSetField takes a count ahead of the data: the
    // first three tags do, while 42113 takes just the string.
    static const TIFFFieldInfo kGeoFields[] = {
        {33550, -1, -1, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, const_cast<char*>("ModelPixelScale")},
        {33922, -1, -1, TIFF_DOUBLE, FIELD_CUSTOM, 1, 1, const_cast<char*>("ModelTiepoint")},
        {34735, -1, -1, TIFF_SHORT, FIELD_CUSTOM, 1, 1, const_cast<char*>("GeoKeyDirectory")},
        {42113, -1, -1, TIFF_ASCII, FIELD_CUSTOM, 1, 0, const_cast<char*>("GDALNoData")},
    };
    TIFF* tif = TIFFOpen(path.utf8_str(), "w");
    if (!tif)
        return false;
    TIFFMergeFieldInfo(tif, kGeoFields, 4);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(raster.columns));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(raster.rows));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, raster.floating ? 32 : 16);
    TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, raster.floating ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_INT);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, raster.bands);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, raster.compression);
    // The predictor tag belongs to the compression codec, so it can be set only once the
    // compression has been chosen, and not for uncompressed data.
    if (raster.compression != COMPRESSION_NONE)
        TIFFSetField(tif, TIFFTAG_PREDICTOR, raster.predictor ? raster.predictor
                                             : raster.floating ? PREDICTOR_FLOATINGPOINT : PREDICTOR_HORIZONTAL);
    if (raster.block > 0)
    {
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, static_cast<uint32_t>(raster.block));
        TIFFSetField(tif, TIFFTAG_TILELENGTH, static_cast<uint32_t>(raster.block));
    }
    else
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(raster.rowsPerStrip));
    if (raster.geoKeys)
    {
        // The tie point maps raster position (0, 0) to a longitude and latitude. With left 6, top
        // 46 and steps of 1/36, an area raster is tied at 6 - 1/72 and 46 + 1/72, half a cell west
        // and north of the first sample.
        const double scale[3] = {raster.longitudeStep, raster.latitudeStep, 0};
        // An area raster's tie point is its first cell's corner.
        const double tie[6] = {0, 0, 0, raster.left - (raster.point ? 0 : raster.longitudeStep / 2),
                               raster.top + (raster.point ? 0 : raster.latitudeStep / 2), 0};
        TIFFSetField(tif, 33550, 3, scale);
        TIFFSetField(tif, 33922, 6, tie);
        // The code's range picks the kind of system: 4326 is written as geographic under key 2048,
        // 32632 as projected under key 3072.
        const bool projected = raster.epsg >= 20000;
        // A header of four shorts whose last is the number of keys, then four shorts a key in
        // ascending key order. Adding a key changes that 3 and the count of 16 passed below.
        const uint16_t keys[] = {1, 1, 0, 3,
                                 1024, 0, 1, static_cast<uint16_t>(projected ? 1 : 2),
                                 1025, 0, 1, static_cast<uint16_t>(raster.point ? 2 : 1),
                                 static_cast<uint16_t>(projected ? 3072 : 2048), 0, 1, static_cast<uint16_t>(raster.epsg)};
        TIFFSetField(tif, 34735, 16, keys);
    }
    if (raster.noData)
        TIFFSetField(tif, 42113, raster.noData);
    // A strip is handled as a block of full raster width, so one pair of loops serves both
    // layouts.
    const int block = raster.block > 0 ? raster.block : raster.rowsPerStrip;
    const int width = raster.block > 0 ? raster.block : raster.columns;
    std::vector<unsigned char> buffer(static_cast<std::size_t>(block) * width * raster.bands * (raster.floating ? 4 : 2));
    bool ok = true;
    for (int r0 = 0; r0 < raster.rows && ok; r0 += block)
        for (int c0 = 0; c0 < raster.columns && ok; c0 += width)
        {
            // Blocks at the right and bottom edges reach past the raster. With 36 rows and blocks
            // of 16, the one starting at row 32 has 4 real rows; clearing keeps the previous
            // block's samples out of the rest.
            std::fill(buffer.begin(), buffer.end(), 0);
            for (int i = 0; i < block; ++i)
                for (int j = 0; j < width; ++j)
                {
                    const int r = r0 + i, c = c0 + j;
                    if (r >= raster.rows || c >= raster.columns)
                        continue;
                    const double v = raster.value(r, c);
                    for (int b = 0; b < raster.bands; ++b)
                    {
                        // Bands are interleaved sample by sample, each with the same value. For
                        // width 16 and 2 bands, row 1, column 2, band 1 is at (16 + 2) * 2 + 1 =
                        // 37.
                        const std::size_t at = (static_cast<std::size_t>(i) * width + j) * raster.bands + b;
                        if (raster.floating)
                            reinterpret_cast<float*>(buffer.data())[at] = static_cast<float>(v);
                        else
                            reinterpret_cast<int16_t*>(buffer.data())[at] = static_cast<int16_t>(v);
                    }
                }
            // Tiles are written whole, but the last strip is cut to its real rows unless padding
            // is asked for. With 36 float columns and 16 rows a strip the buffer has 2304 bytes; 4
            // remaining rows take 2304 / 16 * 4 = 576.
            ok = raster.block > 0
                     ? TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, c0, r0, 0, 0), buffer.data(),
                                            static_cast<tmsize_t>(buffer.size())) >= 0
                     : TIFFWriteEncodedStrip(tif, static_cast<uint32_t>(r0 / block), buffer.data(),
                                             static_cast<tmsize_t>(raster.padLastStrip
                                                                       ? buffer.size()
                                                                       : buffer.size() / block *
                                                                             std::min(block, raster.rows - r0))) >= 0;
        }
    TIFFClose(tif);
    return ok;
}

namespace
{
// Runs setup, then body, in a forked child and collects the body's string through a pipe. The
// child works on a copy of memory: variables it changes and test failures it records never reach
// the parent, so the body must return whatever the test is to check.
std::string RunForked(const std::function<bool()>& setup, const std::function<std::string()>& body, bool& ok)
{
    ok = false;
    int pipefd[2];
    if (pipe(pipefd) != 0)
        return {};
    // The child inherits a copy of unwritten stdio buffers. Emptying them first keeps the same
    // text from being printed twice.
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
    {
        close(pipefd[0]);
        if (!setup())
            _exit(3);
        const std::string out = body();
        if (write(pipefd[1], out.data(), out.size()) < 0)
            _exit(4);
        // _exit skips the exit handlers and static destructors, which are the parent's to run.
        _exit(0);
    }
    // While the parent holds this end open, the read loop would never see end of file.
    close(pipefd[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    // Reads to the end before waiting: a child with more output than the pipe holds would block in
    // write while the parent blocked in waitpid.
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0)
        out.append(buf, n);
    close(pipefd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return out;
}
}

std::string RunAsNobody(const std::function<std::string()>& body, bool& ok)
{
    ok = false;
    const passwd* nobody = getpwnam("nobody");
    if (!nobody)
        return {};
    // getpwnam returns storage that a later call may overwrite, so the ids are copied out.
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    // The group goes first, because after setuid the process no longer has the right to change it.
    return RunForked([=] { return setgid(gid) == 0 && setuid(uid) == 0; }, body, ok);
}

std::string RunInChild(const std::function<std::string()>& body, bool& ok)
{
    return RunForked([] { return true; }, body, ok);
}

// Text ending in a line end yields a last empty line: "a\nb\n" gives "a", "b" and "". Empty text
// gives one empty line.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size())
    {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
        {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Quotes have no meaning here, so a comma inside them also splits: kHeadingCell's quoted text
// comes out as two cells.
std::vector<std::string> Cells(const std::string& line)
{
    std::vector<std::string> cells;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t comma = line.find(',', start);
        cells.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            return cells;
        start = comma + 1;
    }
}

Exported ReadExport(const wxString& path)
{
    const std::string text = ReadFileBytes(path);
    EXPECT_EQ(text.compare(0, 3, "\xEF\xBB\xBF"), 0);
    // The first of the three line ends closes the last data line and the other two are the empty
    // lines. After the mark, "a\nb\n\n\nt\n" gives data "a", "b" and trailer "t".
    const std::size_t gap = text.find("\n\n\n");
    Exported e;
    if (gap == std::string::npos)
    {
        ADD_FAILURE() << "no two empty lines in " << path.utf8_str().data();
        return e;
    }
    e.data = SplitLines(text.substr(3, gap - 3));
    e.trailer = SplitLines(text.substr(gap + 3));
    // The file's final line end leaves an empty last entry, which is not a trailer line.
    if (!e.trailer.empty() && e.trailer.back().empty())
        e.trailer.pop_back();
    return e;
}

bool ExportGrid(const wxString& folder, const GridGeometry& grid, const wxString& output,
                const wxString& versionText)
{
    ExportJob job;
    job.wholeTile = false;
    job.folder = folder;
    job.grid = grid;
    job.output = output;
    job.SetFormat(ExportFormatForPath(output));   // a heightmap's voids filled, as the window asks
    job.versionText = versionText;
    job.operation = "test";
    HGTList tiles;
    return RunExport(job, tiles);
}
