#ifndef KV_CLI_RUN_H
#define KV_CLI_RUN_H

#include <wx/string.h>

struct ExportJob;
class CliOptions;

/// What the commands that write share.
namespace CliRun
{
/// The generator text of every file written: "Kestrome v1.4".
wxString VersionText();
/// Sets the job's output: "-" is the standard output; any other name is
/// replaced only once complete, in the format its extension asks for.
void SetOutput(ExportJob& job, const wxString& output);
/// A progress bar is drawn: on a terminal, unless --quiet.
bool ShowsProgress(const CliOptions& options);
}

#endif
