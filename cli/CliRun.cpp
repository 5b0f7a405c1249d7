// What the commands that write share.
#include "CliRun.h"

#include <filesystem>
#include <system_error>

#include <unistd.h>

#include <wx/filename.h>

#include "CliOptions.h"
#include "CliProgress.h"
#include "KestromeVersion.h"
#include "Stderr.h"
#include "export/ExportJob.h"
#include "CliSignals.h"
#include "export/Georeference.h"
#include "points/PointsJob.h"
#include "files/kvLog.h"
#include "platform/kvPlatform.h"
#include "tiles/VoidFill.h"

wxString CliRun::VersionText()
{
    return KESTROME_VERSION_TEXT;
}

void CliRun::SetOutput(ExportJob& job, const wxString& output, const CliOptions& options)
{
    job.output = output;
    // The same "-" is tested here and in AddHeights and RunContour, so a change to the name that
    // stands for standard output has to reach all three.
    job.outputMode = output == "-" ? OutputTarget::Mode::StandardOutput : OutputTarget::Mode::Replacing;
    job.SetFormat(ExportFormatForPath(output));
    job.sync = !options.Has("no-fsync");
}

bool CliRun::MakeOutputFolder(const wxString& folder)
{
    // The error_code forms of these calls are used so that a failure comes back as a value to
    // report instead of an exception.
    std::error_code error;
    const std::filesystem::path path(kvPlatform::FileSystemPath(folder));
    if (std::filesystem::is_directory(path, error))
        return true;
    std::filesystem::create_directories(path, error);
    // The folder is looked for again instead of trusting the call alone: when the path exists but
    // is a plain file, `error` can be clear, and the message below then falls back to "it is not a
    // folder".
    if (!error && std::filesystem::is_directory(path, error))
        return true;
    KV_LOG_ERROR("CliRun::MakeOutputFolder")("Error - cannot make the folder: %s:\n%s",
                                             error ? wxString(error.message()) : wxString("it is not a folder"),
                                             folder);
    return false;
}

bool CliRun::ShowsProgress(const CliOptions& options)
{
    return !options.Has("quiet") && ::isatty(STDERR_FILENO) == 1;
}

bool CliRun::ReadHeightOptions(const CliOptions& options, ExportJob& job)
{
    // Reads job.format, so the format must be set first, by SetOutput for instance; otherwise
    // --heightmap would be judged against the wrong format.
    const ExportFormatInfo& format = FormatInfo(job.format);
    job.versionText = VersionText();
    job.sync = !options.Has("no-fsync");
    // Tested before the value is read, so --heightmap on another format is refused even when its
    // value is a valid one.
    if (options.Has("heightmap") && !format.heightmap)
    {
        options.UsageError("--heightmap goes with a heightmap: a .png or .r16 output");
        return false;
    }
    wxString mapping = "stretch";
    if (!options.Choice("heightmap", {"stretch", "offset"}, mapping))
        return false;
    job.heightmap = mapping == "offset" ? HeightmapMapping::Offset : HeightmapMapping::Stretch;
    // Starts from the job's own value, which WholeNumber leaves alone when --fill-voids is not
    // given. The upper bound of 10000 keeps the cast to int below exact.
    long distance = job.fillVoids;
    if (!options.WholeNumber("fill-voids", 1, 10000, distance, "a distance in samples"))
        return false;
    job.fillVoids = static_cast<int>(distance);
    return true;
}

void CliRun::ReportHeightmap(const ExportLayout& written, const ExportJob& job)
{
    if (!FormatInfo(job.format).heightmap)
        return;
    const std::string name(wxFileName(job.output).GetFullName().utf8_str());
    for (const std::string& line : Georeference::EngineNotes(written))
        Stderr::Line(name + ": " + line);
}

// The returned callback holds `bar` by reference, so the bar must outlive the export that calls
// it.
ProgressCallback CliRun::BarProgress(CliProgress& bar, double points, bool draw)
{
    // Progress arrives as a running total but Add wants only what is new, so `counted` remembers
    // the last figure from call to call. With 1000 points, news of 1 of 4 adds 250, and news of 3
    // of 4 then adds 500. Each callback has its own count, so several can feed one bar.
    return [&bar, points, draw, counted = 0.0](const Progress& news) mutable {
        const double now = points * news.done / news.total;
        bar.Add(now - counted);
        counted = now;
        if (draw)
            bar.Draw();
        return CliSignals::Received() == 0;
    };
}

bool CliRun::ReadInterpolation(const CliOptions& options, Interpolation& interpolation)
{
    wxString name = "bilinear";
    if (!options.Choice("interpolation", {"bilinear", "nearest", "cubic"}, name))
        return false;
    interpolation = name == "nearest" ? Interpolation::Nearest
                    : name == "cubic" ? Interpolation::Cubic
                                      : Interpolation::Bilinear;
    return true;
}

// Turns the command line into a PointsJob, runs it and maps the outcome to an exit status.
// Mistakes in the options return Usage before job.Check is reached, and nothing is run until that
// check has passed.
ExitStatus CliRun::AddHeights(const CliOptions& options, PointsJob::Kind kind, const char* operation)
{
    PointsJob job;
    job.kind = kind;
    // A GPX file is named: a track on the standard input would be unusual
    // enough to be a mistake.
    if (kind == PointsJob::Kind::Gpx && options.ParamCount() < 2)
        return options.UsageError("INPUT.gpx is needed, or - for the standard input; run 'kestrome-cli gpx --help'");
    job.folder = options.Param(0);
    job.input = options.ParamCount() > 1 ? options.Param(1) : wxString("-");
    job.output = options.ParamCount() > 2 ? options.Param(2) : wxString("-");
    // Takes is asked first because these options belong to some of the commands only, and the
    // parser must not be asked about a switch that the command did not declare.
    job.lonLat = options.Takes("lon-lat") && options.Has("lon-lat");
    job.overwrite = options.Takes("overwrite") && options.Has("overwrite");
    // Value writes straight into the job, and the two Trim calls then cut that same string at its
    // right and left ends, so " lat " is kept as "lat". A name of blanks only ends up empty and is
    // refused; an option not given leaves the job's column as it was.
    for (const auto& [name, column] : {std::pair<const char*, wxString*>{"lat-column", &job.latColumn},
                                       std::pair<const char*, wxString*>{"lon-column", &job.lonColumn}})
        if (options.Takes(name) && options.Value(name, *column) && column->Trim().Trim(false).empty())
            return options.UsageError(wxString::Format("--%s needs a column's name, or its number from 1", name));
    if (!ReadInterpolation(options, job.interpolation))
        return ExitStatus::Usage;
    // The budget is held in bytes but given in units of 2^20 bytes, hence the shifts by 20:
    // --tile-memory=256 becomes 268435456. The value is widened to size_t before it is shifted
    // back.
    long megabytes = static_cast<long>(job.memoryBudget >> 20);
    if (!options.WholeNumber("tile-memory", 1, 1000000, megabytes, "megabytes, a whole number"))
        return ExitStatus::Usage;
    job.memoryBudget = static_cast<std::size_t>(megabytes) << 20;
    job.sync = !options.Has("no-fsync");
    job.pipedInput = true;   // points <(command) reads the command's output
    // A file left out has already become "-", so an empty name here was typed as one.
    if (job.input.empty() || job.output.empty())
        return options.UsageError("INPUT and OUTPUT need a name, or - for the standard input and output");
    job.outputMode = job.output == "-" ? OutputTarget::Mode::StandardOutput : OutputTarget::Mode::Replacing;
    if (!job.Check(operation))
        return ExitStatus::Failed;

    PointsReport report;
    // The leading :: calls the global function that does the work, not this one of the same name.
    // Its callback draws nothing and serves only to stop the run once a signal has come.
    const PointsOutcome outcome =
        ::AddHeights(job, report, operation, [](const Progress&) { return CliSignals::Received() == 0; });
    if (outcome == PointsOutcome::Cancelled)
        return ExitStatus::Signalled;
    if (outcome == PointsOutcome::Failed)
        return ExitStatus::Failed;
    for (const wxString& line : report.Lines(job.kind))
        Stderr::Line(std::string(line.utf8_str()));
    // The run can finish and still count as failed, when the report is not complete; the summary
    // has been printed by then.
    return report.Complete() ? ExitStatus::Ok : ExitStatus::Failed;
}
