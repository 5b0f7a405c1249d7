#ifndef KV_TERRAIN_AREA_H
#define KV_TERRAIN_AREA_H

#include <wx/string.h>

#include "tiles/GridGeometry.h"

struct ExportJob;

/// The areas the terrain products (contours, relief) are made over, as the
/// command line and the window both take them.
namespace TerrainArea
{
/// One whole tile on its own lattice: `job`'s folder is the tile's, its
/// grid the tile's cell (a .hgt tile's by its name, a GeoTIFF's by its
/// bounds), native. False, reported, when the tile cannot say where it lies.
bool OfTile(const wxString& tile, ExportJob& job);
/// A folder's box, `job`'s folder and grid set (native unless a step is
/// given): its settings checked (named by `names`), the folder checked and
/// a native grid snapped to the finest tile's lattice. False, reported,
/// with `usage` telling whether the settings were at fault (rather than
/// the folder or its tiles).
bool OfBox(ExportJob& job, const GridNames& names, bool& usage);
}

#endif
