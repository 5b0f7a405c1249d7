// kestrome-cli tile: whole tiles, every sample at the tile's own resolution.
#include <algorithm>
#include <atomic>
#include <climits>
#include <functional>
#include <chrono>
#include <set>
#include <string>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <wx/filename.h>
#include <wx/log.h>

#include "CliOptions.h"
#include "CliProgress.h"
#include "CliRun.h"
#include "CliSignals.h"
#include "Stderr.h"
#include "export/ExportJob.h"
#include "platform/Threads.h"
#include "tiles/LatticeTile.h"
#include "tiles/TileFolder.h"
#include "tiles/wxHGTFile.h"

namespace
{
const char* const kOperation = "kestrome-cli tile";

const wxCmdLineEntryDesc kOptions[] = {
    {wxCMD_LINE_OPTION, "o", "output-dir", "write every tile into DIR", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "f", "format", "the format with --output-dir", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "j", "jobs", "tiles converted at once", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_PARAM, nullptr, nullptr, "TILE", wxCMD_LINE_VAL_STRING,
     wxCMD_LINE_PARAM_MULTIPLE | wxCMD_LINE_PARAM_OPTIONAL},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
};

// One tile to one output: the load, the rows, the verdict.
ExitStatus ConvertLattice(const ExportJob& job, CliProgress& progress)
{
    std::unique_ptr<LatticeTile> tile = job.OpenLattice();
    if (!tile)
        return ExitStatus::Failed;
    const double points = static_cast<double>(tile->Info().width) * tile->Info().height;
    progress.Shrink(static_cast<double>(kHgtSize1) * kHgtSize1 - points);
    ExportLayout written;
    if (!RunExport(job, *tile, CliRun::BarProgress(progress, points, false), &written))
        return ExitStatus::Failed;
    CliRun::ReportHeightmap(written, job);
    return ExitStatus::Ok;
}

ExitStatus Convert(const ExportJob& job, CliProgress& progress)
{
    if (job.LatticeTileGiven())
        return ConvertLattice(job, progress);
    wxHGTFile tile;
    if (!job.LoadTile(tile))
        return ExitStatus::Failed;
    // The bar reckoned with the large kind of tile.
    const double points = static_cast<double>(tile.Size()) * tile.Size();
    progress.Shrink(static_cast<double>(kHgtSize1) * kHgtSize1 - points);
    ExportLayout written;
    const ProgressCallback counted = CliRun::BarProgress(progress, points, false);
    const bool result = RunExport(
        job, tile,
        [&](const Progress& news) {
            const bool go = counted(news);
            if (news.done == news.total)
                tile.FreeData();   // written: freed before the disk is waited for, with other tiles loading meanwhile
            return go;
        },
        &written);
    if (!result)
        return ExitStatus::Failed;
    CliRun::ReportHeightmap(written, job);
    return ExitStatus::Ok;
}

// The jobs the command line asks for, one a tile, each output checked
// against every input of the run; false, reported, for a usage error.
bool PlanJobs(CliOptions& options, std::vector<ExportJob>& jobs, ExitStatus& usage)
{
    wxString outputDir, formatName;
    const bool toFolder = options.Value("output-dir", outputDir);
    const bool formatGiven = options.Value("format", formatName);
    ExportJob job;
    job.wholeTile = true;
    job.operation = kOperation;
    const auto refuse = [&](const wxString& message) {
        usage = options.UsageError(message);
        return false;
    };
    if (toFolder)
    {
        if (outputDir.empty())
            return refuse("--output-dir needs a folder");
        if (options.ParamCount() == 0)
            return refuse("no tile to convert; run 'kestrome-cli tile --help'");
        const ExportFormatInfo* format = FindExportFormat(formatGiven ? formatName : wxString(ExportFormatsBegin()->name));
        if (!format)
            return refuse("--format must be one of " + ExportFormatNames(", ") + "; not '" + formatName + "'");
        job.SetFormat(format->format);
        job.outputMode = OutputTarget::Mode::Replacing;
        if (!CliRun::ReadHeightOptions(options, job))
            return false;
        if (!CliRun::MakeOutputFolder(outputDir))
        {
            usage = ExitStatus::Failed;
            return false;
        }
        std::set<wxString> outputs;
        for (std::size_t k = 0; k < options.ParamCount(); ++k)
        {
            job.tile = options.Param(k);
            const wxString name = TileFolder::OutputBaseName(wxFileName(job.tile).GetFullName());
            job.output = wxFileName(outputDir, name + "." + format->extension).GetFullPath();
            if (!outputs.insert(job.output).second)
                return refuse("two tiles would both be written to " + job.output);
            jobs.push_back(job);
        }
        return true;
    }
    if (formatGiven)
        return refuse("--format goes with --output-dir; otherwise OUTPUT's extension decides the format");
    if (options.ParamCount() != 2)
        return refuse("give one TILE and one OUTPUT, or tiles and --output-dir; run 'kestrome-cli tile --help'");
    job.tile = options.Param(0);
    if (options.Param(1).empty())
        return refuse("OUTPUT needs a name, or - for the standard output");
    CliRun::SetOutput(job, options.Param(1), options);
    if (!CliRun::ReadHeightOptions(options, job))
        return false;
    jobs.push_back(job);
    return true;
}

// Runs `work(k)` for every job not already failed, on `threads` workers
// taking the next job until none is left or a signal has come; the bar is
// drawn meanwhile on this thread.
void RunPool(std::size_t jobCount, long threads, std::vector<ExitStatus>& results, CliProgress& progress,
             const std::function<ExitStatus(std::size_t)>& work)
{
    std::atomic<std::size_t> next{0};
    std::atomic<int> running{static_cast<int>(threads)};
    wxLog* const log = wxLog::GetActiveTarget();
    const auto drain = [&] {
        for (std::size_t k = next++; k < jobCount && !CliSignals::Received(); k = next++)
            if (results[k] != ExitStatus::Failed)
                results[k] = work(k);
    };
    const auto worker = [&] {
        // A thread that finds no memory for its own log state takes no
        // job: the others take them all.
        try
        {
            wxLog::SetThreadActiveTarget(log);
        }
        catch (const std::bad_alloc&)
        {
            --running;
            return;
        }
        drain();
        wxLog::SetThreadActiveTarget(nullptr);
        --running;
    };
    // As many workers as can be started: a system that will not give one
    // more thread leaves the work to those there are, and with none to
    // this thread.
    std::vector<std::thread> pool =
        Threads::Start(static_cast<unsigned>(std::min<long>(threads, UINT_MAX)), [&](unsigned) { worker(); }, 0);
    const long started = static_cast<long>(pool.size());
    if (started < threads)
    {
        running -= static_cast<int>(threads - started);
        Stderr::Line("Not enough memory to start more than " + std::to_string(started) + " of " +
                     std::to_string(threads) + " jobs; going on with " + std::to_string(std::max(1L, started)));
        if (started == 0)
            drain();
    }
    while (running > 0)
    {
        progress.Draw();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Threads::Join(pool);
    progress.Clear();
}

ExitStatus Run(CliOptions& options)
{
    long threads = std::max(1u, std::thread::hardware_concurrency());
    if (!options.WholeNumber("jobs", 1, LONG_MAX, threads))
        return ExitStatus::Usage;
    std::vector<ExportJob> jobs;
    ExitStatus usage = ExitStatus::Usage;
    if (!PlanJobs(options, jobs, usage))
        return usage;
    // Every output is checked against every input of the run before any
    // is written: one job's output must not be another's tile.
    std::vector<wxString> inputs;
    for (const ExportJob& j : jobs)
        inputs.push_back(j.tile);
    // Not yet run, as after a signal; Failed for a job refused by its checks.
    std::vector<ExitStatus> results(jobs.size(), ExitStatus::Signalled);
    for (std::size_t k = 0; k < jobs.size(); ++k)
        if (jobs[k].Check(kGridOptionNames, inputs) != ExportJob::Verdict::Passed)
            results[k] = ExitStatus::Failed;

    // Progress counts rows as they are written; a tile's size is known only
    // once it is loaded, so the bar reckons with the large kind.
    const bool toStandardOutput = jobs.size() == 1 && jobs[0].outputMode == OutputTarget::Mode::StandardOutput;
    CliProgress progress(CliRun::ShowsProgress(options) && !toStandardOutput,
                         static_cast<double>(jobs.size()) * kHgtSize1 * kHgtSize1);
    // Memory that runs out fails a tile, not the run. Its report is made
    // here, before the jobs run: with no memory left, putting it together
    // would throw again, past every handler.
    std::vector<std::string> lacking;
    for (const ExportJob& j : jobs)
        lacking.push_back(std::string("Error: Not enough memory to convert HGT file: ") + j.tile.utf8_str().data());
    RunPool(jobs.size(), std::min<long>(threads, static_cast<long>(jobs.size())), results, progress,
            [&](std::size_t k) {
                try
                {
                    return Convert(jobs[k], progress);
                }
                catch (const std::bad_alloc&)
                {
                    Stderr::Line(lacking[k]);
                    return ExitStatus::Failed;
                }
            });

    // Every tile put in place is done, whatever signal came after.
    if (std::all_of(results.begin(), results.end(), [](ExitStatus r) { return r == ExitStatus::Ok; }))
        return ExitStatus::Ok;
    return CliSignals::Received() ? ExitStatus::Signalled : ExitStatus::Failed;
}
}

extern const CliCommand kTileCommand;
const CliCommand kTileCommand = {
    "tile",
    "convert whole tiles, every sample at the tile's own resolution",
    "TILE OUTPUT\n"
    "TILE... --output-dir=DIR [--format={formats}] [--jobs=N]",
    "Converts whole tiles, every sample at the tile's own resolution. With one tile and\n"
    "one OUTPUT, the output's extension decides the format (see 'kestrome-cli --help');\n"
    "any extension it does not name writes an elevation CSV table. OUTPUT - writes to\n"
    "standard output.\n"
    "With --output-dir, each tile becomes DIR/<tile name>.<format>.\n"
    "\n"
    "  -o, --output-dir=DIR   write every tile into DIR\n"
    "  -f, --format=FORMAT    {formats}, with --output-dir (default: csv)\n"
    "  -j, --jobs=N           convert N tiles at once (default: the number of cores)\n"
    "      --heightmap=MAP    how a heightmap's values stand for metres: stretch (the\n"
    "                         tile's lowest height is 0, its highest 65535; the\n"
    "                         default) or offset (metres + 32768)\n"
    "      --fill-voids[=D]   fill voids from the samples around them, up to D samples\n"
    "                         away (100 by default); heightmaps are always filled\n"
    "  -q, --quiet            no progress bar\n"
    "      --no-fsync         do not wait for the disk before putting a file in place\n"
    "  -h, --help             show this help and exit\n",
    kExportGroup,
    kOptions,
    &Run,
};
