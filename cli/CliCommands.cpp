#include "CliCommands.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include <unistd.h>

#include <wx/cmdline.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/msgout.h>

#include "CliLog.h"
#include "CliProgress.h"
#include "CliSignals.h"
#include "export/GridExport.h"
#include "tiles/GridGeometry.h"
#include "tiles/HGTList.h"
#include "KestromeVersion.h"
#include "relief/PngWriter.h"
#include "relief/Preview.h"
#include "export/TextSink.h"
#include "export/TileExport.h"
#include "tiles/TileFolder.h"
#include "files/kvLog.h"
#include "files/kvwxFileCommon.h"
#include "tiles/wxHGTFile.h"

const char* const CliCommands::kProgram = "kestrome-cli";

namespace
{
const char kTileUsage[] =
    "Usage: kestrome-cli tile TILE OUTPUT\n"
    "   or: kestrome-cli tile TILE... --output-dir=DIR [--format=csv|warray] [--jobs=N]\n"
    "\n"
    "Converts whole tiles, every sample at the tile's own resolution. With one tile and\n"
    "one OUTPUT, the output's extension decides the format: .warray writes a map array\n"
    "file, anything else an elevation CSV table; OUTPUT - writes to standard output.\n"
    "With --output-dir, each tile becomes DIR/<tile name>.<format>.\n"
    "\n"
    "  -o, --output-dir=DIR   write every tile into DIR\n"
    "  -f, --format=FORMAT    csv (the default) or warray, with --output-dir\n"
    "  -j, --jobs=N           convert N tiles at once (default: the number of cores)\n"
    "  -q, --quiet            no progress bar\n"
    "      --no-fsync         do not wait for the disk before putting a file in place\n"
    "  -h, --help             show this help and exit\n";

const char kGridUsage[] =
    "Usage: kestrome-cli grid FOLDER OUTPUT --top=T --left=L --bottom=B --right=R\n"
    "                         --resolution=S [--missing=stop|proceed]\n"
    "\n"
    "Samples a latitude/longitude grid, in degrees, from the tiles in FOLDER, north to\n"
    "south from the top-left corner, S degrees apart. The output's extension decides\n"
    "the format, as for 'tile'; OUTPUT - writes to standard output.\n"
    "\n"
    "      --top=T, --left=L, --bottom=B, --right=R   the grid's bounds\n"
    "      --resolution=S     the step between samples\n"
    "      --missing=stop     with tiles missing from FOLDER, list them and write nothing\n"
    "                         (the default)\n"
    "      --missing=proceed  write the missing tiles' points as sea level (0)\n"
    "  -q, --quiet            no progress bar\n"
    "      --no-fsync         do not wait for the disk before putting the file in place\n"
    "  -h, --help             show this help and exit\n";

const char kMissingUsage[] =
    "Usage: kestrome-cli missing FOLDER --top=T --left=L --bottom=B --right=R [--resolution=S]\n"
    "\n"
    "Prints the names of the tile files that a grid needs and FOLDER lacks, one a line,\n"
    "in the order the window lists them. Without --resolution the grid is taken at one\n"
    "arc-second, the finest tile spacing, so every tile the rectangle touches counts.\n"
    "\n"
    "  -h, --help             show this help and exit\n";

const char kPreviewUsage[] =
    "Usage: kestrome-cli preview TILE OUTPUT.png [--width=W]\n"
    "   or: kestrome-cli preview FOLDER OUTPUT.png --top=T --left=L --bottom=B --right=R\n"
    "                            [--resolution=S] [--width=W]\n"
    "\n"
    "Draws the picture the window's Preview shows: a tile, or the area around a grid's\n"
    "rectangle from the tiles in FOLDER, in hypsometric colours with hillshade from the\n"
    "north-west; missing tiles are hatched and named, the rectangle outlined and, where\n"
    "they are far enough apart, its sample points marked. The picture is W pixels wide\n"
    "(1024 by default) and as tall as the area's shape needs.\n"
    "\n"
    "      --width=W          the picture's width in pixels\n"
    "      --top=T, --left=L, --bottom=B, --right=R, --resolution=S   the grid\n"
    "  -h, --help             show this help and exit\n";

constexpr int kCancelled = -1;

bool WantsHelp(const wxArrayString& args)
{
    for (const wxString& a : args)
    {
        if (a == "--")
            return false;
        if (a == "--help" || a == "-h")
            return true;
    }
    return false;
}

int Usage(CliLog& log, const wxString& message)
{
    log.Line(message);
    return kExitUsage;
}

// The options of a command: `own` after the grid's bounds and step when
// the command takes a grid; the parser wants the list ended by an empty entry.
std::vector<wxCmdLineEntryDesc> Options(bool withGrid, std::initializer_list<wxCmdLineEntryDesc> own)
{
    std::vector<wxCmdLineEntryDesc> options;
    if (withGrid)
        for (const char* name : {"top", "left", "bottom", "right", "resolution"})
            options.push_back({wxCMD_LINE_OPTION, nullptr, name, "the grid", wxCMD_LINE_VAL_STRING, 0});
    options.insert(options.end(), own);
    options.push_back({wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0});
    return options;
}

// The parser's own messages (an unknown option, a missing value) go where
// the reports go, with the program's name.
class ParserMessages : public wxMessageOutput
{
public:
    explicit ParserMessages(CliLog& log) : m_log(log), m_previous(wxMessageOutput::Set(this)) {}
    ~ParserMessages() override { wxMessageOutput::Set(m_previous); }
    void Output(const wxString& text) override
    {
        wxString line = text;
        m_log.Line(line.Trim());
    }

private:
    CliLog& m_log;
    wxMessageOutput* m_previous;
};

// The command's arguments through the toolkit's parser.
bool Parse(wxCmdLineParser& parser, const wxArrayString& args, const char* command)
{
    std::vector<wxString> all{CliCommands::kProgram};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<wxChar*> argv;
    std::vector<std::wstring> storage(all.begin(), all.end());
    for (std::wstring& a : storage)
        argv.push_back(&a[0]);
    parser.SetCmdLine(static_cast<int>(argv.size()), argv.data());
    parser.SetSwitchChars("-");
    parser.EnableLongOptions();
    CliLog* log = static_cast<CliLog*>(wxLog::GetActiveTarget());
    ParserMessages messages(*log);
    if (parser.Parse(false) != 0)
    {
        log->Line(wxString::Format("run '%s %s --help' for its options", CliCommands::kProgram, command));
        return false;
    }
    return true;
}

// A number in the "C" locale, as typed: "-33.5", "1e-3", "nan" (refused
// later as no grid).
bool Number(const wxCmdLineParser& parser, const char* name, double& value, CliLog& log)
{
    wxString text;
    if (!parser.Found(name, &text))
        return true;
    if (!text.ToCDouble(&value))
    {
        log.Line(wxString::Format("--%s needs a number, not '%s'", name, text));
        return false;
    }
    return true;
}

int SignalStatus()
{
    const int signal = CliSignals::Received();
    return signal ? 128 + signal : 0;
}

bool IsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

// The checks an output gets before anything is written: it can be written,
// and writing it destroys no input and cannot hang.
bool CheckOutput(const wxString& output, const std::vector<wxString>& inputs)
{
    if (output == "-")
        return true;
    wxFileName file(output);
    file.MakeAbsolute();   // a bare name is in the working folder
    return kvFileCommon::CanWriteFile(file) && kvFileCommon::IsSafeOutput(file, inputs);
}

// Opens the output: standard output for "-", otherwise a temporary file
// beside it that replaces it only once it is complete.
bool OpenOutput(TextSink& out, const wxString& output)
{
    if (output == "-")
    {
        out.Attach(stdout);
        return true;
    }
    if (out.OpenReplacing(output))
        return true;
    kvFileCommon::OpenFailedMessage(output);
    return false;
}

// Puts a finished output in place, or drops an unfinished one; returns
// whether the stream and the disk took everything asked of them.
bool CloseOutput(TextSink& out, const wxString& output, bool keep, bool sync)
{
    if (output == "-")
        return out.Close();
    if (keep)
        return out.Commit(sync);
    const bool written = !out.Failed();
    out.Discard();
    return written;
}

// --- tile

struct TileJob
{
    wxString tile;
    wxString output;
    ExportFormat format;
};

int ConvertTile(const TileJob& job, bool sync, CliProgress& progress)
{
    static const char* const op = "kestrome-cli tile";
    if (!CheckOutput(job.output, {job.tile}))
        return kExitFailed;
    wxHGTFile tile;
    if (!tile.LoadFromFile(wxFileName(job.tile), false))
        return kExitFailed;
    TextSink out;
    if (!OpenOutput(out, job.output))
        return kExitFailed;
    const double rowPoints = tile.Size();
    const bool whole = TileExport::Write(tile, out, job.format, job.output, KESTROME_VERSION_TEXT, [&](int) {
        progress.Add(rowPoints);
        return CliSignals::Received() == 0;
    });
    tile.FreeData();
    const bool written = CloseOutput(out, job.output, whole, sync);
    if (!whole)
    {
        KV_LOG_ERROR(op)("Cancelled by User");
        return kCancelled;
    }
    if (!written)
    {
        kvFileCommon::FileWriteErrorMessage(job.output);
        return kExitFailed;
    }
    return kExitOk;
}

// --- grid and missing: the settings they share

struct GridSettings
{
    double top = 0, left = 0, bottom = 0, right = 0, resolution = 0;
};

bool ParseGridSettings(const wxCmdLineParser& parser, GridSettings& s, CliLog& log, bool needResolution)
{
    for (const char* name : {"top", "left", "bottom", "right", "resolution"})
        if (!parser.Found(name) && (needResolution || std::strcmp(name, "resolution") != 0))
        {
            log.Line(wxString::Format("--%s is needed; run 'kestrome-cli %s --help'", name,
                                      needResolution ? "grid" : "missing"));
            return false;
        }
    return Number(parser, "top", s.top, log) && Number(parser, "left", s.left, log) &&
           Number(parser, "bottom", s.bottom, log) && Number(parser, "right", s.right, log) &&
           Number(parser, "resolution", s.resolution, log);
}

bool CheckFolder(const wxString& folder, const char* op)
{
    if (!folder.empty() && wxDirExists(folder))
        return true;
    KV_LOG_ERROR(op)("Error: Invalid Path to SRTM HGT Files: %s", folder);
    return false;
}

wxArrayString SortedMissing(const wxString& folder, const GridSettings& s)
{
    HGTList tiles;
    tiles.m_folder = folder;
    wxArrayString missing = tiles.GetMissingFiles(s.bottom, s.top, s.left, s.right, s.resolution);
    missing.Sort();   // the window's order: character codes, north before south
    return missing;
}
}

int CliCommands::Tile(const wxArrayString& args, CliLog& log)
{
    if (WantsHelp(args))
    {
        std::fputs(kTileUsage, stdout);
        return kExitOk;
    }
    const auto options = Options(false, {
        {wxCMD_LINE_OPTION, "o", "output-dir", "write every tile into DIR", wxCMD_LINE_VAL_STRING, 0},
        {wxCMD_LINE_OPTION, "f", "format", "csv or warray", wxCMD_LINE_VAL_STRING, 0},
        {wxCMD_LINE_OPTION, "j", "jobs", "tiles converted at once", wxCMD_LINE_VAL_STRING, 0},
        {wxCMD_LINE_SWITCH, "q", "quiet", "no progress bar", wxCMD_LINE_VAL_NONE, 0},
        {wxCMD_LINE_SWITCH, nullptr, "no-fsync", "do not wait for the disk", wxCMD_LINE_VAL_NONE, 0},
        {wxCMD_LINE_PARAM, nullptr, nullptr, "TILE", wxCMD_LINE_VAL_STRING,
         wxCMD_LINE_PARAM_MULTIPLE | wxCMD_LINE_PARAM_OPTIONAL},
    });
    wxCmdLineParser parser(options.data());
    if (!Parse(parser, args, "tile"))
        return kExitUsage;

    wxString outputDir, formatName, jobsText;
    long jobCount = std::max(1u, std::thread::hardware_concurrency());
    if (parser.Found("jobs", &jobsText) && (!jobsText.ToLong(&jobCount) || jobCount < 1))
        return Usage(log, "--jobs must be a whole number of at least 1, not '" + jobsText + "'");
    const bool toFolder = parser.Found("output-dir", &outputDir);
    const bool formatGiven = parser.Found("format", &formatName);
    std::vector<TileJob> jobs;
    if (toFolder)
    {
        if (parser.GetParamCount() == 0)
            return Usage(log, "no tile to convert; run 'kestrome-cli tile --help'");
        ExportFormat format = ExportFormat::CsvTable;
        if (formatGiven && formatName == "warray")
            format = ExportFormat::MapArray;
        else if (formatGiven && formatName != "csv")
            return Usage(log, "--format must be csv or warray, not '" + formatName + "'");
        const wxString extension = format == ExportFormat::MapArray ? "warray" : "csv";
        std::set<wxString> outputs;
        for (std::size_t k = 0; k < parser.GetParamCount(); ++k)
        {
            const wxString tile = parser.GetParam(k);
            const wxString name = TileFolder::StripSuffix(wxFileName(tile).GetFullName());
            const wxString output = wxFileName(outputDir, name + "." + extension).GetFullPath();
            if (!outputs.insert(output).second)
                return Usage(log, "two tiles would both be written to " + output);
            jobs.push_back({tile, output, format});
        }
    }
    else
    {
        if (formatGiven)
            return Usage(log, "--format goes with --output-dir; otherwise OUTPUT's extension decides the format");
        if (parser.GetParamCount() != 2)
            return Usage(log, "give one TILE and one OUTPUT, or tiles and --output-dir; run 'kestrome-cli tile --help'");
        const wxString output = parser.GetParam(1);
        jobs.push_back({parser.GetParam(0), output, ExportFormatForPath(output)});
    }
    jobCount = std::min<long>(jobCount, static_cast<long>(jobs.size()));
    const bool sync = !parser.Found("no-fsync");

    // Progress counts rows as they are written; a tile's size is known only
    // once it is loaded, so the bar reckons with the large kind.
    const bool toTerminal = !parser.Found("quiet") && IsTerminal() &&
                            !(jobs.size() == 1 && jobs[0].output == "-");
    CliProgress progress(toTerminal, static_cast<double>(jobs.size()) * kHgtSize1 * kHgtSize1);
    std::vector<int> results(jobs.size(), kExitOk);
    std::atomic<std::size_t> next{0};
    std::atomic<int> running{static_cast<int>(jobCount)};
    const auto worker = [&] {
        wxLog::SetThreadActiveTarget(&log);
        for (std::size_t k = next++; k < jobs.size() && !CliSignals::Received(); k = next++)
            results[k] = ConvertTile(jobs[k], sync, progress);
        wxLog::SetThreadActiveTarget(nullptr);
        --running;
    };
    std::vector<std::thread> threads;
    for (long k = 0; k < jobCount; ++k)
        threads.emplace_back(worker);
    while (running > 0)
    {
        progress.Draw();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (std::thread& t : threads)
        t.join();
    progress.Clear();

    if (const int signalled = SignalStatus())
        return signalled;
    return std::all_of(results.begin(), results.end(), [](int r) { return r == kExitOk; }) ? kExitOk
                                                                                          : kExitFailed;
}

int CliCommands::Grid(const wxArrayString& args, CliLog& log)
{
    static const char* const op = "kestrome-cli grid";
    if (WantsHelp(args))
    {
        std::fputs(kGridUsage, stdout);
        return kExitOk;
    }
    const auto options = Options(true, {
        {wxCMD_LINE_OPTION, nullptr, "missing", "stop or proceed", wxCMD_LINE_VAL_STRING, 0},
        {wxCMD_LINE_SWITCH, "q", "quiet", "no progress bar", wxCMD_LINE_VAL_NONE, 0},
        {wxCMD_LINE_SWITCH, nullptr, "no-fsync", "do not wait for the disk", wxCMD_LINE_VAL_NONE, 0},
        {wxCMD_LINE_PARAM, nullptr, nullptr, "FOLDER", wxCMD_LINE_VAL_STRING, 0},
        {wxCMD_LINE_PARAM, nullptr, nullptr, "OUTPUT", wxCMD_LINE_VAL_STRING, 0},
    });
    wxCmdLineParser parser(options.data());
    if (!Parse(parser, args, "grid"))
        return kExitUsage;
    GridSettings s;
    if (!ParseGridSettings(parser, s, log, true))
        return kExitUsage;
    wxString missingChoice = "stop";
    parser.Found("missing", &missingChoice);
    if (missingChoice != "stop" && missingChoice != "proceed")
        return Usage(log, "--missing must be stop or proceed, not '" + missingChoice + "'");
    const wxString folder = parser.GetParam(0), output = parser.GetParam(1);

    // The checks EXECUTE makes, in its order, with its words.
    const GridGeometry grid(s.top, s.bottom, s.left, s.right, s.resolution);
    if (!grid.CheckValid(op))
        return kExitUsage;
    if (!CheckFolder(folder, op))
        return kExitFailed;
    if (!CheckOutput(output, TileFolder(folder).Files()))
        return kExitFailed;
    const wxArrayString missing = SortedMissing(folder, s);
    if (!missing.empty() && missingChoice == "stop")
    {
        log.Line("Missing HGT files (--missing=proceed writes their points as sea level):");
        for (const wxString& name : missing)
            log.Line("  " + name);
        return kExitFailed;
    }

    TextSink out;
    if (!OpenOutput(out, output))
        return kExitFailed;
    HGTList tiles;
    tiles.m_folder = folder;
    CliProgress progress(!parser.Found("quiet") && IsTerminal(),
                         static_cast<double>(grid.rows) * grid.columns);
    GridExport::Result rows = GridExport::Write(out, tiles, grid, ExportFormatForPath(output), output,
                                                KESTROME_VERSION_TEXT, [&](int) {
                                                    progress.Add(grid.columns);
                                                    progress.Draw();
                                                    return CliSignals::Received() == 0;
                                                });
    tiles.Clear();
    progress.Clear();
    const bool whole = !rows.cancelled && rows.folderValid && !rows.loadFailed && !out.Failed();
    const bool written = CloseOutput(out, output, whole, !parser.Found("no-fsync"));
    const bool result = GridExport::Decide(rows, written, op, output);
    if (const int signalled = SignalStatus())
        return signalled;
    return result ? kExitOk : kExitFailed;
}

int CliCommands::Missing(const wxArrayString& args, CliLog& log)
{
    static const char* const op = "kestrome-cli missing";
    if (WantsHelp(args))
    {
        std::fputs(kMissingUsage, stdout);
        return kExitOk;
    }
    const auto options = Options(true, {
        {wxCMD_LINE_PARAM, nullptr, nullptr, "FOLDER", wxCMD_LINE_VAL_STRING, 0},
    });
    wxCmdLineParser parser(options.data());
    if (!Parse(parser, args, "missing"))
        return kExitUsage;
    GridSettings s;
    s.resolution = 1.0 / 3600;
    if (!ParseGridSettings(parser, s, log, false))
        return kExitUsage;
    const wxString folder = parser.GetParam(0);
    if (!GridGeometry(s.top, s.bottom, s.left, s.right, s.resolution).CheckValid(op))
        return kExitUsage;
    if (!CheckFolder(folder, op))
        return kExitFailed;
    for (const wxString& name : SortedMissing(folder, s))
        std::printf("%s\n", static_cast<const char*>(name.utf8_str()));
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kExitOk : kExitFailed;
}

int CliCommands::Preview(const wxArrayString& args, CliLog& log)
{
    static const char* const op = "kestrome-cli preview";
    if (WantsHelp(args))
    {
        std::fputs(kPreviewUsage, stdout);
        return kExitOk;
    }
    const auto options = Options(true, {
        {wxCMD_LINE_OPTION, nullptr, "width", "picture width", wxCMD_LINE_VAL_STRING, 0},
        {wxCMD_LINE_PARAM, nullptr, nullptr, "TILE|FOLDER", wxCMD_LINE_VAL_STRING, 0},
        {wxCMD_LINE_PARAM, nullptr, nullptr, "OUTPUT", wxCMD_LINE_VAL_STRING, 0},
    });
    wxCmdLineParser parser(options.data());
    if (!Parse(parser, args, "preview"))
        return kExitUsage;
    long width = 1024;
    wxString widthText;
    if (parser.Found("width", &widthText) && (!widthText.ToLong(&width) || width < 16 || width > 16384))
        return Usage(log, "--width must be a whole number from 16 to 16384, not '" + widthText + "'");
    const wxString source = parser.GetParam(0), output = parser.GetParam(1);

    PreviewRequest request;
    request.tileMode = !wxDirExists(source);
    if (request.tileMode)
    {
        for (const char* name : {"top", "left", "bottom", "right", "resolution"})
            if (parser.Found(name))
                return Usage(log, wxString::Format("--%s goes with a FOLDER, not with a tile", name));
        request.tile = source;
    }
    else
    {
        GridSettings s;
        if (!ParseGridSettings(parser, s, log, false))
            return kExitUsage;
        request.folder = source;
        request.grid = GridGeometry(s.top, s.bottom, s.left, s.right, s.resolution);
    }
    if (!CheckOutput(output, request.tileMode ? std::vector<wxString>{source} : TileFolder(source).Files()))
        return kExitFailed;
    ReliefView view;
    if (!request.DefaultView(static_cast<int>(width), view))
        return request.tileMode ? kExitFailed : kExitUsage;
    RgbImage picture;
    if (!MakePreview(request, view, picture, [] { return CliSignals::Received() == 0; }))
    {
        if (CliSignals::Received())
        {
            KV_LOG_ERROR(op)("Cancelled by User");
            return SignalStatus();
        }
        return kExitFailed;
    }
    return SavePng(picture, output) ? kExitOk : kExitFailed;
}
