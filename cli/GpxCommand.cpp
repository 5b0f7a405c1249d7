// kestrome-cli gpx: heights set on the points of a GPX file.
#include "CliOptions.h"
#include "CliRun.h"
#include "points/PointsJob.h"

namespace
{
const char* const kOperation = "kestrome-cli gpx";

const wxCmdLineEntryDesc kOptions[] = {
    {wxCMD_LINE_SWITCH, nullptr, "overwrite", "every point's height", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_PARAM, nullptr, nullptr, "FOLDER", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_PARAM, nullptr, nullptr, "INPUT", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_PARAM, nullptr, nullptr, "OUTPUT", wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
};

ExitStatus Run(CliOptions& options)
{
    PointsJob job;
    job.kind = PointsJob::Kind::Gpx;
    job.folder = options.Param(0);
    job.input = options.Param(1);
    job.output = options.ParamCount() > 2 ? options.Param(2) : wxString("-");
    job.overwrite = options.Has("overwrite");
    return CliRun::AddHeights(options, job, kOperation);
}
}

extern const CliCommand kGpxCommand;
const CliCommand kGpxCommand = {
    "gpx",
    "set the terrain's height on the points of a GPX file",
    "FOLDER INPUT.gpx [OUTPUT.gpx] [--overwrite] [--interpolation=bilinear|nearest]",
    "Writes INPUT.gpx to OUTPUT.gpx (- or nothing: the standard output) with <ele> set\n"
    "on every waypoint, route point and track point that has none, or on every one\n"
    "with --overwrite: the height in metres from the tiles in FOLDER, as the grid\n"
    "exports look it up. Nothing else changes: the file is rewritten in place, its\n"
    "namespaces, extensions, comments and layout kept. A point with no height (a void,\n"
    "a missing tile) keeps what it had. The counts, the missing tiles, and the tracks'\n"
    "climb and descent before and after are reported. Exit status 0: every point that\n"
    "needed a height has one; 1: some have none, or the run failed.\n"
    "\n"
    "      --overwrite        replace every point's <ele>, not only the missing ones\n"
    "      --interpolation=nearest   the nearest sample instead of the bilinear height\n"
    "      --tile-memory=MB   megabytes of tiles kept in memory (128 by default)\n"
    "      --no-fsync         do not wait for the disk before putting the file in place\n"
    "  -h, --help             show this help and exit\n",
    kHeightsGroup,
    kOptions,
    &Run,
};
