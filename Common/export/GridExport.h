#ifndef KV_GRID_EXPORT_H
#define KV_GRID_EXPORT_H

#include <functional>

#include <wx/string.h>

#include "export/ExportFormat.h"

struct GridGeometry;
class HGTList;
class TextSink;

/// Grid export: a latitude/longitude rectangle sampled at one resolution
/// across the tiles of a folder. The body that the window's and the
/// command line's writers share; each front end owns the file, the
/// progress display and the reports' wording of its own operation.
namespace GridExport
{
/// Asked before each row with ⌊100 × row / rows⌋; returning false cancels
/// the export before that row begins.
using Progress = std::function<bool(int percent)>;

/// How the rows ended.
struct Result
{
    bool cancelled = false;     ///< the progress callback stopped the rows
    bool folderValid = true;    ///< the tile folder was still there at the end
    bool loadFailed = false;    ///< a tile present in the folder did not load
};

/// Writes the grid into `out`, the byte-order mark through the trailer,
/// with heights from `tiles`, whose folder the caller has set. The folder
/// is asked about at the start of every row, every 4,096 samples within a
/// row and after every tile load, not for every sample; rows stop at the
/// first check that finds it gone. Tiles are released once the rows have
/// passed them; the caller empties the tile set afterwards.
Result Write(TextSink& out, HGTList& tiles, const GridGeometry& grid, ExportFormat format,
             const wxString& outputPath, const wxString& versionText, const Progress& progress);

/// The verdict once the file is closed (`written` false when the stream
/// failed or did not close): a cancel is reported as "Cancelled by User",
/// naming `operation`, in preference to a write error, which is reported
/// against `outputPath`. True only for a grid written whole from a folder
/// that was there to the end, every tile it needed having loaded.
bool Decide(const Result& result, bool written, const char* operation, const wxString& outputPath);

/// Samples between two questions to the file system within a row.
constexpr int kFolderCheckInterval = 4096;
}

#endif
