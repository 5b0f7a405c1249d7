// kestrome-cli contour: contour lines over a folder's tiles, or one tile.
#include <wx/filename.h>

#include "CliOptions.h"
#include "CliProgress.h"
#include "CliRun.h"
#include "CliSignals.h"
#include "Stderr.h"
#include "TerrainCliArea.h"
#include "export/ExportJob.h"
#include "files/FormatNumber.h"
#include "terrain/ContourJob.h"
#include "tiles/HGTList.h"

namespace
{
const char* const kOperation = "kestrome-cli contour";

// Numbers are declared as strings so that CliOptions reads and reports them itself. The two
// parameters have no optional flag, so the parser insists on both and RunContour can take Param(0)
// and Param(1) without counting. The last entry ends the table and must stay last.
const wxCmdLineEntryDesc kOptions[] = {
    {wxCMD_LINE_OPTION, nullptr, "interval", "metres between levels", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "base", "a level", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "index", "every Nth level an index line", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "simplify", "metres of Douglas-Peucker", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, "q", "quiet", "no progress bar", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, nullptr, "no-fsync", "do not wait for the disk", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_PARAM, nullptr, nullptr, "FOLDER|TILE", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_PARAM, nullptr, nullptr, "OUTPUT", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
};

bool ReadSimplify(const CliOptions& options, double& metres)
{
    if (!options.Number("simplify", metres))
        return false;
    // Written as a negated comparison so that a NaN, for which every comparison is false, is
    // refused along with negative numbers.
    if (!(metres >= 0) || metres > 100000)
    {
        options.UsageError("--simplify must be from 0 to 100000 metres");
        return false;
    }
    return true;
}

// Fills `levels` from --interval, --base and --index. With --interval=10 and nothing else about
// the index, every 5th level is an index line, so they lie 50 m apart. False means that the
// mistake has been reported and the caller has only to return Usage.
bool ReadLevels(const CliOptions& options, ContourLevels& levels)
{
    if (!options.Has("interval"))
    {
        options.UsageError("--interval is needed: the metres between two levels (--interval=10)");
        return false;
    }
    if (!options.Number("interval", levels.interval) || !options.Number("base", levels.base))
        return false;
    // The negated test refuses zero, negative numbers and NaN alike, so the levels are always a
    // positive distance apart.
    if (!(levels.interval > 0) || levels.interval > 10000)
    {
        options.UsageError("--interval must be more than 0 metres and at most 10000");
        return false;
    }
    // The default lives here and is repeated in the help text below, so the two must change
    // together. Zero is let through because it means no index lines.
    long index = 5;
    if (!options.WholeNumber("index", 0, 1000, index, "every how many levels an index line is (0: none)"))
        return false;
    levels.index = static_cast<int>(index);
    return true;
}
}

// Goes from the cheap checks to the costly work: the options, the output's name, the area, the
// output files, and only then the tracing. An early return therefore comes before any line is
// traced.
ExitStatus RunContour(CliOptions& options)
{
    ContourJob contour;
    contour.operation = kOperation;
    if (!ReadLevels(options, contour.levels) || !ReadSimplify(options, contour.simplify))
        return ExitStatus::Usage;
    const wxString input = options.Param(0), output = options.Param(1);
    // The format comes from the output's name alone, and the call both tests the name and sets
    // contour.format, which the Shapefile check further down relies on.
    if (!ContourFormatFor(output, contour.format))
        return options.UsageError("OUTPUT must end in .geojson (GeoJSON), .shp (a Shapefile), .gpkg (a "
                                  "GeoPackage), .osm.pbf or .osm (OpenStreetMap), or be - for GeoJSON on the "
                                  "standard output");
    // This job is never run: it only carries the folder and the grid that ReadTerrainArea works
    // out, which are copied from it below.
    ExportJob job;
    job.operation = kOperation;
    bool oneTile = false;
    const ExitStatus area = ReadTerrainArea(options, job, oneTile);
    // The status is passed on as it is, because reading the area can end in more than one way and
    // the caller's exit status should tell which.
    if (area != ExitStatus::Ok)
        return area;
    contour.grid = job.grid;
    contour.output = output;
    contour.outputMode = output == "-" ? OutputTarget::Mode::StandardOutput : OutputTarget::Mode::Replacing;
    contour.sync = !options.Has("no-fsync");
    // When one tile is the input, its path goes along as a file that the output must not be. For a
    // folder the list is empty.
    if (!OutputTarget::Check(output, contour.outputMode, oneTile ? std::vector<wxString>{input} : std::vector<wxString>{}))
        return ExitStatus::Failed;
    if (contour.format == ContourFormat::Shapefile)
    {
        // Its other files must not be a tile read either.
        const wxString base = output.Left(output.length() - 4);
        // `base` is the output without the four characters of ".shp", so for "out/lines.shp" the
        // names tested are "out/lines.shx", "out/lines.dbf" and so on.
        for (const char* ending : {".shx", ".dbf", ".prj", ".cpg"})
            if (!OutputTarget::Check(base + ending, contour.outputMode,
                                     oneTile ? std::vector<wxString>{input} : std::vector<wxString>{}))
                return ExitStatus::Failed;
    }

    HGTList tiles;
    tiles.m_folder = job.folder;
    ContourReport report;
    // The bar counts one point for each sample of the lattice, so 3601 x 3601 makes 12967201. The
    // rows are made a double before the product, which keeps a large grid from overflowing an
    // integer. No bar is drawn when the lines themselves go to standard output.
    CliProgress progress(CliRun::ShowsProgress(options) && contour.outputMode != OutputTarget::Mode::StandardOutput,
                         static_cast<double>(job.grid.rows) * job.grid.columns);
    // The whole of the bar's total is handed over as this run's points, so the bar is full when
    // the run is. With `true` the callback redraws the bar itself, as nothing else here does.
    const bool done = RunContours(contour, tiles, report, CliRun::BarProgress(progress, progress.Total(), true));
    // Taken down before anything else is said, so that the summary does not land on the bar's
    // line.
    progress.Clear();
    // RunContours answers false both for a failure and for a stop asked for, so the signal has to
    // be looked at to tell them apart.
    if (!done)
        return CliSignals::Received() ? ExitStatus::Signalled : ExitStatus::Failed;
    const std::string name(wxFileName(output).GetFullName().utf8_str());
    Stderr::Line(name + ": " + std::to_string(report.lines) + " lines (" + std::to_string(report.rings) +
                 " closed), every " + ShortestText(contour.levels.interval) + " m, on a lattice of " +
                 std::to_string(job.grid.columns) + " x " + std::to_string(job.grid.rows) + " samples");
    // Only a remark: an area partly outside the tiles still exits with Ok.
    if (report.missingTiles)
        Stderr::Line(name + ": part of the area lies in no tile of the folder: no line is drawn there");
    return ExitStatus::Ok;
}

// A const object at namespace scope is private to its source file by default; this declaration
// gives it external linkage, so that other files can refer to it.
extern const CliCommand kContourCommand;
// The usage and help texts repeat defaults and accepted endings that the code above decides, so a
// change there must be made here too. The box options are absent from kOptions and come with
// kGridGroup.
const CliCommand kContourCommand = {
    "contour",
    "trace contour lines over a folder of tiles, or one tile: GeoJSON, Shapefile, GeoPackage, OSM",
    "FOLDER OUTPUT --interval=M --top=T --left=L --bottom=B --right=R\t[--resolution=S|native]\n"
    "TILE OUTPUT --interval=M\t[--base=B] [--index=N] [--simplify=METRES]",
    "Traces contour lines at every BASE + k x M metres over the tiles in FOLDER within\n"
    "the box, or over one whole TILE, on the finest tile's own lattice unless\n"
    "--resolution gives another step. A line that crosses from one tile into the\n"
    "next is one line. Each line is a GeoJSON LineString (longitude, latitude; 7\n"
    "decimals), a Shapefile polyline (.shp, .shx, .dbf, .prj, .cpg) or a row of a\n"
    "GeoPackage's table 'contours' (.gpkg, with its spatial index), with its\n"
    "'elevation' in metres and 'index' (true every Nth level); or OpenStreetMap\n"
    "ways (.osm.pbf or .osm XML) tagged contour=elevation, ele=METRES and\n"
    "contour_ext=elevation_major (index lines), elevation_medium (half way\n"
    "between two, for an even N) or elevation_minor, as map-making toolchains for\n"
    "GPS devices read them: negative ids, a node a point, ways of at most 1999\n"
    "nodes.\n"
    "\n"
    "The rules: a sample is above a level when its height is the level or more; a\n"
    "saddle cell (its two diagonals on either side) joins the samples above through\n"
    "its centre when the mean of its four samples is above, else those below; a\n"
    "cell next to a void or a missing tile draws nothing, so a line stops at the\n"
    "edge of the void and nothing is drawn across it.\n"
    "\n"
    "      --interval=M       metres between two levels (needed)\n"
    "      --base=B           a level the others are counted from (0 by default)\n"
    "      --index=N          every Nth level from the base is an index line (5; 0: none)\n"
    "      --simplify=METRES  drop the points of each line that lie within METRES of the\n"
    "                         line kept (Douglas-Peucker); its ends stay, lines stay apart\n"
    "      --top=T, --left=L, --bottom=B, --right=R   the box (FOLDER only)\n"
    "      --resolution=S     the step between samples instead of the tiles' own\n"
    "  -q, --quiet            no progress bar\n"
    "      --no-fsync         do not wait for the disk before putting the file in place\n"
    "  -h, --help             show this help and exit\n",
    kGridGroup,
    kOptions,
    &RunContour,
};
