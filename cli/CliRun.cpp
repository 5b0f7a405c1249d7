// What the commands that write share.
#include "CliRun.h"

#include <filesystem>
#include <system_error>

#include <unistd.h>

#include <wx/filename.h>

#include "CliOptions.h"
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

void CliRun::SetOutput(ExportJob& job, const wxString& output)
{
    job.output = output;
    job.outputMode = output == "-" ? OutputTarget::Mode::StandardOutput : OutputTarget::Mode::Replacing;
    job.format = ExportFormatForPath(output);
}

bool CliRun::CheckOutputFolder(const ExportJob& job)
{
    if (job.outputMode == OutputTarget::Mode::StandardOutput)
        return true;
    wxFileName file(job.output);
    file.MakeAbsolute();   // a bare name is in the working folder
    if (!file.IsOk() || file.DirExists())
        return true;   // the rest is the output checks' business
    KV_LOG_ERROR("CliRun::CheckOutputFolder")("Error - folder does not exist:\n%s\n", file.GetPath(wxPATH_GET_VOLUME));
    return false;
}

bool CliRun::MakeOutputFolder(const wxString& folder)
{
    std::error_code error;
    const std::filesystem::path path(kvPlatform::FileSystemPath(folder));
    if (std::filesystem::is_directory(path, error))
        return true;
    std::filesystem::create_directories(path, error);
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
    const ExportFormatInfo& format = FormatInfo(job.format);
    wxString mapping;
    if (options.Value("heightmap", mapping))
    {
        if (!format.heightmap)
        {
            options.UsageError("--heightmap goes with a heightmap: a .png or .r16 output");
            return false;
        }
        if (mapping != "stretch" && mapping != "offset")
        {
            options.UsageError("--heightmap must be stretch or offset, not '" + mapping + "'");
            return false;
        }
        job.heightmap = mapping == "offset" ? HeightmapMapping::Offset : HeightmapMapping::Stretch;
    }
    job.fillVoids = format.heightmap ? VoidFill::kDefaultDistance : 0;
    wxString distance;
    long samples = 0;
    if (options.Value("fill-voids", distance))
    {
        if (!distance.ToLong(&samples) || samples < 1 || samples > 10000)
        {
            options.UsageError("--fill-voids takes a distance in samples from 1 to 10000, not '" + distance + "'");
            return false;
        }
        job.fillVoids = static_cast<int>(samples);
    }
    return true;
}

void CliRun::ReportHeightmap(const ExportRun& run, const ExportJob& job)
{
    if (!FormatInfo(job.format).heightmap)
        return;
    const std::string name(wxFileName(job.output).GetFullName().utf8_str());
    for (const std::string& line : Georeference::EngineNotes(run.Layout()))
        Stderr::Line(name + ": " + line);
}

ExitStatus CliRun::AddHeights(const CliOptions& options, PointsJob& job, const char* operation)
{
    wxString interpolation = "bilinear", memory;
    options.Value("interpolation", interpolation);
    if (interpolation != "bilinear" && interpolation != "nearest")
        return options.UsageError("--interpolation must be bilinear or nearest, not '" + interpolation + "'");
    job.nearest = interpolation == "nearest";
    long megabytes = 0;
    if (options.Value("tile-memory", memory))
    {
        if (!memory.ToLong(&megabytes) || megabytes < 1 || megabytes > 1000000)
            return options.UsageError("--tile-memory takes megabytes, a whole number of at least 1, not '" + memory +
                                      "'");
        job.memoryBudget = static_cast<std::size_t>(megabytes) << 20;
    }
    job.sync = !options.Has("no-fsync");
    job.pipedInput = true;   // points <(command) reads the command's output
    if (job.input.empty() || job.output.empty())
        return options.UsageError("INPUT and OUTPUT need a name, or - for the standard input and output");
    job.outputMode = job.output == "-" ? OutputTarget::Mode::StandardOutput : OutputTarget::Mode::Replacing;
    ExportJob output;
    output.output = job.output;
    output.outputMode = job.outputMode;
    if (!CheckOutputFolder(output) || !job.Check(operation))
        return ExitStatus::Failed;

    PointsReport report;
    const PointsOutcome outcome =
        ::AddHeights(job, report, operation, [](int) { return CliSignals::Received() == 0; });
    if (outcome == PointsOutcome::Cancelled)
        return ExitStatus::Signalled;
    if (outcome == PointsOutcome::Failed)
        return ExitStatus::Failed;
    for (const wxString& line : report.Lines(job.kind))
        Stderr::Line(std::string(line.utf8_str()));
    return report.Complete() ? ExitStatus::Ok : ExitStatus::Failed;
}
