/*
 * Reads the area options and leaves the work on the job to TerrainArea: OfTile for an existing
 * file, OfBox for a folder. What stays here is refusing box options beside a tile and turning the
 * results into exit statuses.
 */
#include "TerrainCliArea.h"

#include <wx/filename.h>

#include "CliOptions.h"
#include "export/ExportJob.h"
#include "terrain/TerrainArea.h"

ExitStatus ReadTerrainArea(const CliOptions& options, ExportJob& job, bool& oneTile)
{
    const wxString input = options.Param(0);
    oneTile = wxFileName::FileExists(input);
    if (oneTile)
    {
        for (const char* name : {"top", "left", "bottom", "right", "resolution"})
            if (options.Has(name))
                return options.UsageError(wxString::Format("--%s is for a FOLDER: a TILE is used whole", name));
        return TerrainArea::OfTile(input, job) ? ExitStatus::Ok : ExitStatus::Failed;
    }
    // The tiles' own lattice unless --resolution says another.
    static const double kOne = 1;
    job.native = !options.Has("resolution");
    if (!options.Grid(job.grid, job.native ? &kOne : nullptr, &job.native))
        return ExitStatus::Usage;
    job.folder = input;
    // OfBox sets this when the options are to blame; left false, a failure exits as Failed.
    bool usage = false;
    if (TerrainArea::OfBox(job, kGridOptionNames, usage))
        return ExitStatus::Ok;
    return usage ? ExitStatus::Usage : ExitStatus::Failed;
}
