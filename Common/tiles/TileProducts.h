#ifndef KV_TILE_PRODUCTS_H
#define KV_TILE_PRODUCTS_H

#include <wx/string.h>

/// The elevation products whose tiles the tile set reads, known by the
/// names their publishers give the files.
enum class TileProduct
{
    Srtm,           ///< N45E006.hgt and its archives
    Nasadem,        ///< NASADEM_HGT_n45e006.zip, holding n45e006.hgt
    Copernicus30,   ///< Copernicus_DSM_COG_10_N45_00_E006_00_DEM.tif
    Copernicus90,   ///< Copernicus_DSM_COG_30_N45_00_E006_00_DEM.tif
    Aw3d30,         ///< ALPSMLC30_N045E006_DSM.tif
    Aster,          ///< ASTGTMV003_N45E006_dem.tif
    Usgs13,         ///< USGS_13_n46e006.tif, named by its north-west corner
    GeoTiff,        ///< any other GeoTIFF, placed by its own tags
};

/// What a file's name says it holds: its product and, for a product whose
/// names give it, the south-west corner of its 1-degree cell.
struct ProductName
{
    TileProduct product = TileProduct::GeoTiff;
    bool hasCell = false;
    int south = 0, west = 0;
};

namespace TileProducts
{
/// The product a GeoTIFF or NASADEM file name belongs to (in any letter
/// case). False for any other name, and for a file that a product ships
/// beside its tiles (ASTER's ..._num.tif).
bool OfName(const wxString& fileName, ProductName& name);
/// A name ending in .tif or .tiff, in any letter case.
bool IsTiffName(const wxString& fileName);
/// The file name that `product` gives the tile of cell (south, west), as a
/// list of missing tiles names it (N45E006.hgt for SRTM and any GeoTIFF).
wxString FileName(TileProduct product, int south, int west);
/// The product's name as people know it: "Copernicus GLO-30", ...
const char* Label(TileProduct product);
}

#endif
