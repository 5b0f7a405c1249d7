// kestrome-cli relief: hillshade, slope or aspect over a folder's tiles, or one tile.
#include <wx/filename.h>

#include "CliOptions.h"
#include "CliProgress.h"
#include "CliRun.h"
#include "CliSignals.h"
#include "Stderr.h"
#include "TerrainCliArea.h"
#include "export/ExportJob.h"
#include "files/FormatNumber.h"
#include "terrain/ReliefProduct.h"
#include "tiles/HGTList.h"
#include "tiles/wxHGTFile.h"

namespace
{
// Makes a hillshade, slope or aspect raster from a folder of tiles or from one tile. The command
// line is settled first: ReadSettings takes the product and its light, then the output's extension
// picks the format, then the area is read into an ExportJob. Space and output are checked before
// any heights are worked out, and RunRelief then does the work and reports to the progress bar.
// What was made is told on the standard error.
const char* const kOperation = "kestrome-cli relief";

const wxCmdLineEntryDesc kOptions[] = {
    {wxCMD_LINE_OPTION, nullptr, "product", "hillshade, slope or aspect", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "azimuth", "degrees clockwise from north", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "altitude", "degrees above the horizon", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "z-factor", "heights multiplied by", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, nullptr, "multidirectional", "light from four sides", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, nullptr, "percent", "slope as a percentage", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, "q", "quiet", "no progress bar", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, nullptr, "no-fsync", "do not wait for the disk", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_PARAM, nullptr, nullptr, "FOLDER|TILE", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_PARAM, nullptr, nullptr, "OUTPUT", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
};

// A number option within [lo, hi].
bool ReadWithin(const CliOptions& options, const char* name, double lo, double hi, double& value, const char* what)
{
    // An option left out keeps the value the caller passed in, so the range test below is applied
    // to the defaults too.
    if (!options.Number(name, value))
        return false;
    // The negated form also refuses NaN, for which both comparisons are false.
    if (!(value >= lo && value <= hi))
    {
        options.UsageError(wxString::Format("--%s must be from %s to %s %s", name, ShortestText(lo), ShortestText(hi), what));
        return false;
    }
    return true;
}

bool ReadSettings(const CliOptions& options, ReliefSettings& settings)
{
    wxString product;
    if (!options.Has("product"))
    {
        options.UsageError("--product is needed: hillshade, slope or aspect");
        return false;
    }
    // Past this point the word is one of the three listed, which is why the last branch of the
    // choice below can stand for aspect without a test.
    if (!options.Choice("product", {"hillshade", "slope", "aspect"}, product))
        return false;
    settings.product = product == "hillshade" ? ReliefProduct::Hillshade
                       : product == "slope"   ? ReliefProduct::Slope
                                              : ReliefProduct::Aspect;
    const bool hillshade = settings.product == ReliefProduct::Hillshade;
    // Options for the light are refused with a slope or an aspect, which have none:
    // --product=slope --azimuth=90 is an error. --z-factor is not in the list, as it scales the
    // heights for each product.
    for (const char* name : {"azimuth", "altitude", "multidirectional"})
        if (!hillshade && options.Has(name))
        {
            options.UsageError(wxString::Format("--%s is for --product=hillshade", name));
            return false;
        }
    if (settings.product != ReliefProduct::Slope && options.Has("percent"))
    {
        options.UsageError("--percent is for --product=slope");
        return false;
    }
    // --altitude may still be given with --multidirectional; just the single direction conflicts
    // with the four.
    if (options.Has("multidirectional") && options.Has("azimuth"))
    {
        options.UsageError("--multidirectional lights from four azimuths: --azimuth is not taken with it");
        return false;
    }
    settings.multidirectional = options.Has("multidirectional");
    settings.percent = options.Has("percent");
    // The chain stops at the first option that fails, so one problem is reported at a time. The
    // least z-factor, 1e-6, keeps out zero and negative multipliers.
    return ReadWithin(options, "azimuth", 0, 360, settings.azimuth, "degrees") &&
           ReadWithin(options, "altitude", 0, 90, settings.altitude, "degrees") &&
           ReadWithin(options, "z-factor", 1e-6, 1e6, settings.zFactor, "(a multiplier)");
}

const char* ReliefName(ReliefProduct product)
{
    // Aspect leaves the switch for the shared return at the end, so the function returns a name on
    // every path. With no default label, a compiler can warn when a product is added to the enum
    // but not here; until it gets a case, such a product would be called aspect.
    switch (product)
    {
    case ReliefProduct::Hillshade:
        return "hillshade";
    case ReliefProduct::Slope:
        return "slope";
    case ReliefProduct::Aspect:
        break;
    }
    return "aspect";
}
}

// Defined outside the unnamed namespace, unlike the helpers above, so it has external linkage.
ExitStatus RunReliefCommand(CliOptions& options)
{
    ReliefSettings settings;
    if (!ReadSettings(options, settings))
        return ExitStatus::Usage;
    const wxString input = options.Param(0), output = options.Param(1);
    ExportJob job;
    job.operation = kOperation;
    // The settings must be read before this, because the extensions allowed depend on the product:
    // a .png is taken for a hillshade or a slope but not for an aspect.
    if (!ReliefFormatFor(output, settings.product, job.format))
        return options.UsageError(wxString::Format("OUTPUT of --product=%s must end in %s", ReliefName(settings.product),
                                                   ReliefFormatNames(settings.product)));
    // Grey levels cover a fixed range from 0 to 90 degrees: 45 degrees becomes 1 + 45 x 254 / 90 =
    // 128. A percentage has no such upper end, as it grows without limit towards the vertical.
    if (settings.percent && job.format == ExportFormat::PngHeightmap)
        return options.UsageError("a slope's .png holds degrees as grey levels: --percent is for .tif and .asc");
    bool oneTile = false;
    // Tells through oneTile whether the input is a single tile, which decides below what the
    // output is checked against and whether a tile is loaded. A status other than Ok is passed on
    // as it is.
    const ExitStatus area = ReadTerrainArea(options, job, oneTile);
    if (area != ExitStatus::Ok)
        return area;
    job.output = output;
    job.outputMode = OutputTarget::Mode::Replacing;
    job.sync = !options.Has("no-fsync");
    // A single tile is handed over as an input, so the output is checked against it. This comes
    // before the tile is loaded, so a bad output costs no reading.
    if (!job.CheckSpace() || !job.CheckOutput(oneTile ? std::vector<wxString>{input} : std::vector<wxString>{}))
        return ExitStatus::Failed;

    // A .hgt tile alone is read whole, at once: its samples are the grid's.
    wxHGTFile whole;
    job.tile = input;
    // The order of the tests matters: LoadTile is called just for a single tile that is not a
    // lattice tile. In the other cases whole stays unloaded.
    if (oneTile && !job.LatticeTileGiven() && !job.LoadTile(whole))
        return ExitStatus::Failed;
    HGTList tiles;
    // The rows are made a double before the multiplication: 50000 x 50000 is 2500000000, more than
    // a 32-bit int can hold.
    CliProgress progress(CliRun::ShowsProgress(options), static_cast<double>(job.grid.rows) * job.grid.columns);
    bool missing = false;
    // The loaded tile is passed just when there is one; null otherwise. missing is set by the call
    // and read after the bar is gone.
    const bool done = RunRelief(job, settings, tiles, CliRun::BarProgress(progress, progress.Total(), true), &missing,
                                whole.IsLoaded() ? &whole : nullptr);
    // The bar is removed before any message, on success or failure, so that the lines below do not
    // run into it.
    progress.Clear();
    // Signals are considered just when the work did not finish: one that arrives after a complete
    // run does not turn it into a cancelled one.
    if (!done)
        return CliSignals::Received() ? ExitStatus::Signalled : ExitStatus::Failed;
    const std::string name(wxFileName(output).GetFullName().utf8_str());
    Stderr::Line(name + ": " + ReliefName(settings.product) + " on a lattice of " + std::to_string(job.grid.columns) +
                 " x " + std::to_string(job.grid.rows) + " samples");
    // A gap in the tiles is reported but leaves the status at Ok, unlike the profile command,
    // where points without heights end with Failed.
    if (missing)
        Stderr::Line(name + ": part of the area lies in no tile of the folder: it has no data there");
    return ExitStatus::Ok;
}

// Gives the constant external linkage, which a const at namespace scope lacks by default, so that
// other files can refer to it.
extern const CliCommand kReliefCommand;
const CliCommand kReliefCommand = {
    "relief",
    "make a hillshade, slope or aspect raster of a folder of tiles, or one tile: GeoTIFF, PNG, ASCII grid",
    "FOLDER OUTPUT --product=P --top=T --left=L --bottom=B --right=R\t[--resolution=S|native]\n"
    "TILE OUTPUT --product=hillshade|slope|aspect\t[--azimuth=A] [--altitude=H] [--z-factor=Z]\t"
    "[--multidirectional] [--percent]",
    "Makes a raster of the ground's slope at every sample of the tiles in FOLDER\n"
    "within the box, or of one whole TILE, on the finest tile's own lattice unless\n"
    "--resolution gives another step. The slope at a sample is Horn's, from the 3 x 3\n"
    "samples around it, the cells' sizes in metres on the WGS 84 ellipsoid at each\n"
    "row's latitude (so it is right at any latitude); a sample on a tile's edge uses\n"
    "the next tile's, one on the area's edge or next to a void the samples there\n"
    "are, and a void sample is no data.\n"
    "\n"
    "  hillshade  grey levels 1 (shadow) to 255 (facing the light), 0 no data:\n"
    "             .tif (a Cloud Optimized GeoTIFF of bytes) or .png (8-bit grey\n"
    "             with .pgw and .prj)\n"
    "  slope      degrees from flat, or a percentage with --percent: .tif (32-bit\n"
    "             floats, -9999 no data), .asc (-9999 no data) or .png (1 + degrees\n"
    "             x 254 / 90 as grey levels, 0 no data)\n"
    "  aspect     the direction downhill in degrees clockwise from north, flat\n"
    "             ground -9999: .tif or .asc\n"
    "\n"
    "      --product=P        hillshade, slope or aspect (needed)\n"
    "      --azimuth=A        the light's direction, degrees from north (315)\n"
    "      --altitude=H       the light's height above the horizon, degrees (45)\n"
    "      --multidirectional light from 225, 270, 315 and 360 degrees at once,\n"
    "                         each as much as the slope runs along it\n"
    "      --z-factor=Z       heights multiplied by Z first (1)\n"
    "      --percent          a slope as a percentage (100 for 45 degrees)\n"
    "      --top=T, --left=L, --bottom=B, --right=R   the box (FOLDER only)\n"
    "      --resolution=S     the step between samples instead of the tiles' own\n"
    "  -q, --quiet            no progress bar\n"
    "      --no-fsync         do not wait for the disk before putting the file in place\n"
    "  -h, --help             show this help and exit\n",
    kGridGroup,
    kOptions,
    &RunReliefCommand,
};
