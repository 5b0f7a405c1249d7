#ifndef KV_TILE_EXPORT_H
#define KV_TILE_EXPORT_H

#include <wx/string.h>

#include "export/ExportFormat.h"

class wxHGTFile;

/// A loaded tile written whole, every sample at its own resolution, in
/// place. The reports name "wxHGTFile::" and the format's writer
/// (wxHGTFile::SaveCSVFile, wxHGTFile::SaveMapArray), as the tile's own
/// exports have always been named. The tile's members SaveCSVFile and
/// SaveMapArray (declared in tiles/wxHGTFile.h) are defined beside it.
bool SaveTile(const wxHGTFile& tile, ExportFormat format, const wxString& outputPath, const wxString& versionText);

#endif
