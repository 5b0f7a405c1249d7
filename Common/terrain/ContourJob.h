#ifndef KV_CONTOUR_JOB_H
#define KV_CONTOUR_JOB_H

#include <cstddef>
#include <string>

#include <wx/string.h>

#include "files/OutputTarget.h"
#include "files/Progress.h"
#include "tiles/Contours.h"
#include "tiles/GridGeometry.h"

class HGTList;

/// The files contour lines are written as.
enum class ContourFormat
{
    GeoJson,     ///< ".geojson" (or the standard output)
    Shapefile,   ///< ".shp", with its .shx, .dbf, .prj and .cpg
    GeoPackage,  ///< ".gpkg": one feature table with its spatial index
    Osm,         ///< ".osm.pbf" or ".osm": OpenStreetMap data for map-making toolchains
};
/// The format an output's name asks for; false for any other ending.
bool ContourFormatFor(const wxString& path, ContourFormat& format);

/// Contour lines over a grid of a folder's tiles, written as GeoJSON, a
/// Shapefile or a GeoPackage.
struct ContourJob
{
    GridGeometry grid;   ///< the lattice the lines are traced on (a tile's own, most often)
    ContourLevels levels;
    double simplify = 0;   ///< metres of Douglas-Peucker along each line (0: none)
    wxString output;
    ContourFormat format = ContourFormat::GeoJson;
    OutputTarget::Mode outputMode = OutputTarget::Mode::Replacing;
    bool sync = true;
    std::string operation = "ContourJob";
};

/// What a run drew.
struct ContourReport
{
    std::size_t lines = 0, rings = 0, points = 0;
    bool missingTiles = false;   ///< some of the grid fell in no tile (nothing drawn there)
    bool cancelled = false;
};

/// Traces `job`'s lines over `tiles` (attached to the folder), a row of the
/// grid at a time, and writes them: as an RFC 7946 FeatureCollection, each
/// line a LineString with its `elevation` (metres) and `index` (an index
/// line), longitude then latitude with 7 decimals; or as a Shapefile of
/// polylines with the same two fields (see ContourShapefile); or as a
/// GeoPackage's feature table (see ContourGeoPackage); or as OpenStreetMap
/// ways (see ContourOsm). `progress` is told the rows
/// done; false cancels, and a replacing output is not put in place. False
/// when the output cannot be written or the folder is gone (reported).
bool RunContours(const ContourJob& job, HGTList& tiles, ContourReport& report,
                 const ProgressCallback& progress = ProgressCallback());

#endif
