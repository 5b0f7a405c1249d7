// The program's entry point. --help and --version are answered before the
// toolkit starts, so that they work without a display.
#include <cstdio>
#include <cstring>

#include "KestromeVersion.h"
#include "MainApp.h"
#include "platform/kvPlatform.h"

// Defines the factory through which wxEntry creates the MainApp, but leaves main() to this file,
// because the toolkit's own would start it before the arguments could be looked at.
wxIMPLEMENT_APP_NO_MAIN(MainApp);

int main(int argc, char** argv)
{
    // Comes before the first printf and before the toolkit opens anything: a file opened while
    // descriptor 0, 1 or 2 is closed would take that number and receive whatever is meant for the
    // terminal.
    kvPlatform::OpenClosedStandardFiles();
    // argc counts the program's name, so the option must stand alone: "kestrome --version x" has
    // an argc of 3 and starts the window.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
    {
        std::printf("kestrome (Kestrome) %s\n", KESTROME_VERSION);
        return 0;
    }
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
    {
        std::printf("Usage: kestrome [FILE | FOLDER]\n"
                    "\n"
                    "Converts elevation tiles (SRTM, NASADEM, Copernicus and other GeoTIFFs) into\n"
                    "elevation CSV tables, map array files, ESRI\n"
                    "ASCII grids, XYZ points and 16-bit heightmaps, as the output's extension says\n"
                    "(.csv, .warray, .asc, .xyz, .png, .r16).\n"
                    "A tile (.hgt, .hgt.zip, .hgt.gz, .tif, NASADEM_HGT_*.zip) given here is\n"
                    "chosen for converting in\n"
                    "single-file mode, and its folder as the tile folder; a folder becomes the\n"
                    "tile folder.\n"
                    "\n"
                    "  -h, --help     show this help and exit\n"
                    "      --version  show the version and exit\n"
                    "\n"
                    "kestrome-cli does the same exports from the command line, with no display.\n");
        return 0;
    }
    MainApp::SetRawArguments(argc, argv);
    return wxEntry(argc, argv);
}
