// kestrome-cli grid: a latitude/longitude grid sampled from a folder of tiles.
#include <wx/filename.h>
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

// The order of the two parameters matters: Run takes FOLDER as Param(0) and OUTPUT as Param(1).
// With flags of 0, wxWidgets treats both as mandatory, while --missing may be left out. Any string
// passes here for --missing; Run narrows it to the two words allowed.
const wxCmdLineEntryDesc kOptions[] = {
    {wxCMD_LINE_OPTION, nullptr, "missing", "stop or proceed", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_PARAM, nullptr, nullptr, "FOLDER", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_PARAM, nullptr, nullptr, "OUTPUT", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
};

// Works in stages, each returning at once on failure: read the options, settle the grid, check the
// job, look for missing tiles, export, report. Usage means the command line has to change; Failed
// means the line was understood but the work could not be done. RunExport is reached only after
// every check has passed.
ExitStatus Run(CliOptions& options)
{
    ExportJob job;
    job.wholeTile = false;
    job.operation = kOperation;
    if (!options.Grid(job.grid, nullptr, &job.native))
        return ExitStatus::Usage;
    // Holds the default, so a command line without --missing stops when tiles are absent.
    wxString missingChoice = "stop";
    if (!options.Choice("missing", {"stop", "proceed"}, missingChoice))
        return ExitStatus::Usage;
    job.folder = options.Param(0);
    // An argument can be present and still empty, as with a quoted \"\" from a shell variable that
    // was never set, so the mandatory parameter alone does not guarantee a name.
    if (options.Param(1).empty())
        return options.UsageError("OUTPUT needs a name, or - for the standard output");
    CliRun::SetOutput(job, options.Param(1), options);
    if (!CliRun::ReadHeightOptions(options, job))
        return ExitStatus::Usage;

    // A native grid takes its step and its bounds from the tiles: their
    // folder is read first.
    if (job.native && !(job.CheckGrid(kGridOptionNames) && job.CheckFolder()))
        return job.CheckGrid(kGridOptionNames) ? ExitStatus::Failed : ExitStatus::Usage;
    // Must follow the folder check above for a native grid, and come before anything that uses the
    // grid's rows and columns, such as the progress total.
    if (!job.ResolveNative(kGridOptionNames))
        return ExitStatus::Failed;
    // The checks EXECUTE makes, in its order, with its words.
    switch (job.Check(kGridOptionNames))
    {
    // Bounds or a step that make no grid are the command line's fault, hence Usage rather than
    // Failed.
    case ExportJob::Verdict::InvalidGrid:
        return ExitStatus::Usage;
    case ExportJob::Verdict::Refused:
        return ExitStatus::Failed;
    case ExportJob::Verdict::Passed:
        break;
    }
    HGTList tiles;
    // The same list goes on to RunExport, so the export works with the tiles that were looked up
    // here.
    const wxArrayString missing = job.MissingTiles(tiles);
    // With --missing=proceed the names are not printed and the run carries on to the export.
    if (!missing.empty() && missingChoice == "stop")
    {
        Stderr::Line("Missing HGT files (--missing=proceed writes their points as sea level):");
        for (const wxString& name : missing)
            Stderr::Line(std::string("  ") + name.utf8_str().data());
        return ExitStatus::Failed;
    }

    // The cast comes before the multiplication, so the product is computed in floating point:
    // 100000 rows by 100000 columns make 10000000000 samples, more than a 32-bit integer holds.
    CliProgress progress(CliRun::ShowsProgress(options), static_cast<double>(job.grid.rows) * job.grid.columns);
    ExportLayout written;
    const bool result = RunExport(job, tiles, CliRun::BarProgress(progress, progress.Total(), true), &written);
    tiles.Clear();
    // The bar is cleared on success and failure alike, before any of the lines below are written.
    progress.Clear();
    // Put in place, it is done, whatever signal came after.
    if (!result)
        return CliSignals::Received() ? ExitStatus::Signalled : ExitStatus::Failed;
    if (job.native)
    {
        // What the grid is on, and which tiles were not.
        const std::string name(wxFileName(job.output).GetFullName().utf8_str());
        // Only the file's name is shown, without its folders: out/alps.tif is reported as
        // alps.tif.
        Stderr::Line(name + ": " + job.NativeText().utf8_str().data());
        std::string interpolated;
        // The separator is empty for the first tile and a comma for the rest, so two tiles A and B
        // give \"A, B\" with nothing trailing. With no tile the string stays empty and the line is
        // skipped.
        for (const wxString& tile : tiles.InterpolatedTiles())
            interpolated += (interpolated.empty() ? "" : ", ") + std::string(tile.utf8_str().data());
        if (!interpolated.empty())
            Stderr::Line(name + ": interpolated onto it (another spacing, or half a sample apart): " + interpolated);
    }
    CliRun::ReportHeightmap(written, job);
    return ExitStatus::Ok;
}
}

// Gives the const definition below external linkage, which it would otherwise lack.
extern const CliCommand kGridCommand;
const CliCommand kGridCommand = {
    "grid",
    "sample a latitude/longitude grid from a folder of tiles",
    "FOLDER OUTPUT --top=T --left=L --bottom=B --right=R --resolution=S|native\t[--missing=stop|proceed]\n"
    "FOLDER OUTPUT --top=T --left=L --bottom=B --right=R --samples=N\t[--missing=stop|proceed]",
    "Samples a latitude/longitude grid, in degrees, from the tiles in FOLDER, north to\n"
    "south from the top-left corner, S degrees apart. The output's extension decides\n"
    "the format, as for 'tile'; OUTPUT - writes to standard output.\n"
    "\n"
    "      --top=T, --left=L, --bottom=B, --right=R   the grid's bounds\n"
    "      --resolution=S     the step between samples\n"
    "      --resolution=native  the finest tile's own lattice: the bounds move inward\n"
    "                         to its samples, which are copied; other tiles are\n"
    "                         interpolated onto it (a crop or a mosaic of tiles)\n"
    "      --samples=N        instead of --resolution: the step that puts N samples across\n"
    "                         the wider span (for engine heightmap sizes: 1009, 2017, 4097)\n"
    "      --missing=stop     with tiles missing from FOLDER, list them and write nothing\n"
    "                         (the default)\n"
    "      --missing=proceed  write the missing tiles' points as sea level (0)\n"
    "      --heightmap=MAP    how a heightmap's values stand for metres: stretch (the\n"
    "                         grid's lowest height is 0, its highest 65535; the default)\n"
    "                         or offset (metres + 32768)\n"
    "      --fill-voids[=D]   fill voids from the samples around them, up to D samples\n"
    "                         away (100 by default); heightmaps are always filled\n"
    "  -q, --quiet            no progress bar\n"
    "      --no-fsync         do not wait for the disk before putting the file in place\n"
    "  -h, --help             show this help and exit\n",
    kGridGroup | kSamplesGroup | kExportGroup,
    kOptions,
    &Run,
};
