#ifndef KV_FETCH_SOURCES_H
#define KV_FETCH_SOURCES_H

#include <string>

#include <wx/string.h>

#include "tiles/TileProducts.h"

/// The public collections that tiles are fetched from, with no account.
enum class FetchSource
{
    Copernicus30,   ///< Copernicus GLO-30: one GeoTIFF a tile, 1 arc-second
    Copernicus90,   ///< Copernicus GLO-90: one GeoTIFF a tile, 3 arc-seconds
    TerrainTiles,   ///< the "terrain tiles" collection: gzipped 1-arc-second .hgt tiles
};

/// Each source's layout: where a tile lies, what it is kept as, and about
/// how large it is.
namespace FetchSources
{
/// Every source, the default first.
inline constexpr FetchSource kAll[] = {FetchSource::Copernicus30, FetchSource::Copernicus90,
                                       FetchSource::TerrainTiles};

/// The name on the command line: "copernicus-30", "copernicus-90", "terrain-tiles".
const char* Name(FetchSource source);
/// The source called `name`; false for any other name.
bool FromName(const wxString& name, FetchSource& source);
/// Its name as people know it: "Copernicus GLO-30".
const char* Label(FetchSource source);
/// What its tiles are: "30 m, a GeoTIFF a tile".
const char* Description(FetchSource source);
/// The product its tiles are, as the tile set reads them.
TileProduct Product(FetchSource source);

/// The address that holds the layout's paths: its tile folders for
/// Copernicus, its skadi/ folder for the terrain tiles.
std::string DefaultBase(FetchSource source);
/// The path of tile (south, west) below the base:
/// "Copernicus_DSM_COG_10_N44_00_W072_00_DEM/Copernicus_DSM_COG_10_N44_00_W072_00_DEM.tif",
/// "skadi/N44/N44W072.hgt.gz".
std::string Path(FetchSource source, int south, int west);
/// `base` and `path` joined by exactly one slash.
std::string Join(const std::string& base, const std::string& path);
/// The name the tile is kept as in the folder: the path's last part.
wxString FileName(FetchSource source, int south, int west);
/// The columns of the tile of a cell whose south edge is `south`, where
/// the source's tiles have a known width (Copernicus: narrower towards the
/// poles); 0 for a source whose tiles are no GeoTIFFs.
int Columns(FetchSource source, int south);
/// The most bytes a tile of the source can be (its samples uncompressed,
/// and room for a file's own layout): a body longer than this is no tile.
double LargestBytes(FetchSource source);
/// About how many bytes the tile of a cell whose south edge is `south` is
/// (Copernicus tiles have fewer columns towards the poles).
double EstimatedBytes(FetchSource source, int south);

/// Whether `url` may serve as a mirror: an http or https address with a
/// host. False, with a sentence saying why, otherwise.
bool CheckMirror(const std::string& url, std::string& why);
/// The host of an http or https address ("copernicus-dem-30m.s3.amazonaws.com").
std::string HostOf(const std::string& url);

/// The environment variable that names a mirror for the window and the
/// command line (where --mirror is not given).
inline constexpr const char* kMirrorVariable = "KESTROME_MIRROR";
}

#endif
