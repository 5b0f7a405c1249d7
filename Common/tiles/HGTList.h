#ifndef HGT_LIST_H
#define HGT_LIST_H

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <wx/arrstr.h>
#include <wx/string.h>

#include "tiles/Interpolation.h"
#include "tiles/NativeLattice.h"
#include "tiles/TileProducts.h"
#include "tiles/wxHGTFile.h"

class LatticeTile;
class TileFolder;
struct GridGeometry;

/// The tiles of one folder, loaded on first use and kept until Clear; heights
/// are looked up anywhere on the globe by the tile that covers the point.
class HGTList
{
public:
    wxString m_folder;
    /// Tile name (N45E006) to loaded tile, or to null for a tile whose file
    /// was missing or could not be loaded. Only ever added to until Clear,
    /// except that a grid export drops the tiles its rows have passed, and
    /// a memory budget the tiles used longest ago.
    std::map<wxString, std::unique_ptr<wxHGTFile>> m_tiles;
    bool m_invalidFolder = false;

    HGTList();
    ~HGTList();
    HGTList(const HGTList&) = delete;
    HGTList& operator=(const HGTList&) = delete;

    /// "N45E006" for the tile holding (latitude, longitude).
    static wxString GetTileName(double latitude, double longitude);
    /// The height at a point, HGT_VOID or HGT_MISSING_TILE. A point on the
    /// southern or western edge of a tile that is missing or failed to load
    /// is answered by the neighbour whose northern or eastern edge holds it.
    /// A point that only a tile which failed to load could answer is HGT_VOID.
    /// A folder that holds GeoTIFF tiles (Copernicus and the like) answers
    /// on each product's own lattice, the finest tile first (see GetHeight);
    /// a float product's height is rounded half up here.
    wxInt16 GetAltitude(double latitude, double longitude);
    /// The height at a point as GetAltitude finds it, with the fraction that
    /// a float product's tiles give (a whole number from every other tile),
    /// or HGT_VOID or HGT_MISSING_TILE.
    /// Where tiles overlap, the one with the smallest cells answers; among
    /// equal cells, the .hgt tiles in the order of TileFolder, then NASADEM,
    /// then GeoTIFF tiles by file name. A point on a tile's own samples is
    /// answered before one in the strip between two tiles; a strip's samples
    /// across the edge come from the neighbouring tile, or, where none is,
    /// from the tile's own edge.
    double GetHeight(double latitude, double longitude);
    /// The file name of the tile that a point in a missing tile needs, in
    /// the folder's product (GetMissingFiles): N45E006.hgt, or a Copernicus
    /// name in a Copernicus folder.
    wxString MissingFileName(double latitude, double longitude);
    /// Whether the folder holds GeoTIFF tiles (read a block at a time for points).
    bool HasRasters();
    /// Whether some tile of the folder has heights with fractions (floats).
    bool HasFractions();
    /// Starts fetching the samples a GetAltitude at this point will read,
    /// when the point lies in the tile of the previous lookup (a batch of
    /// scattered points in one tile then waits for memory once). Loads
    /// nothing and reports nothing.
    void Prefetch(double latitude, double longitude) const;
    /// "Error: Invalid Path to SRTM HGT Files: %s" with `folder`, naming `operation`.
    static void ReportInvalidFolder(const char* operation, const wxString& folder);
    /// The tile folder is named and exists; otherwise ReportInvalidFolder.
    static bool CheckFolder(const char* operation, const wxString& folder);
    /// Tiles loaded from now on have their voids filled up to `distance`
    /// samples away (0: left as they are, as by default).
    /// With `everyVoid`, every void sample is filled, however far from its
    /// edge (VoidFill); FilledBeyond counts those beyond the distance.
    void SetVoidFill(int distance, bool everyVoid = false)
    {
        m_fillDistance = distance;
        m_fillEveryVoid = everyVoid;
    }
    /// Samples filled beyond the fill distance in the tiles loaded since Clear.
    std::size_t FilledBeyond() const { return m_filledBeyond; }
    /// Lookups answer the nearest sample instead of interpolating, with
    /// the same rules for tile edges and missing tiles.
    void SetNearest(bool nearest)
    {
        m_nearest = nearest;
        m_cubic = false;
        m_lastValid = false;   // the tile in use is asked again, and how
    }
    /// Between samples: bilinear (as by default), the nearest sample, or a
    /// cubic convolution of the 16 samples around the point (Keys, a =
    /// -0.5). Where one of the 16 is a void or lies beyond a .hgt tile's
    /// edges, the bilinear height answers.
    void SetInterpolation(Interpolation interpolation)
    {
        SetNearest(interpolation == Interpolation::Nearest);
        m_cubic = interpolation == Interpolation::Cubic;
    }
    /// A grid on a tile's own lattice (null: none, as by default): a tile on
    /// that lattice gives the nearest sample, which is the one a grid point
    /// is on, so its samples are copied; any other is interpolated onto it,
    /// and named by InterpolatedTiles (from now until the next call).
    void SetNativeLattice(const NativeLattice* lattice);
    /// The file names of the tiles interpolated onto the native lattice.
    std::vector<wxString> InterpolatedTiles() const
    {
        return std::vector<wxString>(m_interpolated.begin(), m_interpolated.end());
    }
    /// Whether an export reads its tiles a window of rows at a time (true,
    /// as by default: a grid goes north to south), or whole (points that
    /// go anywhere in a tile).
    void SetRowWindows(bool windows) { m_rowWindows = windows; }
    /// At most `bytes` of tile samples stay loaded (0: no limit, as by
    /// default): loading one more drops the tiles used longest ago, which
    /// a later lookup loads again. At least the tile in use stays.
    void SetMemoryBudget(std::size_t bytes) { m_budget = bytes; }
    /// The bytes of tile samples loaded now.
    std::size_t LoadedBytes() const { return m_loadedBytes; }
    /// Drops every cached tile and the invalid-folder mark.
    void Clear();
    /// True while the folder is set, exists and was not rejected by the latest lookup.
    bool IsValid();
    /// File names (N45E006.hgt) of the tiles that the grid's sample points
    /// need and the folder lacks, south to north and west to east, each
    /// once. A tile is not needed for a point on its southern or western
    /// edge that a present neighbour holds on its own edge.
    wxArrayString GetMissingFiles(double bottom, double top, double left, double right,
                                  double resolution) const;
    /// The same for `grid`. In a folder of one named product only (a
    /// Copernicus folder), the names are that product's file names; in a
    /// folder with GeoTIFF tiles a point is missing only when no tile's
    /// samples, nor the strip beside them, hold it.
    wxArrayString GetMissingFiles(const GridGeometry& grid) const;
    /// The south-west corners of the tiles GetMissingFiles finds, with the
    /// edge rule of tiles of `product` (a Copernicus tile holds its northern
    /// edge, an SRTM tile both): the tiles of that product that would make
    /// the grid whole.
    std::vector<std::pair<int, int>> GetMissingCells(const GridGeometry& grid, TileProduct product) const;

    // ---- grid exports
    /// While one lives, the file system is asked whether the folder exists
    /// only through AskFolder, and the lookups reuse its answer.
    class ExportScope
    {
    public:
        explicit ExportScope(HGTList& tiles) : m_tiles(tiles) { tiles.BeginExport(); }
        ~ExportScope() { m_tiles.EndExport(); }
        ExportScope(const ExportScope&) = delete;
        ExportScope& operator=(const ExportScope&) = delete;

    private:
        HGTList& m_tiles;
    };
    /// Whether the folder exists now; kept for the lookups.
    bool AskFolder();
    /// How many tile files have been read so far.
    unsigned long Loads() const { return m_loads; }
    /// True when a tile file present in the folder failed to load since
    /// the last Clear.
    bool HadLoadFailure() const;
    /// Releases the tiles lying wholly north of `latitude`: the rows of a
    /// grid go north to south and never come back to them.
    void ReleaseNorthOf(double latitude);

private:
    void BeginExport();
    void EndExport();
    bool FolderExists();
    /// The tile whose south-west corner is (floorLatitude, floorLongitude),
    /// loaded on first use; null when it is missing or failed to load.
    const wxHGTFile* FindOrLoad(int floorLatitude, int floorLongitude);
    /// Marks a loaded tile as just used, for the memory budget.
    void Used(const wxString& name);
    /// Drops the tiles used longest ago, but `keep` (or the GeoTIFF tile
    /// `keepRaster`), while over the budget.
    void KeepWithinBudget(const wxString& keep, int keepRaster);
    /// A point of a tile that is missing (or failed to load, `failed`):
    /// from a neighbour holding it on its edge, if it lies on one.
    wxInt16 FromNeighbours(double latitude, double longitude, int floorLatitude, int floorLongitude, bool failed);

    // The folder as the file system sees it, converted once per change.
    wxString m_statFolder;
    std::string m_statPath;
    // The tile files of m_folder, listed on first need until Clear.
    std::unique_ptr<TileFolder> m_index;
    wxString m_indexFolder;
    // Names of the tiles whose file was present but did not load.
    std::set<wxString> m_failedTiles;
    unsigned long m_loads = 0;
    int m_fillDistance = 0;
    bool m_fillEveryVoid = false;
    std::size_t m_filledBeyond = 0;
    bool m_nearest = false;
    bool m_cubic = false;
    bool m_rowWindows = true;
    // The native lattice, and the tiles interpolated onto it.
    std::unique_ptr<NativeLattice> m_native;
    std::set<wxString> m_interpolated;
    wxString m_lastInterpolated;
    bool m_lastNearest = false;   // the nearest sample of m_lastTile
    std::vector<signed char> m_rasterOnLattice;   // per raster: -1 not asked yet, 0 no, 1 yes
    /// Whether a lookup in this .hgt tile takes the nearest sample: all do
    /// when asked, and those on the native lattice.
    bool NearestIn(const wxHGTFile& tile);
    /// The same for GeoTIFF `raster` (shifted by `shift` degrees of longitude).
    bool NearestInRaster(int raster, double shift);
    // The memory budget: the bytes of samples loaded, and each loaded
    // tile's latest use (a count of uses, not a time).
    std::size_t m_budget = 0;
    std::size_t m_loadedBytes = 0;
    unsigned long m_uses = 0;
    std::map<wxString, unsigned long> m_lastUse;
    // ---- folders with GeoTIFF tiles
    /// A tile that may answer in a 1-degree cell: a .hgt tile (raster -1)
    /// or a GeoTIFF (its index in the folder's rasters), in the order in
    /// which they are asked.
    struct Candidate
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
    using CellMap = std::map<std::pair<int, int>, std::vector<Candidate>>;
    /// Each 1-degree cell's candidates, from a folder's listing.
    static void BuildCells(const TileFolder& folder, CellMap& cells);
    /// Whether a candidate's samples, or the strip beside them, hold a point.
    static bool Covers(const TileFolder& folder, const Candidate& c, double latitude, double longitude);
    /// The missing cells of a folder with GeoTIFF tiles, or of any folder
    /// for tiles of a product other than SRTM.
    static std::vector<std::pair<int, int>> MixedMissing(const TileFolder& folder, const GridGeometry& grid,
                                                         TileProduct naming);
    /// The missing cells of a folder of .hgt tiles only, for .hgt tiles.
    static std::vector<std::pair<int, int>> HgtMissing(const TileFolder& folder, const GridGeometry& grid);
    void Index();
    double MixedHeight(double latitude, double longitude);
    /// The height from candidate `c` when it holds the point (on its own
    /// samples, or with `strips` in the strip beside them); false otherwise.
    bool HeightFrom(const Candidate& c, double latitude, double longitude, bool strips, double& height);
    /// A sample across a raster's edge: from any other tile whose own
    /// samples hold the point; false when none does.
    bool SampleElsewhere(int exclude, double latitude, double longitude, double& height);
    LatticeTile* Lattice(int raster);
    const std::vector<Candidate>* CellCandidates(int floorLatitude, int floorLongitude) const;
    void ReleaseLattice(int raster);

    bool m_mixed = false;   ///< the folder holds GeoTIFF tiles
    bool m_fractions = false;
    CellMap m_cells;
    std::set<std::pair<int, int>> m_failedCells;   ///< cells of named GeoTIFFs refused
    std::vector<unsigned long> m_latticeUse;   ///< each loaded GeoTIFF tile's latest use
    int m_pinned = -1;   ///< the GeoTIFF tile a lookup reads from while it asks its neighbours
    bool m_refusedUsed = false;   ///< a lookup fell in the cell of a GeoTIFF refused
    std::vector<std::unique_ptr<LatticeTile>> m_lattices;
    std::vector<char> m_latticeFailed;
    const std::vector<Candidate>* m_lastCell = nullptr;
    double m_lastHeight = 0;
    bool m_reportedRefusals = false;

    // Grid exports: the latest answer of AskFolder, used instead of asking.
    bool m_exporting = false;
    bool m_folderAnswer = false;
    // The tile of the previous lookup: consecutive lookups mostly fall in
    // the same tile, and a cache entry never changes until it is dropped.
    bool m_lastValid = false;
    int m_lastLatitude = 0;
    int m_lastLongitude = 0;
    const wxHGTFile* m_lastTile = nullptr;
    bool m_lastFailed = false;   ///< the last lookup's tile is there but did not load
    // The degree ReleaseNorthOf last released above.
    bool m_releasedBandValid = false;
    int m_releasedBand = 0;
};

#endif
