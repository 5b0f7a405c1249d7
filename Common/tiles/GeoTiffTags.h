#ifndef KV_GEOTIFF_TAGS_H
#define KV_GEOTIFF_TAGS_H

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
}

#endif
