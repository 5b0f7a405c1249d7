// kestrome-cli tile: whole tiles, every sample at the tile's own resolution.
#include <algorithm>
#include <atomic>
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
#include "tiles/TileFolder.h"
#include "tiles/wxHGTFile.h"

namespace
{
const char* const kOperation = "kestrome-cli tile";

const wxCmdLineEntryDesc kOptions[] = {
    {wxCMD_LINE_OPTION, "o", "output-dir", "write every tile into DIR", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "f", "format", "the format with --output-dir", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "j", "jobs", "tiles converted at once", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "heightmap", "stretch or offset", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "fill-voids", "fill voids", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, "q", "quiet", "no progress bar", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, nullptr, "no-fsync", "do not wait for the disk", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_PARAM, nullptr, nullptr, "TILE", wxCMD_LINE_VAL_STRING,
     wxCMD_LINE_PARAM_MULTIPLE | wxCMD_LINE_PARAM_OPTIONAL},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
};

// One tile to one output: the load, the rows, the verdict.
ExitStatus Convert(const ExportJob& job, bool sync, CliProgress& progress)
{
    wxHGTFile tile;
    if (!job.LoadTile(tile))
        return ExitStatus::Failed;
    // The bar reckoned with the large kind of tile.
    progress.Shrink(static_cast<double>(kHgtSize1) * kHgtSize1 - static_cast<double>(tile.Size()) * tile.Size());
    ExportRun run(job, kOperation);
    if (!run.Open(sync))
        return ExitStatus::Failed;
    const double rowPoints = tile.Size();
    run.Write(tile, [&](int) {
        progress.Add(rowPoints);
        return CliSignals::Received() == 0;
    });
    tile.FreeData();   // before the disk is waited for, with other tiles loading meanwhile
    if (!run.Finish())
        return ExitStatus::Failed;
    CliRun::ReportHeightmap(run, job);
    return ExitStatus::Ok;
}

ExitStatus Run(CliOptions& options)
{
    wxString outputDir, formatName, jobsText;
    long jobCount = std::max(1u, std::thread::hardware_concurrency());
    if (options.Value("jobs", jobsText) && (!jobsText.ToLong(&jobCount) || jobCount < 1))
        return options.UsageError("--jobs must be a whole number of at least 1, not '" + jobsText + "'");
    const bool toFolder = options.Value("output-dir", outputDir);
    const bool formatGiven = options.Value("format", formatName);
    ExportJob job;
    job.wholeTile = true;
    job.versionText = CliRun::VersionText();
    std::vector<ExportJob> jobs;
    if (toFolder)
    {
        if (outputDir.empty())
            return options.UsageError("--output-dir needs a folder");
        if (options.ParamCount() == 0)
            return options.UsageError("no tile to convert; run 'kestrome-cli tile --help'");
        const ExportFormatInfo* format = FindExportFormat(formatGiven ? formatName : wxString(ExportFormatsBegin()->name));
        if (!format)
            return options.UsageError("--format must be one of " + ExportFormatNames(", ") + "; not '" + formatName +
                                      "'");
        job.format = format->format;
        job.outputMode = OutputTarget::Mode::Replacing;
        if (!CliRun::ReadHeightOptions(options, job))
            return ExitStatus::Usage;
        if (!CliRun::MakeOutputFolder(outputDir))
            return ExitStatus::Failed;
        std::set<wxString> outputs;
        for (std::size_t k = 0; k < options.ParamCount(); ++k)
        {
            job.tile = options.Param(k);
            const wxString name = TileFolder::StripSuffix(wxFileName(job.tile).GetFullName());
            job.output = wxFileName(outputDir, name + "." + format->extension).GetFullPath();
            if (!outputs.insert(job.output).second)
                return options.UsageError("two tiles would both be written to " + job.output);
            jobs.push_back(job);
        }
    }
    else
    {
        if (formatGiven)
            return options.UsageError(
                "--format goes with --output-dir; otherwise OUTPUT's extension decides the format");
        if (options.ParamCount() != 2)
            return options.UsageError(
                "give one TILE and one OUTPUT, or tiles and --output-dir; run 'kestrome-cli tile --help'");
        job.tile = options.Param(0);
        if (options.Param(1).empty())
            return options.UsageError("OUTPUT needs a name, or - for the standard output");
        CliRun::SetOutput(job, options.Param(1));
        if (!CliRun::ReadHeightOptions(options, job))
            return ExitStatus::Usage;
        if (!CliRun::CheckOutputFolder(job))
            return ExitStatus::Failed;
        jobs.push_back(job);
    }
    // Every output is checked against every input of the run before any
    // is written: one job's output must not be another's tile.
    std::vector<wxString> inputs;
    for (const ExportJob& j : jobs)
        inputs.push_back(j.tile);
    std::vector<ExitStatus> results(jobs.size(), ExitStatus::Ok);
    for (std::size_t k = 0; k < jobs.size(); ++k)
        if (!jobs[k].CheckOutput(inputs))
            results[k] = ExitStatus::Failed;
    jobCount = std::min<long>(jobCount, static_cast<long>(jobs.size()));
    const bool sync = !options.Has("no-fsync");

    // Progress counts rows as they are written; a tile's size is known only
    // once it is loaded, so the bar reckons with the large kind.
    const bool toStandardOutput = jobs.size() == 1 && jobs[0].outputMode == OutputTarget::Mode::StandardOutput;
    CliProgress progress(CliRun::ShowsProgress(options) && !toStandardOutput,
                         static_cast<double>(jobs.size()) * kHgtSize1 * kHgtSize1);
    std::atomic<std::size_t> next{0};
    std::atomic<int> running{static_cast<int>(jobCount)};
    wxLog* const log = wxLog::GetActiveTarget();
    // Takes the next tile until there is none.
    const auto work = [&] {
        for (std::size_t k = next++; k < jobs.size() && !CliSignals::Received(); k = next++)
            if (results[k] == ExitStatus::Ok)
            {
                // Memory that runs out fails this tile, not the run.
                try
                {
                    results[k] = Convert(jobs[k], sync, progress);
                }
                catch (const std::bad_alloc&)
                {
                    Stderr::Line(std::string("Error: Not enough memory to convert HGT file: ") +
                                 jobs[k].tile.utf8_str().data());
                    results[k] = ExitStatus::Failed;
                }
            }
    };
    const auto worker = [&] {
        wxLog::SetThreadActiveTarget(log);
        work();
        wxLog::SetThreadActiveTarget(nullptr);
        --running;
    };
    // As many workers as can be started: a system that will not give one
    // more thread leaves the work to those there are, and with none to
    // this thread.
    std::vector<std::thread> threads;
    for (long k = 0; k < jobCount; ++k)
    {
        try
        {
            threads.emplace_back(worker);
        }
        catch (const std::system_error&)
        {
            running -= static_cast<int>(jobCount - k);
            Stderr::Line("Not enough memory to start more than " + std::to_string(k) + " of " +
                         std::to_string(jobCount) + " jobs; going on with " + std::to_string(std::max(1L, k)));
            if (k == 0)
                work();
            break;
        }
    }
    while (running > 0)
    {
        progress.Draw();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (std::thread& t : threads)
        t.join();
    progress.Clear();

    if (CliSignals::Received())
        return ExitStatus::Signalled;
    return std::all_of(results.begin(), results.end(), [](ExitStatus r) { return r == ExitStatus::Ok; })
               ? ExitStatus::Ok
               : ExitStatus::Failed;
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
    false,
    kOptions,
    &Run,
};
