#ifndef KV_TEST_SUPPORT_H
#define KV_TEST_SUPPORT_H

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <wx/log.h>
#include <wx/string.h>

struct GridGeometry;

/// Readable wxString values in test failures.
inline void PrintTo(const wxString& s, std::ostream* os)
{
    *os << '"' << s.utf8_str().data() << '"';
}

/// One report as the tests see it.
struct LoggedRecord
{
    wxLogLevel level;
    wxString text;
    wxString function;
};

/// A log target that keeps every record (level, text, reporting function)
/// instead of showing it; installed for its lifetime, the previous target
/// restored afterwards.
class RecordingLog : public wxLog
{
public:
    RecordingLog();
    ~RecordingLog() override;

    std::vector<LoggedRecord> records;
    /// The records of one level.
    std::vector<LoggedRecord> At(wxLogLevel level) const;
    /// A record of `level` with this text (and this function, when given) was kept.
    bool Has(wxLogLevel level, const wxString& text, const wxString& function = wxString()) const;
    void Clear() { records.clear(); }

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg,
                     const wxLogRecordInfo& info) override;

private:
    wxLog* m_previous;
};

/// A fresh folder under the system's temporary folder, removed with everything
/// in it when the object goes.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    const wxString& Path() const { return m_path; }
    /// Path of `name` inside the folder.
    wxString File(const wxString& name) const;

private:
    wxString m_path;
};

/// A small tmpfs mounted on a folder for one test (read-only when asked),
/// the folder made first if need be; unmounted when the object goes,
/// whatever the test's outcome.
class ScopedTmpfs
{
public:
    ScopedTmpfs(const wxString& folder, bool readOnly, const char* size);
    ~ScopedTmpfs();
    /// False when this machine does not let the tests mount.
    bool IsOk() const { return m_mounted; }

private:
    wxString m_folder;
    bool m_mounted;
};

/// Writes `bytes` to `path` (binary); returns false on failure.
bool WriteFileBytes(const wxString& path, const std::string& bytes);
/// The whole file, or an empty string.
std::string ReadFileBytes(const wxString& path);
/// The bytes of a tile file of `size` samples a side whose sample (i, j) is
/// value(i, j), big-endian.
std::string TileBytes(int size, const std::function<int(int, int)>& value);
/// Writes a tile file of 1201 or 3601 samples a side whose sample (i, j) is
/// value(i, j), big-endian.
bool WriteTile(const wxString& path, int size, const std::function<int(int, int)>& value);

/// A GeoTIFF of heights as the products publish them, written with libtiff:
/// sample (i, j) at (top - i * latitudeStep, left + j * longitudeStep) is
/// value(i, j).
struct TestGeoTiff
{
    int rows = 36, columns = 36;
    double top = 46, left = 6, latitudeStep = 1 / 36.0, longitudeStep = 1 / 36.0;
    bool point = true;        ///< the tags place sample centres (Copernicus), or cells' corners
    bool floating = true;     ///< Float32; Int16 otherwise
    int block = 16;           ///< tiles of block x block samples; 0: strips of rowsPerStrip rows
    int rowsPerStrip = 1;
    bool padLastStrip = false;   ///< the last strip written with a whole strip's rows, as some writers do
    const char* noData = nullptr;   ///< GDAL's no-data tag
    int epsg = 4326;          ///< a geographic system, or a projected one (32632)
    bool geoKeys = true;      ///< false: a plain TIFF
    int bands = 1;
    int compression = 8;      ///< DEFLATE; 1 none, 5 LZW
    int predictor = 0;        ///< 0: 3 for floats, 2 for integers; or 1 (none)
    std::function<double(int, int)> value = [](int i, int j) { return 100 + i + j / 4.0; };
};
bool WriteGeoTiff(const wxString& path, const TestGeoTiff& raster);

/// Runs `body` in a child process as the unprivileged user "nobody" and
/// returns what it wrote to its output; the tests run as root, for whom
/// permission bits do not stop a read or a write. `ok` is false when the
/// child could not drop its privileges.
std::string RunAsNobody(const std::function<std::string()>& body, bool& ok);
/// Runs `body` in a child process and returns what it wrote to its output;
/// `ok` is false when the child did not end normally.
std::string RunInChild(const std::function<std::string()>& body, bool& ok);

/// The comma-separated cells of one line (an empty last cell after a trailing comma).
std::vector<std::string> Cells(const std::string& line);

/// Splits text into lines at '\n' (no line end kept).
std::vector<std::string> SplitLines(const std::string& text);

/// The CSV table's first cell, quoted, with its comma.
inline constexpr char kHeadingCell[] = "\"Latitude\xE2\x86\x93,Longitude\xE2\x86\x92\",";

/// An exported file taken apart: the lines between the byte-order mark and
/// the two empty lines (heading or header lines, then the rows), and the
/// trailer lines. A file without the two empty lines is a test failure.
struct Exported
{
    std::vector<std::string> data;
    std::vector<std::string> trailer;
};
Exported ReadExport(const wxString& path);

/// A grid of the tiles in `folder` exported to `output` as the window
/// exports it (in place, in the format the extension asks for), with the
/// generator `versionText`: the export's result.
bool ExportGrid(const wxString& folder, const GridGeometry& grid, const wxString& output,
                const wxString& versionText);

#endif
