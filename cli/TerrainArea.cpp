/*
 * Turns the first parameter into a job's folder and grid. An existing file is taken as one whole
 * tile, whose bounds come from its name or else from the file's lattice; anything else is a
 * folder, whose box comes from the options. Both paths meet at the folder check and ResolveNative,
 * which must come last because they work on the folder and grid set before.
 */
#include "TerrainArea.h"

#include <wx/filename.h>

#include "CliOptions.h"
#include "export/ExportJob.h"
#include "relief/Relief.h"
#include "tiles/TileFolder.h"

namespace
{
// The grid of one whole tile: its cell, on its own lattice.
bool TileGrid(const wxString& tile, ExportJob& job)
{
    double north = 0, south = 0, west = 0, east = 0;
    int s = 0, w = 0;
    // A name that gives the corner s = 46, w = 7 stands for the cell from 46 to 47 north and 7 to
    // 8 east.
    if (TileFolder::CornerOf(wxFileName(tile).GetFullName(), s, w))
    {
        north = s + 1;
        south = s;
        west = w;
        east = w + 1;
    }
    else if (!Relief::LatticeBounds(tile, north, south, west, east))
        return false;
    job.folder = wxFileName(tile).GetPath();
    // A bare file name has no path part; its folder is the current one.
    if (job.folder.empty())
        job.folder = ".";
    job.grid = GridGeometry(north, south, west, east, 1.0);
    job.native = true;
    return true;
}
}

ExitStatus ReadTerrainArea(const CliOptions& options, ExportJob& job, bool& oneTile)
{
    const wxString input = options.Param(0);
    job.wholeTile = false;
    oneTile = wxFileName::FileExists(input);
    if (oneTile)
    {
        for (const char* name : {"top", "left", "bottom", "right", "resolution"})
            if (options.Has(name))
                return options.UsageError(wxString::Format("--%s is for a FOLDER: a TILE is used whole", name));
        if (!TileGrid(input, job))
            return ExitStatus::Failed;
    }
    else
    {
        // The tiles' own lattice unless --resolution says another.
        static const double kOne = 1;
        job.native = !options.Has("resolution");
        if (!options.Grid(job.grid, job.native ? &kOne : nullptr, &job.native))
            return ExitStatus::Usage;
        job.folder = input;
        if (!job.CheckGrid(kGridOptionNames))
            return ExitStatus::Usage;
    }
    if ((job.native && !job.CheckFolder()) || !job.ResolveNative(kGridOptionNames))
        return ExitStatus::Failed;
    return ExitStatus::Ok;
}
