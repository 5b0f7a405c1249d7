// kestrome-cli profile: the terrain's heights along a track, a route or a
// typed line, as a table or a picture.
#include "CliOptions.h"
#include "CliRun.h"
#include "CliSignals.h"
#include "Stderr.h"
#include "files/kvLog.h"
#include "files/kvwxFileCommon.h"
#include "profile/ProfileChart.h"
#include "profile/ProfileJob.h"
#include "tiles/HGTList.h"
#include "tiles/TileFolder.h"

namespace
{
// Builds the elevation profile of a way, saves it as a table or a picture and sums it up on the
// standard error. Run turns the options into a ProfileJob whose way comes from --line or from
// INPUT. Its checks go from cheap to costly: the command line first, then the folder and the
// output, then the reading of INPUT, and last the heights. Signals are looked for just before and
// just after the heights are worked out, so an interrupted run saves nothing.
const char* const kOperation = "kestrome-cli profile";

const wxCmdLineEntryDesc kOptions[] = {
    {wxCMD_LINE_OPTION, nullptr, "line", "the way's places", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "step", "metres between points", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "samples", "points along the way", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "width", "picture width", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "height", "picture height", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "ways", "a GPX file's ways", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
};

// --ways: which of a GPX file's ways make the profile; false, reported,
// for another word or an input that is no GPX file.
bool ReadWays(CliOptions& options, bool typed, WayInput::Ways& ways)
{
    // Reports the problem and gives false, so that each refusal below is a single return.
    const auto refuse = [&options](const wxString& problem) {
        options.UsageError(problem);
        return false;
    };
    wxString text;
    // Without --ways the caller's value is left as it was: Run passes Auto.
    if (!options.Value("ways", text))
        return true;
    if (text == "tracks")
        ways = WayInput::Ways::Tracks;
    else if (text == "routes")
        ways = WayInput::Ways::Routes;
    else if (text == "all")
        ways = WayInput::Ways::All;
    else
        return refuse("--ways takes tracks, routes or all, not '" + text + "'");
    if (typed)
        return refuse("--ways chooses among a GPX file's tracks and routes, not --line's places");
    // Parameter 1 is INPUT here, because the use of --line, which would make it OUTPUT, has just
    // been refused.
    if (options.ParamCount() > 1 && PointsJob::KindOf(options.Param(1)) != PointsJob::Kind::Gpx)
        return refuse("--ways chooses among a GPX file's tracks and routes: INPUT is no GPX file");
    return true;
}

ExitStatus Run(CliOptions& options)
{
    ProfileJob job;
    job.folder = options.Param(0);
    wxString line;
    const bool typed = options.Value("line", line);
    // With --line, the parameter after FOLDER is the output.
    const std::size_t outputParam = typed ? 1 : 2;
    // One parameter more than OUTPUT's index is the most allowed. For FOLDER a.gpx out.csv the
    // count is 3 and the limit 2 + 1 = 3, so it passes; with --line the limit is 1 + 1 = 2 and the
    // same three are refused.
    if (options.ParamCount() > outputParam + 1)
        return options.UsageError(typed ? "with --line, only FOLDER and OUTPUT follow" : "too many parameters");
    if (!typed && options.ParamCount() < 2)
        return options.UsageError("INPUT (a GPX file or a CSV table, - for the standard input) or --line is needed");
    // An OUTPUT left out means the standard output, but one given as an empty string, as an unset
    // shell variable would leave it, is refused below.
    const wxString output = options.ParamCount() > outputParam ? options.Param(outputParam) : wxString("-");
    if (output.empty())
        return options.UsageError("OUTPUT needs a name, or - for the standard output");

    double step = 0;
    if (!options.Number("step", step))
        return ExitStatus::Usage;
    // Written as a negated comparison so that a NaN would be refused too; step <= 0 is false for
    // NaN and would let it through. Without --step the value stays 0 and is not tested.
    if (options.Has("step") && !(step > 0))
        return options.UsageError("--step must be a positive number of metres");
    job.step = step;
    long samples = 0;
    // Two is the least because the samples include both ends of the way. Without the option the
    // count stays 0, which the user cannot type.
    if (!options.WholeNumber("samples", 2, static_cast<long>(ProfileJob::kMostPoints), samples, "points"))
        return ExitStatus::Usage;
    job.samples = static_cast<std::size_t>(samples);
    if (options.Has("step") && options.Has("samples"))
        return options.UsageError("--step and --samples cannot go together: choose one");
    long width = ProfileChart::kDefaultWidth, height = ProfileChart::kDefaultHeight;
    if (!options.WholeNumber("width", ProfileChart::kMinSize, ProfileChart::kMaxSize, width, "pixels") ||
        !options.WholeNumber("height", ProfileChart::kMinSize, ProfileChart::kMaxSize, height, "pixels"))
        return ExitStatus::Usage;
    const ProfileFormat format = ProfileFormatFor(output);
    // A size has no meaning for a table, so it is refused instead of being dropped without a word.
    if ((options.Has("width") || options.Has("height")) && format == ProfileFormat::Csv)
        return options.UsageError("--width and --height size a picture: an OUTPUT ending in .png or .svg");
    if (!CliRun::ReadInterpolation(options, job.interpolation))
        return ExitStatus::Usage;
    WayInput::Ways ways = WayInput::Ways::Auto;
    if (!ReadWays(options, typed, ways))
        return ExitStatus::Usage;
    // The budget is kept in bytes and the option counts units of 2^20 bytes: 268435456 >> 20 is
    // 256, and the shift back below gives 268435456 again. The default takes the same round trip
    // when the option is absent, so any part of it below one unit is cut off.
    long megabytes = static_cast<long>(job.memoryBudget >> 20);
    if (!options.WholeNumber("tile-memory", 1, 1000000, megabytes, "megabytes, a whole number"))
        return ExitStatus::Usage;
    job.memoryBudget = static_cast<std::size_t>(megabytes) << 20;

    // The places are parsed before the folder is touched, so a typing mistake is reported as one
    // even when the folder is bad as well.
    if (typed)
    {
        wxString problem;
        if (!WayInput::ParseLine(line, job.way, problem))
            return options.UsageError("--line: " + problem);
    }
    if (!HGTList::CheckFolder(kOperation, job.folder))
        return ExitStatus::Failed;
    const OutputTarget::Mode mode = output == "-" ? OutputTarget::Mode::StandardOutput : OutputTarget::Mode::Replacing;
    const wxString input = typed ? wxString() : options.Param(1);
    // As points checks its output: no tile's name, and no input destroyed,
    // the tiles of FOLDER included.
    std::vector<wxString> inputs = TileFolder(job.folder).Files();
    // The standard input has no name to protect in this list; the comparison further down covers
    // it.
    if (!typed && input != "-")
        inputs.push_back(input);
    if (mode != OutputTarget::Mode::StandardOutput && !TileFolder::CheckOutputName(output))
        return ExitStatus::Failed;
    // A dash is replaced by the device path of its stream, so a file redirected to both the input
    // and the output is found as well as one named twice. Just regular files count: a terminal
    // serving as both ends is no conflict.
    if (!typed && kvFileCommon::IsSameRegularFile(input == "-" ? wxString("/dev/stdin") : input,
                                                  output == "-" ? wxString("/dev/stdout") : output))
    {
        KV_LOG_ERROR(kOperation)("Error - the output is the input file itself:\n%s\n",
                                 input == "-" ? wxString("standard input") : input);
        return ExitStatus::Failed;
    }
    // The list holds the folder's tiles and, when it is a named file, INPUT, so that writing the
    // profile cannot replace what it is read from.
    if (!OutputTarget::Check(output, mode, inputs))
        return ExitStatus::Failed;
    if (!typed)
    {
        // Reading waits until the output has passed its checks: a pipe can be read just once, and
        // its data would be lost on a run that could not be saved. An input that is refused ends
        // with Usage, one that could not be read with Failed.
        const WayInput::Outcome read = WayInput::ReadFile(kOperation, input, job.way, ways);
        if (read == WayInput::Outcome::Refused)
            return ExitStatus::Usage;
        if (read == WayInput::Outcome::Failed)
            return ExitStatus::Failed;
    }
    wxString problem;
    // This check needs the finished way, from --line or INPUT, so it cannot be made with the other
    // options above.
    if (!job.Check(problem))
        return options.UsageError(problem);
    if (CliSignals::Received() != 0)
        return ExitStatus::Signalled;

    PointsReport report;
    const Profile profile = job.Run(report);
    // A signal during the run may have left the profile short, so it is dropped before anything is
    // written.
    if (CliSignals::Received() != 0)
        return ExitStatus::Signalled;
    if (!SaveProfile(profile, format, output, mode, static_cast<int>(width), static_cast<int>(height),
                     !options.Has("no-fsync")))
        return ExitStatus::Failed;
    // The summary goes to the standard error, since the standard output may be carrying the table
    // or picture itself. It comes after the save, so a failed write prints no figures.
    for (const wxString& text : profile.SummaryLines())
        Stderr::Line(std::string(text.utf8_str()));
    for (const wxString& text : report.Lines(PointsJob::Kind::Csv))
        Stderr::Line(std::string(text.utf8_str()));
    // The profile is already saved at this point. Failed here tells a script that some points have
    // no height, not that the file is absent.
    return report.Complete() ? ExitStatus::Ok : ExitStatus::Failed;
}
}

extern const CliCommand kProfileCommand;
const CliCommand kProfileCommand = {
    "profile",
    "the terrain's heights along a track, a route or a line, as a table or a picture",
    "FOLDER INPUT [OUTPUT] [--step=METRES | --samples=N]\t[--width=PX --height=PX]\n"
    "FOLDER --line=LAT,LON;LAT,LON[;...] [OUTPUT]",
    "Makes the elevation profile of a way: a GPX file's tracks, segment by segment in\n"
    "order, or its routes when it has no track (--ways chooses; its waypoints are no\n"
    "way); the points of a CSV table, read as 'kestrome-cli points' reads them, in the\n"
    "table's order; or the places of --line. Distances are geodesics on the WGS 84\n"
    "ellipsoid; the way goes straight from each point to the next. Between two\n"
    "segments, tracks or routes nothing is made up: the distance goes on from where\n"
    "one ended, the gap is neither sampled nor climbed, and a picture breaks its line\n"
    "there with a dashed mark. Heights come from the tiles in FOLDER, as\n"
    "'kestrome-cli points' looks them up.\n"
    "OUTPUT (- or nothing: the standard output) is, by its extension:\n"
    "  .csv (or any other)  distance,latitude,longitude,elevation: metres along the way\n"
    "                       to the millimetre; an empty elevation where there is none\n"
    "  .png, .svg           a picture: distance in km across, height in m up, the lowest\n"
    "                       and highest points marked, climb and descent in its title,\n"
    "                       gaps where there is no height\n"
    "Standard error gets the length, the climb and descent (as 'kestrome-cli gpx'\n"
    "counts them), the lowest and highest points and the steepest 100 m up and down.\n"
    "Exit status 0: every point has a height; 1: some have none, or the run failed;\n"
    "2: the command line was wrong, or the way has fewer than two points or a point\n"
    "whose position cannot be read or is off the globe.\n"
    "\n"
    "      --line=LAT,LON;LAT,LON[;...]   the way's places instead of INPUT (quote it:\n"
    "                         the shell takes ';' for the end of a command)\n"
    "      --step=METRES      a point every METRES along the way, and one at its end\n"
    "      --samples=N        N points spread evenly along the way, its ends included\n"
    "                         (neither: the way's own points)\n"
    "      --width=PX, --height=PX   the picture's size, 200 to 10000 (1000 x 400)\n"
    "      --ways=tracks|routes|all   a GPX file's ways to profile (its tracks, or its\n"
    "                         routes when it has none); all: the tracks, then the routes\n"
    "{heights}",
    kHeightsGroup,
    kOptions,
    &Run,
};
