#ifndef KV_CLI_RUN_H
#define KV_CLI_RUN_H

#include <wx/string.h>

#include "CliCommand.h"

#include "export/ExportJob.h"

#include "points/PointsJob.h"

class CliOptions;
class CliProgress;

/// What the commands that write share.
namespace CliRun
{
/// The generator text of every file written: "Kestrome v1.4".
wxString VersionText();
/// Sets the job's output: "-" is the standard output; any other name is
/// replaced only once complete (waiting for the disk unless --no-fsync), in
/// the format its extension asks for.
void SetOutput(ExportJob& job, const wxString& output, const CliOptions& options);
/// Makes --output-dir, with its parents, as mkdir -p does: false, with the
/// system's reason, only when that fails.
bool MakeOutputFolder(const wxString& folder);
/// A progress bar is drawn: on a terminal, unless --quiet.
bool ShowsProgress(const CliOptions& options);
/// --heightmap and --fill-voids into a job whose format is set: a
/// heightmap's voids are always filled, any other format's only when
/// asked. False, reported as a usage error, when they do not fit.
bool ReadHeightOptions(const CliOptions& options, ExportJob& job);
/// A job of `kind` from the heights group (FOLDER, INPUT and OUTPUT, each
/// file "-" when not given; --interpolation, --tile-memory, --no-fsync) and
/// the command's own --lon-lat or --overwrite, then the checks, the run, and its summary on standard error: 0
/// when every point that needed a height got one, 1 when some did not or
/// the run failed.
ExitStatus AddHeights(const CliOptions& options, PointsJob::Kind kind, const char* operation);
/// --interpolation=bilinear|nearest|cubic (bilinear when not given);
/// false, reported as a usage error, for anything else.
bool ReadInterpolation(const CliOptions& options, Interpolation& interpolation);
/// After a heightmap has been written: how its values stand for metres and
/// what game engines need to import it, on standard error.
void ReportHeightmap(const ExportLayout& written, const ExportJob& job);
/// An export's progress on `bar`: `points` counted as its rows are done,
/// the bar redrawn when `draw` (else by whoever owns it); false, stopping
/// the export, once a signal has come.
ProgressCallback BarProgress(CliProgress& bar, double points, bool draw);
}

#endif
