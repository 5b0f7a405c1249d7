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
#include "export/Georeference.h"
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
    const wxFileName file(job.output);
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
