// kestrome-cli preview: the window's shaded-relief picture, as a PNG.
#include <vector>

#include <wx/filefn.h>
#include <wx/filename.h>

#include "CliOptions.h"
#include "CliSignals.h"
#include "CliRun.h"
#include "export/ExportJob.h"
#include "files/kvwxFileCommon.h"
#include "relief/PngWriter.h"
#include "relief/Preview.h"

namespace
{
// Draws a shaded-relief picture of one tile, or of the area around a grid in a folder, and saves
// it as a PNG. Run fills a PreviewRequest for the drawing and, beside it, an ExportJob that serves
// to check the output. The output is checked before anything is drawn, then the view is chosen,
// the picture made and the file saved. Drawing and saving share one callback that stops them on a
// signal.
const char* const kOperation = "kestrome-cli preview";

const wxCmdLineEntryDesc kOptions[] = {
    {wxCMD_LINE_OPTION, nullptr, "width", "picture width", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "height", "picture height", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, nullptr, "contours", "contour lines over the terrain", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_PARAM, nullptr, nullptr, "TILE|FOLDER", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_PARAM, nullptr, nullptr, "OUTPUT", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
};

ExitStatus Run(CliOptions& options)
{
    // These values stand when the options are left out. A height of 0 means none was asked for, so
    // the area's shape decides; it lies below the least accepted value, 16, and so cannot be
    // confused with a typed height.
    long width = 1024, height = 0;
    if (!options.WholeNumber("width", 16, 16384, width) || !options.WholeNumber("height", 16, 16384, height))
        return ExitStatus::Usage;
    const wxString source = options.Param(0);

    PreviewRequest request;
    // Whatever is not a directory counts as a tile here, even a misspelt path; the existence check
    // further down catches that.
    request.tileMode = !wxDirExists(source);
    request.contours = options.Has("contours");
    // The picture's output is checked as an export's would be.
    ExportJob job;
    job.wholeTile = request.tileMode;
    job.output = options.Param(1);
    job.outputMode = job.output == "-" ? OutputTarget::Mode::StandardOutput : OutputTarget::Mode::Replacing;
    if (job.output.empty())
        return options.UsageError("OUTPUT needs a name, or - for the standard output");
    // The extension is compared without regard to case, so relief.PNG passes. The standard output
    // has no name to judge and skips the test.
    if (job.outputMode != OutputTarget::Mode::StandardOutput &&
        !wxFileName(job.output).GetExt().IsSameAs("png", false))
        return options.UsageError("OUTPUT must end in .png: the picture is a PNG, not '" +
                                  wxFileName(job.output).GetFullName() + "'");
    if (request.tileMode)
    {
        // Neither a folder nor a file: say so, whichever it was meant to be.
        if (!wxFileName::Exists(source))
        {
            kvFileCommon::FileNotFoundMessage(source);
            return ExitStatus::Failed;
        }
        // A grid option beside a tile is refused rather than silently ignored, since a tile is
        // drawn without a grid.
        if (const char* name = options.AnyGridOption())
            return options.UsageError(wxString::Format("--%s goes with a FOLDER, not with a tile", name));
        request.tile = job.tile = source;
    }
    else
    {
        // Zero is passed as the step to take when --resolution is absent, so the option stays
        // optional.
        const double none = 0;
        if (!options.Grid(request.grid, &none))
            return ExitStatus::Usage;
        request.folder = job.folder = source;
        request.names = kGridOptionNames;
    }
    if (!job.CheckOutput())
        return ExitStatus::Failed;
    ReliefView view;
    // With a folder the view follows from the grid typed on the command line, so a view that
    // cannot be made is a Usage error; with a tile it counts as a failed run.
    if (!request.DefaultView(static_cast<int>(width), view, static_cast<int>(height)))
        return request.tileMode ? ExitStatus::Failed : ExitStatus::Usage;
    const auto keepGoing = [](const Progress&) { return CliSignals::Received() == 0; };
    RgbImage picture;
    const bool drawn = MakePreview(request, view, picture, keepGoing);
    const bool saved = drawn && SavePng(picture, job.output, job.outputMode, keepGoing);
    // A signal after the picture was put in place changes nothing.
    if (saved)
        return ExitStatus::Ok;
    // A false result from drawing or saving may mean a cancel or a real failure; a received signal
    // tells the two apart.
    if (CliSignals::Received())
    {
        ReportCancelled(kOperation);
        return ExitStatus::Signalled;
    }
    return ExitStatus::Failed;
}
}

extern const CliCommand kPreviewCommand;
const CliCommand kPreviewCommand = {
    "preview",
    "draw a shaded-relief picture of a tile or a grid's area as a PNG",
    "TILE OUTPUT.png [--width=W] [--height=H] [--contours]\n"
    "FOLDER OUTPUT.png --top=T --left=L --bottom=B --right=R\t[--resolution=S] [--width=W] [--height=H] [--contours]",
    "Draws the picture the window's Preview shows: a tile, or the area around a grid's\n"
    "rectangle from the tiles in FOLDER, in hypsometric colours with hillshade from the\n"
    "north-west; missing tiles are hatched and named, the rectangle outlined and, where\n"
    "they are far enough apart, its sample points marked. The picture is W pixels wide\n"
    "(1024 by default) and as tall as the area's shape needs, or H pixels tall, showing\n"
    "more around the area to fill that shape. With --contours, contour lines are\n"
    "drawn over it at an interval fitted to its heights, the legend's ticks as index\n"
    "lines labelled with their height, as the window's Contours tool draws them.\n"
    "\n"
    "      --width=W          the picture's width in pixels\n"
    "      --height=H         the picture's height in pixels\n"
    "      --contours         contour lines over the terrain\n"
    "      --top=T, --left=L, --bottom=B, --right=R, --resolution=S   the grid\n"
    "  -h, --help             show this help and exit\n",
    kGridGroup,
    kOptions,
    &Run,
};
