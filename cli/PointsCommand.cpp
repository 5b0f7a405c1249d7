// kestrome-cli points: heights added to a CSV table of points.
#include "CliOptions.h"
#include "CliRun.h"
#include "points/PointsJob.h"

namespace
{
const char* const kOperation = "kestrome-cli points";

const wxCmdLineEntryDesc kOptions[] = {
    {wxCMD_LINE_SWITCH, nullptr, "lon-lat", "longitude first", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
};

ExitStatus Run(CliOptions& options)
{
    return CliRun::AddHeights(options, PointsJob::Kind::Csv, kOperation);
}
}

extern const CliCommand kPointsCommand;
const CliCommand kPointsCommand = {
    "points",
    "add the terrain's height to every point of a CSV table",
    "FOLDER [INPUT [OUTPUT]] [--lon-lat] [--interpolation=bilinear|nearest]",
    "Reads a CSV table of points from INPUT (a file or a pipe) and writes it to OUTPUT\n"
    "(- or nothing: the standard input and output) with a last column, elevation: the\n"
    "height in metres at each point from the tiles in FOLDER, as the grid exports look\n"
    "it up. The separator (comma, semicolon or tab) comes from the first line; quoted\n"
    "cells follow RFC 4180. A first line of words is a header, whose lat, latitude or y\n"
    "column and lon, lng, long, longitude or x column hold the coordinates; without\n"
    "one, the first two columns are latitude and longitude. Numbers use a point,\n"
    "whatever the locale.\n"
    "Every line is written back as it was; a point with no height (a void, a missing\n"
    "tile, coordinates that cannot be read) gets an empty cell. The missing tiles and\n"
    "the lines that cannot be read are reported. Exit status 0: every point has a\n"
    "height; 1: some have none, or the run failed; 2: the command line was wrong.\n"
    "\n"
    "      --lon-lat          without a header, longitude comes first\n"
    "{heights}",
    kHeightsGroup,
    kOptions,
    &Run,
};
