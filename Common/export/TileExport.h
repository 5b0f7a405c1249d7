#ifndef KV_TILE_EXPORT_H
#define KV_TILE_EXPORT_H

#include <functional>

#include <wx/string.h>

#include "export/ExportFormat.h"

class TextSink;
class wxHGTFile;

/// Whole-tile export, every sample at the tile's own resolution: the body
/// that the window's and the command line's writers share.
namespace TileExport
{
/// Asked before each row with the share done so far in percent; returning
/// false stops the rows (the trailer is still written).
using Progress = std::function<bool(int percent)>;

/// Writes the loaded `tile` into `out` in `format`, the byte-order mark
/// through the trailer. Returns false when `progress` stopped it.
bool Write(const wxHGTFile& tile, TextSink& out, ExportFormat format, const wxString& outputPath,
           const wxString& versionText, const Progress& progress = Progress());
}

#endif
