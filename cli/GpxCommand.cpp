// kestrome-cli gpx: heights set on the points of a GPX file.
#include "CliOptions.h"
#include "CliRun.h"
#include "points/PointsJob.h"

namespace
{
// Handed to AddHeights as the run's operation name.
const char* const kOperation = "kestrome-cli gpx";

// The wxCMD_LINE_NONE row ends the table: wxWidgets reads rows until it meets one, so new options
// go above it. The null short name leaves --overwrite with its long form only.
const wxCmdLineEntryDesc kOptions[] = {
    {wxCMD_LINE_SWITCH, nullptr, "overwrite", "every point's height", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
};

// Parses nothing itself: the Gpx kind selects the points job, and the status AddHeights returns
// becomes the command's own, unchanged.
ExitStatus Run(CliOptions& options)
{
    return CliRun::AddHeights(options, PointsJob::Kind::Gpx, kOperation);
}
}

// A const at namespace scope is private to its source file in C++; this declaration ahead of the
// definition gives kGpxCommand external linkage, so other files can link to it.
extern const CliCommand kGpxCommand;
const CliCommand kGpxCommand = {
    "gpx",
    "set the terrain's height on the points of a GPX file",
    "FOLDER INPUT.gpx [OUTPUT.gpx] [--overwrite] [--interpolation=bilinear|nearest|cubic]",
    "Writes INPUT.gpx to OUTPUT.gpx (- or nothing: the standard output) with <ele> set\n"
    "on every waypoint, route point and track point that has none, or on every one\n"
    "with --overwrite: the height in metres from the tiles in FOLDER, as the grid\n"
    "exports look it up. Nothing else changes: OUTPUT is INPUT's own text with only the\n"
    "heights added or set (INPUT itself is left as it is), its namespaces, extensions,\n"
    "comments and layout kept. A point with no height (a void, a missing tile) keeps\n"
    "what it had. The counts, the missing tiles, and the tracks' climb and descent\n"
    "before and after are reported. Exit status 0: every point that needed a height\n"
    "has one; 1: some have none, or the run failed; 2: the command line was wrong.\n"
    "\n"
    "      --overwrite        replace every point's <ele>, not only the missing ones\n"
    "{heights}",
    kHeightsGroup,
    kOptions,
    &Run,
};
