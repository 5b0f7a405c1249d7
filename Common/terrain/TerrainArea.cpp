/*
 * Sets an ExportJob's area from one tile or checks a box already set, stopping at the first step
 * that fails.
 */
#include "terrain/TerrainArea.h"

#include <wx/filename.h>

#include "export/ExportJob.h"
#include "relief/Relief.h"
#include "tiles/TileFolder.h"

bool TerrainArea::OfTile(const wxString& tile, ExportJob& job)
{
    double north = 0, south = 0, west = 0, east = 0;
    int s = 0, w = 0;
    if (TileFolder::CornerOf(wxFileName(tile).GetFullName(), s, w))
    {
        // A corner of s = 46, w = 7 gives north 47, south 46, west 7, east 8.
        north = s + 1;
        south = s;
        west = w;
        east = w + 1;
    }
    else if (!Relief::LatticeBounds(tile, north, south, west, east))
        return false;
    job.wholeTile = false;
    job.tile = tile;
    job.folder = wxFileName(tile).GetPath();
    // A bare file name has no path part.
    if (job.folder.empty())
        job.folder = ".";
    job.grid = GridGeometry(north, south, west, east, 1.0);
    job.native = true;
    return job.CheckFolder() && job.ResolveNative();
}

bool TerrainArea::OfBox(ExportJob& job, const GridNames& names, bool& usage)
{
    job.wholeTile = false;
    usage = !job.CheckGrid(names);
    if (usage)
        return false;
    // A job that isn't native skips the folder check; usage stays false on failure here.
    return (!job.native || job.CheckFolder()) && job.ResolveNative(names);
}
