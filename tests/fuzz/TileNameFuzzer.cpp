// Fuzzing the one parser of tile names, and the file-name helpers around it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "platform/kvPlatform.h"
#include "tiles/HGTList.h"
#include "tiles/TileCoordinates.h"
#include "tiles/TileFolder.h"

// Runs arbitrary bytes through the tile-name parser and the file-name helpers, and checks what
// must hold for any name at all. The results of the last two calls are not looked at: they are
// made to see that they return.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzSupport::Start();
    // The fuzzer's buffer has no terminating zero, so it is copied first; c_str() then ends the
    // name at the first zero byte.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // As a file name comes from a folder: any bytes.
    const wxString name = kvPlatform::PathArgument(bytes.c_str());
    int south = 0, west = 0;
    if (ParseTileName(name, south, west))
    {
        FuzzSupport::Check(south >= -90 && south <= 90 && west >= -180 && west <= 180, "a corner on the globe");
        int again = 0, againWest = 0;
        FuzzSupport::Check(ParseTileName(TileName(south, west), again, againWest) && again == south &&
                               againWest == west,
                           "the corner's own name reads back as it");
    }
    const int suffix = TileFolder::SuffixOf(name);
    const wxString stripped = TileFolder::StripSuffix(name);
    // SuffixOf() and StripSuffix() must agree.
    FuzzSupport::Check(suffix < 0 ? stripped == name : stripped.length() < name.length(), "a suffix is taken off");
    TileFolder::CornerOf(name, south, west);
    wxInt16 s16 = 0, w16 = 0;
    wxHGTFile::CornerFromName(name, s16, w16);
    return 0;
}
