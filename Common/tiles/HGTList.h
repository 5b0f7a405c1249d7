#ifndef HGT_LIST_H
#define HGT_LIST_H

#include <algorithm>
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
#include "tiles/TileCoordinates.h"
#include "tiles/TileProducts.h"
#include "tiles/TileSampler.h"
#include "tiles/TileStore.h"
#include "tiles/wxHGTFile.h"

struct GridGeometry;

/// Lookups between two questions to the file system whether the tile
/// folder is still there (a grid's row, a run of points): a question costs
/// as much as a few hundred lookups.
constexpr int kFolderCheckInterval = 4096;

/// The tiles of one folder, loaded on first use; heights are looked up
/// anywhere on the globe by the tile that covers the point. The face that
/// the window, the exports and the commands know: the folder's tiles live
/// in a TileStore (its own, or one shared with other threads), and this
/// list's lookups are a TileSampler over it.
class HGTList
{
public:
    wxString m_folder;
    /// Tile name (N45E006) to a tile this list holds, or to null for a tile
    /// whose file was missing or could not be loaded. Only ever added to
    /// until Clear, except that a grid export drops the tiles its rows have
    /// passed, and a memory budget the tiles used longest ago.
    TileSampler::TileMap m_tiles;
    bool m_invalidFolder = false;

    HGTList();
    /// A list over `store`, shared with other lists (other threads): its
    /// folder is the store's, and Clear keeps the store's tiles.
    explicit HGTList(std::shared_ptr<TileStore> store);
    ~HGTList();
    HGTList(const HGTList&) = delete;
    HGTList& operator=(const HGTList&) = delete;

    /// "N45E006" for the tile holding (latitude, longitude).
    static wxString GetTileName(double latitude, double longitude);
    /// The height at a point, HGT_VOID or HGT_MISSING_TILE (see
    /// TileSampler::Height for the rules between tiles). A point that only
    /// a tile which failed to load could answer is HGT_VOID. A float
    /// product's height is rounded half up here.
    wxInt16 GetAltitude(double latitude, double longitude)
    {
        const double h = Lookup(latitude, longitude);
        if (h == HGT_VOID || h == HGT_MISSING_TILE || !m_sampler.LastMixed())
            return static_cast<wxInt16>(h);
        // Kept within the range of a tile's own heights.
        return static_cast<wxInt16>(std::min(32767, std::max(-32766, RoundHalfUp(h))));
    }
    /// The height at a point as GetAltitude finds it, with the fraction that
    /// a float product's tiles give (a whole number from every other tile),
    /// or HGT_VOID or HGT_MISSING_TILE.
    double GetHeight(double latitude, double longitude)
    {
        const double h = Lookup(latitude, longitude);
        if (h == HGT_VOID || h == HGT_MISSING_TILE)
            return h;
        // Kept within the range of a tile's own heights, as GetAltitude keeps them.
        return std::min(32767.0, std::max(-32766.0, h));
    }
    /// The file name of the tile that a point in a missing tile needs, in
    /// the folder's product (GetMissingFiles): N45E006.hgt, or a Copernicus
    /// name in a Copernicus folder.
    wxString MissingFileName(double latitude, double longitude);
    /// Whether the folder holds GeoTIFF tiles (read a block at a time for points).
    bool HasRasters();
    /// Whether some tile of the folder has heights with fractions (floats).
    bool HasFractions();
    /// Starts fetching the samples a GetAltitude at this point will read,
    /// when the point lies in the tile of the previous lookup. Loads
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
    void SetVoidFill(int distance, bool everyVoid = false);
    /// Samples filled beyond the fill distance in the tiles loaded since Clear.
    std::size_t FilledBeyond();
    /// Lookups answer the nearest sample instead of interpolating, with
    /// the same rules for tile edges and missing tiles.
    void SetNearest(bool nearest)
    {
        SetInterpolation(nearest ? Interpolation::Nearest : Interpolation::Bilinear);
    }
    /// Between samples: bilinear (as by default), the nearest sample, or a
    /// cubic convolution of the 16 samples around the point (Keys, a =
    /// -0.5). Where one of the 16 is a void or lies beyond a .hgt tile's
    /// edges, the bilinear height answers.
    void SetInterpolation(Interpolation interpolation) { m_sampler.SetInterpolation(interpolation); }
    /// A grid on a tile's own lattice (null: none, as by default): a tile on
    /// that lattice gives the nearest sample, which is the one a grid point
    /// is on, so its samples are copied; any other is interpolated onto it,
    /// and named by InterpolatedTiles (from now until the next call).
    void SetNativeLattice(const NativeLattice* lattice) { m_sampler.SetNativeLattice(lattice); }
    /// The file names of the tiles interpolated onto the native lattice.
    std::vector<wxString> InterpolatedTiles() const { return m_sampler.InterpolatedTiles(); }
    /// Whether an export reads its tiles a window of rows at a time (true,
    /// as by default: a grid goes north to south), or whole (points that
    /// go anywhere in a tile).
    void SetRowWindows(bool windows) { m_sampler.SetRowWindows(windows); }
    /// At most `bytes` of tile samples stay loaded (0: no limit, as by
    /// default): loading one more drops the tiles used longest ago, which
    /// a later lookup loads again. At least the tile in use stays.
    void SetMemoryBudget(std::size_t bytes);
    /// The bytes of tile samples loaded now.
    std::size_t LoadedBytes();
    /// Drops every cached tile and the invalid-folder mark.
    void Clear();
    /// Lets go of the tiles this list holds, and nothing else: a list over a
    /// shared store that waits between requests holds no memory meanwhile.
    void LetGoTiles() { m_sampler.LetGoTiles(); }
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
    /// The store of m_folder (made now when there is none yet).
    const std::shared_ptr<TileStore>& Store();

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
    unsigned long Loads() const;
    /// True when a tile file present in the folder failed to load since
    /// the last Clear.
    bool HadLoadFailure() const;
    /// Releases the tiles lying wholly north of `latitude`: the rows of a
    /// grid go north to south and never come back to them.
    void ReleaseNorthOf(double latitude) { m_sampler.ReleaseNorthOf(latitude); }

private:
    void BeginExport();
    void EndExport();
    bool FolderExists();
    /// The sampler, over the store of m_folder: a list of its own makes a
    /// new store when the folder has changed.
    TileSampler& Sampler();
    /// A grid export's lookup without a call (its folder known to be
    /// there, its store the one BeginExport found), or LookupAsking's.
    double Lookup(double latitude, double longitude)
    {
        if (m_exporting && m_folderAnswer && !m_folder.empty())
        {
            m_invalidFolder = false;
            return m_sampler.Height(latitude, WrapLongitude(longitude));
        }
        return LookupAsking(latitude, longitude);
    }
    /// The lookup, the folder asked for first (and reported when it is not there).
    double LookupAsking(double latitude, double longitude);

    // The folder as the file system sees it, converted once per change.
    wxString m_statFolder;
    std::string m_statPath;
    // A store of this list's own (false: shared, and given).
    bool m_ownStore = true;
    std::shared_ptr<TileStore> m_store;
    TileSampler m_sampler;
    // What a store of its own is made with.
    int m_fillDistance = 0;
    bool m_fillEveryVoid = false;
    std::size_t m_budget = 0;
    // Loads by the stores let go since this list was made.
    unsigned long m_loadsBefore = 0;
    // Grid exports: the latest answer of AskFolder, used instead of asking.
    bool m_exporting = false;
    bool m_folderAnswer = false;
};

#endif
