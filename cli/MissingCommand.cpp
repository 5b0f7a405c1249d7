// kestrome-cli missing: the tile files a grid needs and its folder lacks.
#include <cstdio>

#include "CliOptions.h"
#include "Stderr.h"
#include "export/ExportJob.h"
#include "tiles/HGTList.h"

namespace
{
// Prints the names of the tile files that a grid needs and its folder does not hold. The options
// fill an ExportJob, which checks the grid and then the folder before it works out the names. A
// bad grid ends with Usage, a bad folder or a failed write with Failed.
const char* const kOperation = "kestrome-cli missing";

const wxCmdLineEntryDesc kOptions[] = {
    {wxCMD_LINE_PARAM, nullptr, nullptr, "FOLDER", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
};

ExitStatus Run(CliOptions& options)
{
    ExportJob job;
    job.wholeTile = false;
    // One arc-second, the finest tile spacing, unless a step is given: every
    // tile the rectangle touches then counts.
    const double finest = 1.0 / 3600;
    if (!options.Grid(job.grid, &finest))
        return ExitStatus::Usage;
    job.folder = options.Param(0);
    job.operation = kOperation;
    if (!job.CheckGrid(kGridOptionNames))
        return ExitStatus::Usage;
    if (!job.CheckFolder())
        return ExitStatus::Failed;
    HGTList tiles;
    // Missing tiles are this command's result, not a failure: the exit status is Ok however many
    // names are printed.
    for (const wxString& name : job.MissingTiles(tiles))
        std::printf("%s\n", static_cast<const char*>(name.utf8_str()));
    // printf buffers its text, so a full disk or a closed pipe may only show at the flush; the
    // status waits for it.
    return Stderr::FlushStandardOutput() ? ExitStatus::Ok : ExitStatus::Failed;
}
}

extern const CliCommand kMissingCommand;
const CliCommand kMissingCommand = {
    "missing",
    "list the tile files that such a grid needs and the folder lacks",
    "FOLDER --top=T --left=L --bottom=B --right=R [--resolution=S]",
    "Prints the names of the tile files that a grid needs and FOLDER lacks, one a line,\n"
    "in the order the window lists them. Without --resolution the grid is taken at one\n"
    "arc-second, the finest tile spacing, so every tile the rectangle touches counts.\n"
    "\n"
    "  -h, --help             show this help and exit\n",
    kGridGroup,
    kOptions,
    &Run,
};
