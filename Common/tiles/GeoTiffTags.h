#ifndef KV_GEOTIFF_TAGS_H
#define KV_GEOTIFF_TAGS_H

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include <tiffio.h>

/// The GeoTIFF tags, which libtiff does not know by itself, GDAL's no-data
/// tag, and the GeoKeys that place a raster in latitude and longitude: what
/// the reader looks for and the writer writes.
namespace GeoTiffTags
{
constexpr ttag_t kPixelScale = 33550;
constexpr ttag_t kTiepoint = 33922;
constexpr ttag_t kTransformation = 34264;
constexpr ttag_t kGeoKeys = 34735;
constexpr ttag_t kGeoDoubles = 34736;
constexpr ttag_t kGeoAscii = 34737;
constexpr ttag_t kNoData = 42113;

constexpr int kModelType = 1024;        ///< 1 projected, 2 geographic, 3 geocentric
constexpr int kRasterType = 1025;       ///< 1 area, 2 point
constexpr int kGeographicType = 2048;   ///< an EPSG code: 4326 for WGS 84

/// libtiff's error handler for the reader and the writer: the reports go
/// to the std::string `user` instead of the standard error, and the first
/// one since it was last emptied is kept (those after it follow from it).
inline int KeepError(TIFF*, void* user, const char*, const char* fmt, va_list ap)
{
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, ap);
    if (user && static_cast<std::string*>(user)->empty())
        *static_cast<std::string*>(user) = text;
    return 1;
}

/// libtiff's warnings are not the program's reports.
inline int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

/// The reader's warning handler: libtiff's warnings about a file's data
/// (a count that is off, a tag it ignores) kept in the std::vector of
/// std::string `user`, the first few, each once, to be passed on with the
/// file's name. Those about tags libtiff does not know are left out:
/// every GeoTIFF has them (the georeferencing tags, GDAL's no-data).
inline int KeepWarnings(TIFF*, void* user, const char*, const char* fmt, va_list ap)
{
    constexpr std::size_t kMostKept = 3;
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, ap);
    auto* kept = static_cast<std::vector<std::string>*>(user);
    const std::string said(text);
    if (!kept || said.find("nknown field with tag") != std::string::npos || kept->size() >= kMostKept)
        return 1;
    for (const std::string& k : *kept)
        if (k == said)
            return 1;
    kept->push_back(said);
    return 1;
}
}

#endif
