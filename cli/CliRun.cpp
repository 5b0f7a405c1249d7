// What the commands that write share.
#include "CliRun.h"

#include <unistd.h>

#include "CliOptions.h"
#include "KestromeVersion.h"
#include "export/ExportJob.h"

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

bool CliRun::ShowsProgress(const CliOptions& options)
{
    return !options.Has("quiet") && ::isatty(STDERR_FILENO) == 1;
}
