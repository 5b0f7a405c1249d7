// kestrome-cli: the exports of Kestrome from scripts, pipelines and servers,
// with no display. It links the core library only.
#include <cstdio>
#include <cstring>

#include <wx/init.h>
#include <wx/log.h>

#include "CliCommands.h"
#include "CliLog.h"
#include "CliSignals.h"
#include "KestromeVersion.h"

namespace
{
const char kUsage[] =
    "Usage:\n"
    "  kestrome-cli tile TILE OUTPUT\n"
    "  kestrome-cli tile TILE... --output-dir=DIR [--format=csv|warray] [--jobs=N]\n"
    "  kestrome-cli grid FOLDER OUTPUT --top=T --left=L --bottom=B --right=R --resolution=S\n"
    "                    [--missing=stop|proceed]\n"
    "  kestrome-cli missing FOLDER --top=T --left=L --bottom=B --right=R [--resolution=S]\n"
    "  kestrome-cli preview TILE OUTPUT.png [--width=W]\n"
    "  kestrome-cli preview FOLDER OUTPUT.png --top=T --left=L --bottom=B --right=R\n"
    "                       [--resolution=S] [--width=W]\n"
    "\n"
    "Converts SRTM elevation tiles (.hgt, .hgt.zip, .hgt.gz) into an elevation CSV table\n"
    "(.csv) or a map array file (.warray), as the Kestrome window does, byte for byte.\n"
    "\n"
    "Commands:\n"
    "  tile     convert whole tiles, every sample at the tile's own resolution\n"
    "  grid     sample a latitude/longitude grid from a folder of tiles\n"
    "  missing  list the tile files that such a grid needs and the folder lacks\n"
    "  preview  draw a shaded-relief picture of a tile or a grid's area as a PNG\n"
    "\n"
    "Run 'kestrome-cli COMMAND --help' for a command's options.\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Exit status: 0 when everything was written, 1 when a conversion failed,\n"
    "2 for a usage error, 130 after Ctrl+C and 143 after SIGTERM.\n";
}

int main(int argc, char** argv)
{
    wxInitializer initializer(argc, argv);
    if (!initializer.IsOk())
    {
        std::fprintf(stderr, "%s: cannot start the toolkit\n", CliCommands::kProgram);
        return kExitFailed;
    }
    CliLog log(CliCommands::kProgram);
    // Installed for the whole run and taken back before the toolkit's own
    // clean-up, which would otherwise delete it.
    struct ActiveLog
    {
        explicit ActiveLog(wxLog* log) { wxLog::SetActiveTarget(log); }
        ~ActiveLog() { wxLog::SetActiveTarget(nullptr); }
    } active(&log);
    wxLog::SetTimestamp(wxString());

    if (argc < 2)
    {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    const char* command = argv[1];
    if (std::strcmp(command, "--help") == 0 || std::strcmp(command, "-h") == 0)
    {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    if (std::strcmp(command, "--version") == 0)
    {
        std::printf("%s (Kestrome) %s\n", CliCommands::kProgram, KESTROME_VERSION);
        return kExitOk;
    }

    wxArrayString args;
    for (int k = 2; k < argc; ++k)
        args.Add(wxString(argv[k], wxConvLibc));
    CliSignals::Install();
    int status;
    if (std::strcmp(command, "tile") == 0)
        status = CliCommands::Tile(args, log);
    else if (std::strcmp(command, "grid") == 0)
        status = CliCommands::Grid(args, log);
    else if (std::strcmp(command, "missing") == 0)
        status = CliCommands::Missing(args, log);
    else if (std::strcmp(command, "preview") == 0)
        status = CliCommands::Preview(args, log);
    else
    {
        log.Line(wxString::Format("unknown command '%s'; run '%s --help'", command, CliCommands::kProgram));
        status = kExitUsage;
    }
    std::fflush(stdout);
    return status;
}
