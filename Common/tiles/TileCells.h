#ifndef KV_TILE_CELLS_H
#define KV_TILE_CELLS_H

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "tiles/TileProducts.h"

class TileFolder;
struct GridGeometry;
struct GeoTiffInfo;

/// A tile that may answer in a 1-degree cell: a .hgt tile (raster -1) or a
/// GeoTIFF (its index in the folder's rasters), in the order in which they
/// are asked.
struct TileCandidate
{
    int raster;
    int south, west;   ///< a .hgt tile's corner
    double shift;      ///< added to a tile's longitudes where lookups wrap them (-360 past 180)
    double area;       ///< its cells' size, for the finest first
    int group;         ///< .hgt rank, then rasters after
    int order;         ///< a .hgt tile: its own cell's first
    /// A raster's rows and columns in a degree (GeoTiffInfo::LatitudeSteps),
    /// worked out once, not at every lookup.
    double latitudeSteps = 0, longitudeSteps = 0;
};

/// Each 1-degree cell's candidates, finest first.
using TileCellMap = std::map<std::pair<int, int>, std::vector<TileCandidate>>;

/// Where a point lies in a raster's lattice, in rows and columns from its
/// first sample.
struct LatticePoint
{
    double y, x;
};

namespace TileCells
{
/// Each 1-degree cell's candidates, from a folder's listing.
TileCellMap Build(const TileFolder& folder);
/// Where a point lies in a candidate raster's lattice.
LatticePoint Place(const GeoTiffInfo& info, const TileCandidate& c, double latitude, double longitude);
/// On the raster's own samples, edges included.
bool OnOwnSamples(const GeoTiffInfo& info, const LatticePoint& p);
/// Within the strip of one sample's spacing around them.
bool InStrips(const GeoTiffInfo& info, const LatticePoint& p);
/// Whether a candidate's samples, or the strip beside them, hold a point.
bool Covers(const TileFolder& folder, const TileCandidate& c, double latitude, double longitude);
/// The south-west corners of the tiles of `product` that would make `grid`
/// whole over `folder`'s listing (HGTList::GetMissingCells).
std::vector<std::pair<int, int>> MissingCells(const TileFolder& folder, const GridGeometry& grid, TileProduct product);
/// The missing cells of a folder with GeoTIFF tiles, or of any folder for
/// tiles of a product other than SRTM, named as `naming` names them.
std::vector<std::pair<int, int>> MixedMissing(const TileFolder& folder, const GridGeometry& grid,
                                              TileProduct naming);
/// The missing cells of a folder of .hgt tiles only, for .hgt tiles.
std::vector<std::pair<int, int>> HgtMissing(const TileFolder& folder, const GridGeometry& grid);
}

#endif
