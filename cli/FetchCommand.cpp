// kestrome-cli fetch: the tiles a grid needs, from a public collection.
#include <chrono>
#include <cstdio>

#include <unistd.h>
#include <wx/filename.h>

#include "CliOptions.h"
#include "CliSignals.h"
#include "KestromeVersion.h"
#include "Stderr.h"
#include "tiles/GridGeometry.h"
#include "fetch/FetchJob.h"

namespace
{
const char* const kOperation = "kestrome-cli fetch";

// The grid's options are not in this table, because kGridGroup brings them. FOLDER has no optional
// flag, so Param(0) is there once the line has parsed, though it may be an empty string.
const wxCmdLineEntryDesc kOptions[] = {
    {wxCMD_LINE_OPTION, nullptr, "source", "copernicus-30, copernicus-90 or terrain-tiles", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "mirror", "URL", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "jobs", "transfers at once", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, nullptr, "dry-run", "print the addresses only", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, nullptr, "recheck", "ask again for tiles known absent", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, "q", "quiet", "no progress line", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_PARAM, nullptr, nullptr, "FOLDER", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
};

std::string Utf8(const wxString& text)
{
    return std::string(text.utf8_str());
}

// Reads and checks the whole command line, makes the folder, plans the tiles, then either prints
// their addresses or fetches them. The plan needs the grid, source, mirror and folder to be in the
// job already, so those steps cannot move below it.
ExitStatus Run(CliOptions& options)
{
    GridGeometry grid;
    // The grid at one arc-second unless a step is given, as for missing:
    // every tile the rectangle touches counts.
    const double finest = 1.0 / 3600;
    // Passing a step makes --resolution optional; the four sides of the box are still needed.
    if (!options.Grid(grid, &finest))
        return ExitStatus::Usage;
    if (!grid.CheckValid(kOperation, kGridOptionNames))
        return ExitStatus::Usage;
    // The default is written as the source's own name, which Choice leaves in place when --source
    // is not given. The names listed here must stay those that FromName knows, since its answer is
    // not looked at.
    wxString sourceName = FetchSources::Name(FetchSource::Copernicus30);
    if (!options.Choice("source", {"copernicus-30", "copernicus-90", "terrain-tiles"}, sourceName))
        return ExitStatus::Usage;
    FetchSource source = FetchSource::Copernicus30;
    FetchSources::FromName(sourceName, source);
    // Four transfers unless --jobs says otherwise, and the help text repeats that number. The
    // limit of 32 also makes the later cast to int exact.
    long jobs = 4;
    if (!options.WholeNumber("jobs", 1, 32, jobs, "transfers"))
        return ExitStatus::Usage;
    FetchJob job;
    job.grid = grid;
    job.source = source;
    job.jobs = static_cast<int>(jobs);
    job.recheck = options.Has("recheck");
    job.userAgent = std::string("Kestrome/") + KESTROME_VERSION;
    wxString mirror;
    // Value writes only when the option was given, so `mirror` stays empty otherwise and goes
    // through CheckMirror in either case. On a refusal `why` holds the text for the usage error.
    options.Value("mirror", mirror);
    job.mirror = Utf8(mirror);
    std::string why;
    if (!job.CheckMirror(why))
        return options.UsageError(wxString::FromUTF8(why.c_str()));
    const bool quiet = options.Has("quiet");
    const bool dryRun = options.Has("dry-run");

    // The folder: made when it is not there yet, as a download's target is.
    const wxString folder = options.Param(0);
    if (folder.empty())
        return options.UsageError("FOLDER needs a name");
    // A dry run goes on without the folder and does not make it, so it leaves the disk as it was.
    if (!wxFileName::DirExists(folder) && !dryRun)
    {
        // DirExists has just said no, so if something of that name exists it is not a folder and
        // cannot be made one. The FULL flag makes missing parents as well.
        if (wxFileName::Exists(folder) || !wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL))
        {
            Stderr::Line("Cannot make the folder " + Utf8(folder) + " for the tiles");
            return ExitStatus::Failed;
        }
        if (!quiet)
            Stderr::Line("Made the folder " + Utf8(folder));
    }

    job.folder = folder;
    FetchPlan plan;
    // A plan that cannot be made is treated as a mistake in the request, hence the usage error and
    // not Failed.
    if (!job.Plan(plan, why))
        return options.UsageError(wxString::FromUTF8(why.c_str()));
    if (dryRun)
    {
        // The addresses go to standard output, one a line, while messages go to standard error, so
        // the list can be piped into another program.
        for (const FetchTile& t : plan.tiles)
            std::printf("%s\n", t.url.c_str());
        // Printed text may still sit in a buffer, so the output is flushed before success is
        // claimed; a flush that fails turns the exit status into Failed.
        return Stderr::FlushStandardOutput() ? ExitStatus::Ok : ExitStatus::Failed;
    }
    // Says nothing when the plan is empty, though job.Run is still called then and the report
    // still decides the exit status.
    if (!quiet && !plan.tiles.empty())
        Stderr::Line(std::to_string(plan.tiles.size()) + (plan.tiles.size() == 1 ? " tile" : " tiles") +
                     " to fetch from " + FetchSources::Label(source) + " at " + FetchSources::HostOf(plan.base) +
                     ", about " + Megabytes(plan.EstimatedBytes()) + ".");
    const bool bar = !quiet && ::isatty(STDERR_FILENO) == 1;
    FetchReport report;
    std::string noRoom;
    // The callback is needed even when no bar is drawn, because returning false from it is how a
    // signal stops the transfers. The signal is tested first, so the bar is not drawn again once a
    // stop has been asked for.
    const bool ran = job.Run(
        plan,
        [&](const Progress& p) {
            if (CliSignals::Received() != 0)
                return false;
            if (bar)
                Stderr::ShowBar(ProgressText(p));
            return true;
        },
        report, noRoom);
    if (bar)
        Stderr::ClearBar();
    // False from Run is a case apart from tiles that failed: the reason comes in `noRoom`, and the
    // report is not printed. Tiles that failed are told by the report instead.
    if (!ran)
    {
        Stderr::Line(noRoom);
        return ExitStatus::Failed;
    }

    // Failures are said even with -q; the rest of the summary is not.
    for (const FetchReport::Line& line : report.Lines(plan))
        if (!quiet || line.trouble)
            Stderr::Line(line.text);
    // A hint that follows the summary, given only when some tiles were passed over as known to be
    // absent.
    if (!quiet && report.knownAbsent > 0)
        Stderr::Line("(--recheck asks for them again.)");
    // Both halves are needed: a signal that comes after the last tile is done leaves the report
    // uncancelled, and the result is then judged by Complete() as usual. The summary has already
    // been printed, so an interrupted run still tells how far it got.
    if (report.cancelled && CliSignals::Received() != 0)
        return ExitStatus::Signalled;
    return report.Complete() ? ExitStatus::Ok : ExitStatus::Failed;
}
}

// Gives the constant external linkage, which a const at namespace scope lacks by default, while
// Run and the table stay private to this file.
extern const CliCommand kFetchCommand;
// The help text states defaults set in Run (the source, 4 transfers, a step of one arc-second) and
// must be kept in step with them.
const CliCommand kFetchCommand = {
    "fetch",
    "download the tiles that such a grid needs from a public collection",
    "FOLDER --top=T --left=L --bottom=B --right=R\t[--source=copernicus-30|copernicus-90|terrain-tiles]\t[--mirror=URL] [--jobs=N] [--dry-run] [--recheck] [-q]",
    "Downloads into FOLDER the tiles that a grid over the rectangle needs and FOLDER lacks\n"
    "(those that kestrome-cli missing lists, in the source's own tiles), from a public\n"
    "collection that needs no account. Each tile is checked before it takes its name;\n"
    "a tile partly downloaded is kept hidden and resumed by the next run. A tile that\n"
    "the source has not got (sea, or withheld) is remembered and not asked for again.\n"
    "\n"
    "      --source=SOURCE   copernicus-30 (the default): Copernicus GLO-30, a GeoTIFF a tile;\n"
    "                        copernicus-90: Copernicus GLO-90;\n"
    "                        terrain-tiles: gzipped 1-arc-second tiles in the SRTM format\n"
    "      --mirror=URL      ask this http or https address instead of the source's own\n"
    "                        (also the environment's KESTROME_MIRROR)\n"
    "      --jobs=N          transfers at once (4 by default)\n"
    "      --resolution=S    the grid's step in degrees (one arc-second by default)\n"
    "      --dry-run         print the address of each tile to fetch, and stop\n"
    "      --recheck         ask again for tiles the source answered it has not got\n"
    "  -q, --quiet           no progress line and no summary; failures are still said\n"
    "  -h, --help            show this help and exit\n"
    "\n"
    "Exit status: 0 when every tile is present, fetched or known to be absent at the\n"
    "source; 1 when any failed; 2 for a usage error; 130 or 143 after a signal.\n",
    kGridGroup,
    kOptions,
    &Run,
};
