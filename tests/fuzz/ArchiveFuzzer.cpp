// Fuzzing the readers of zipped and gzipped tiles: any bytes, any outcome
// but a crash, a leak or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "tiles/TileArchive.h"
#include "tiles/TileCoordinates.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzSupport::Start();
    if (size < 1)
        return 0;
    // The first byte picks the reader; the rest is the archive.
    const TileArchive::Kind kind = data[0] & 1 ? TileArchive::Kind::Zip : TileArchive::Kind::Gzip;
    const std::vector<unsigned char> archive(data + 1, data + size);
    kvPlatform::SampleArray samples;
    std::size_t bytes = 0;
    if (TileArchive::ReadBytes(archive, kind == TileArchive::Kind::Zip ? "N45E006.hgt.zip" : "N45E006.hgt.gz", kind,
                               samples, bytes))
        FuzzSupport::Check(samples && (bytes == kHgtBytes3 || bytes == kHgtBytes1), "a read tile has a tile's size");
    return 0;
}
