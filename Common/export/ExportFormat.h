#ifndef KV_EXPORT_FORMAT_H
#define KV_EXPORT_FORMAT_H

#include <cstddef>
#include <memory>

#include <wx/string.h>

class FormatWriter;

/// The output formats. A format is this value, one row of the table in
/// ExportFormat.cpp and a writer (a FormatWriter of its own file pair).
enum class ExportFormat
{
    CsvTable,       ///< ".csv": elevation CSV table
    MapArray,       ///< ".warray": map array file
    AsciiGrid,      ///< ".asc": ESRI ASCII grid
    XyzPoints,      ///< ".xyz": longitude, latitude and height a line
    PngHeightmap,   ///< ".png": 16-bit grayscale heightmap
    RawHeightmap,   ///< ".r16": 16-bit little-endian heightmap
    GeoTiff,        ///< ".tif": Cloud Optimized GeoTIFF
};

/// One output format: how it is named, found and written.
struct ExportFormatInfo
{
    ExportFormat format;
    const char* name;           ///< its name on the command line (--format=csv)
    const char* title;          ///< what it is, for the usage texts: "elevation CSV table"
    const char* extension;      ///< the extension that chooses it, in any letter case (a map array: exactly)
    const char* chooserLabel;   ///< the output chooser's name for it, before " (*.ext)"
    bool framed;                ///< starts with the byte-order mark; ends with two empty lines and the trailer
    bool georeferenced;         ///< other software places it on the globe: every row must lie where it says
    bool heightmap;             ///< 16-bit values mapped from metres; voids are always filled
    const char* dataModel;      ///< the trailer's "Digital Elevation Model:" (framed formats only)
    const char* writerName;     ///< its writers' name after "wxHGTFile::" and "MainFrame::" in reports
    double leastBytesPerCell;   ///< the fewest bytes a sample can take (a file that cannot be smaller)
    double typicalBytesPerCell; ///< what a sample of real terrain takes
    std::unique_ptr<FormatWriter> (*makeWriter)();   ///< a new writer for one output
};

/// Every format, in the order the chooser and the usage texts list them;
/// the first is the format of any extension that names no other.
const ExportFormatInfo* ExportFormatsBegin();
const ExportFormatInfo* ExportFormatsEnd();
/// The table's row of `format`.
const ExportFormatInfo& FormatInfo(ExportFormat format);
/// The row whose command-line name is `name`, or null.
const ExportFormatInfo* FindExportFormat(const wxString& name);

/// The format an output path asks for: the one whose extension is the
/// path's extension in any letter case (A.PNG is a heightmap), but for the
/// map array, which "warray" in lower case, and only it, chooses; the CSV
/// table for any other extension or none.
ExportFormat ExportFormatForPath(const wxString& path);

/// The output chooser's filters: "Comma Separated (*.csv)|*.csv|...".
wxString ExportChooserWildcard();
/// The command-line names joined by `separator`: "csv|warray".
wxString ExportFormatNames(const wxString& separator);

#endif
