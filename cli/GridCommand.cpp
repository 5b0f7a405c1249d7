// kestrome-cli grid: a latitude/longitude grid sampled from a folder of tiles.
#include <wx/log.h>

#include "CliOptions.h"
#include "CliProgress.h"
#include "CliRun.h"
#include "CliSignals.h"
#include "Stderr.h"
#include "export/ExportJob.h"
#include "tiles/HGTList.h"

namespace
{
const char* const kOperation = "kestrome-cli grid";

const wxCmdLineEntryDesc kOptions[] = {
    {wxCMD_LINE_OPTION, nullptr, "missing", "stop or proceed", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, "q", "quiet", "no progress bar", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, nullptr, "no-fsync", "do not wait for the disk", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_PARAM, nullptr, nullptr, "FOLDER", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_PARAM, nullptr, nullptr, "OUTPUT", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
};

ExitStatus Run(CliOptions& options)
{
    ExportJob job;
    job.wholeTile = false;
    if (!options.Grid(job.grid))
        return ExitStatus::Usage;
    wxString missingChoice = "stop";
    options.Value("missing", missingChoice);
    if (missingChoice != "stop" && missingChoice != "proceed")
        return options.UsageError("--missing must be stop or proceed, not '" + missingChoice + "'");
    job.folder = options.Param(0);
    job.versionText = CliRun::VersionText();
    CliRun::SetOutput(job, options.Param(1));

    // The checks EXECUTE makes, in its order, with its words.
    if (!job.CheckGrid(kOperation))
        return ExitStatus::Usage;
    if (!job.CheckFolder(kOperation) || !job.CheckOutput())
        return ExitStatus::Failed;
    HGTList tiles;
    const wxArrayString missing = job.MissingTiles(tiles);
    if (!missing.empty() && missingChoice == "stop")
    {
        Stderr::Line("Missing HGT files (--missing=proceed writes their points as sea level):");
        for (const wxString& name : missing)
            Stderr::Line(std::string("  ") + name.utf8_str().data());
        return ExitStatus::Failed;
    }

    ExportRun run(job, kOperation);
    if (!run.Open(!options.Has("no-fsync")))
        return ExitStatus::Failed;
    CliProgress progress(CliRun::ShowsProgress(options),
                         static_cast<double>(job.grid.rows) * job.grid.columns);
    run.Write(tiles, [&](int) {
        progress.Add(job.grid.columns);
        progress.Draw();
        return CliSignals::Received() == 0;
    });
    tiles.Clear();
    progress.Clear();
    const bool result = run.Finish();
    if (CliSignals::Received())
        return ExitStatus::Signalled;
    return result ? ExitStatus::Ok : ExitStatus::Failed;
}
}

extern const CliCommand kGridCommand;
const CliCommand kGridCommand = {
    "grid",
    "sample a latitude/longitude grid from a folder of tiles",
    "FOLDER OUTPUT --top=T --left=L --bottom=B --right=R --resolution=S\t[--missing=stop|proceed]",
    "Samples a latitude/longitude grid, in degrees, from the tiles in FOLDER, north to\n"
    "south from the top-left corner, S degrees apart. The output's extension decides\n"
    "the format, as for 'tile'; OUTPUT - writes to standard output.\n"
    "\n"
    "      --top=T, --left=L, --bottom=B, --right=R   the grid's bounds\n"
    "      --resolution=S     the step between samples\n"
    "      --missing=stop     with tiles missing from FOLDER, list them and write nothing\n"
    "                         (the default)\n"
    "      --missing=proceed  write the missing tiles' points as sea level (0)\n"
    "  -q, --quiet            no progress bar\n"
    "      --no-fsync         do not wait for the disk before putting the file in place\n"
    "  -h, --help             show this help and exit\n",
    true,
    kOptions,
    &Run,
};
