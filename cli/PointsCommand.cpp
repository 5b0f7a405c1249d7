// kestrome-cli points: heights added to a CSV table of points.
#include "CliOptions.h"
#include "CliRun.h"
#include "points/PointsJob.h"

namespace
{
// Adds terrain heights to a CSV table of points. The file holds the command's name, options and
// help, and leaves the work to CliRun::AddHeights, telling it that the input is a table. The
// status that call returns is the command's own.
const char* const kOperation = "kestrome-cli points";

// FOLDER, INPUT, OUTPUT and --interpolation appear in the usage line but not in this table, which
// lists just the options particular to CSV tables. The two column options are read as text because
// they take a header's name as well as a number counted from 1.
const wxCmdLineEntryDesc kOptions[] = {
    {wxCMD_LINE_SWITCH, nullptr, "lon-lat", "longitude first", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_OPTION, nullptr, "lat-column", "the latitude's column", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "lon-column", "the longitude's column", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, nullptr, "overwrite", "replace the table's own heights", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
};

ExitStatus Run(CliOptions& options)
{
    return CliRun::AddHeights(options, PointsJob::Kind::Csv, kOperation);
}
}

// A const object at namespace scope is private to its file by default in C++. This declaration
// gives the command external linkage; without it another file that names it would not link.
extern const CliCommand kPointsCommand;
const CliCommand kPointsCommand = {
    "points",
    "add the terrain's height to every point of a CSV table",
    "FOLDER [INPUT [OUTPUT]] [--lon-lat] [--interpolation=bilinear|nearest|cubic]",
    "Reads a CSV table of points from INPUT (a file or a pipe) and writes it to OUTPUT\n"
    "(- or nothing: the standard input and output) with a last column, elevation: the\n"
    "height in metres at each point from the tiles in FOLDER, as the grid exports look\n"
    "it up. The separator (comma, semicolon or tab) comes from the first line; quoted\n"
    "cells follow RFC 4180. A first line of words is a header, whose lat, latitude or y\n"
    "column and lon, lng, long, longitude or x column hold the coordinates (units\n"
    "after a name are left aside: Latitude (deg), lat_deg); without one, the first\n"
    "two columns are latitude and longitude. Numbers use a point, whatever the locale;\n"
    "in a table of semicolons or tabs a decimal comma is read too (44,2706).\n"
    "Every line is written back as it was; a point with no height (a void, a missing\n"
    "tile, coordinates that cannot be read) gets an empty cell. A table with its own\n"
    "elevation (or ele, altitude) column gets the heights there: its empty cells are\n"
    "filled, and the others kept unless --overwrite. The missing tiles and the lines\n"
    "that cannot be read are reported. Exit status 0: every point has a height; 1:\n"
    "some have none, or the run failed; 2: the command line was wrong.\n"
    "\n"
    "      --lon-lat          without a header, longitude comes first\n"
    "      --lat-column=C, --lon-column=C   the coordinates' columns: a header's name,\n"
    "                         or a number counted from 1\n"
    "      --overwrite        replace the heights of the table's own elevation column\n"
    "{heights}",
    kHeightsGroup,
    kOptions,
    &Run,
};
