// Fuzzing the GeoTIFF reader: the TIFF directory, the GeoTIFF tags and
// GeoKeys, and the decoding of the samples; any bytes, any outcome but a
// crash, a leak or undefined behaviour.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "tiles/GeoTiff.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzSupport::Start();
    GeoTiff tiff;
    std::string why;
    if (!tiff.OpenBytes(data, size, why))
    {
        FuzzSupport::Check(!why.empty(), "a refused file says why");
        return 0;
    }
    const GeoTiffInfo& info = tiff.Info();
    FuzzSupport::Check(info.width > 0 && info.height > 0, "a raster has samples");
    FuzzSupport::Check(info.latitudeStep > 0 && info.longitudeStep > 0, "a raster's steps are positive");
    FuzzSupport::Check(std::isfinite(info.top) && std::isfinite(info.left), "a raster lies somewhere");
    // The first rows, decoded as a lookup would: a small raster whole, a
    // large one a few rows.
    const int rows = std::min(info.height, std::max(1, (1 << 20) / info.width));
    std::vector<float> samples(static_cast<std::size_t>(rows) * info.width);
    if (!tiff.ReadRows(0, rows, samples.data(), why))
        FuzzSupport::Check(!why.empty(), "a failed read says why");
    // The last block alone, as points read it.
    std::vector<float> block(static_cast<std::size_t>(info.blockWidth) * info.blockHeight);
    const int bands = (info.height + info.blockHeight - 1) / info.blockHeight;
    const int across = (info.width + info.blockWidth - 1) / info.blockWidth;
    if (!tiff.ReadBlock(bands - 1, across - 1, block.data(), why))
        FuzzSupport::Check(!why.empty(), "a failed block read says why");
    return 0;
}
