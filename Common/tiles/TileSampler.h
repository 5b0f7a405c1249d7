#ifndef KV_TILE_SAMPLER_H
#define KV_TILE_SAMPLER_H

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include <wx/string.h>

#include "tiles/Interpolation.h"
#include "tiles/NativeLattice.h"
#include "tiles/TileStore.h"
#include "tiles/TileCoordinates.h"
#include "tiles/wxHGTFile.h"

class LatticeTile;

/// Heights anywhere from a tile store, for one caller (a thread, a request,
/// an export): cheap to make, never shared between threads. It asks the
/// store for the tiles a lookup needs and keeps them while it uses them;
/// how it interpolates, the native lattice and the edge rules between tiles
/// are its own settings, never the store's.
class TileSampler
{
public:
    /// Tile name (N45E006) to a tile this sampler holds, or to null for a
    /// tile whose file was missing or could not be loaded.
    using TileMap = std::map<wxString, std::shared_ptr<const wxHGTFile>>;

    /// A sampler over `store`; the tiles it holds are listed in `tiles`
    /// (a map of its own when null).
    explicit TileSampler(std::shared_ptr<TileStore> store, TileMap* tiles = nullptr);
    ~TileSampler();
    TileSampler(const TileSampler&) = delete;
    TileSampler& operator=(const TileSampler&) = delete;

    TileStore& Store() const { return *m_store; }
    const std::shared_ptr<TileStore>& SharedStore() const { return m_store; }
    /// Lets go every tile held and reads from `store` from now on.
    void SetStore(std::shared_ptr<TileStore> store);
    /// Lets go every tile held (the store keeps what its budget allows).
    void Drop();
    /// Lets go of the tiles held, keeping what is known of those missing or
    /// refused and the listing: the next lookup asks the store again.
    void LetGoTiles();

    /// The height at a point with the fraction a float product's tiles
    /// give (a whole number from every other tile), HGT_VOID or
    /// HGT_MISSING_TILE, in one call. `longitude` is wrapped already
    /// (WrapLongitude); the folder is known to exist.
    /// Where tiles overlap, the one with the smallest cells answers; among
    /// equal cells, the .hgt tiles in the order of TileFolder, then
    /// NASADEM, then GeoTIFF tiles by file name. A point on a tile's own
    /// samples is answered before one in the strip between two tiles; a
    /// strip's samples across the edge come from the neighbouring tile,
    /// or, where none is, from the tile's own edge. A point on the southern
    /// or western edge of a .hgt tile that is missing or failed to load is
    /// answered by the neighbour whose northern or eastern edge holds it.
    double Height(double latitude, double longitude)
    {
        // The common case first, without a call: the .hgt tile of the
        // previous lookup (a grid's row stays in one for thousands).
        if (m_lastValid && m_lastTile && std::isfinite(latitude) && std::isfinite(longitude) &&
            FloorToInt(latitude) == m_lastLatitude && FloorToInt(longitude) == m_lastLongitude)
            return LastTileHeight(latitude, longitude);
        return FindHeight(latitude, longitude);
    }
    /// Whether the answers come from the mixed-product index (a folder
    /// with GeoTIFF tiles): their heights may have fractions to round.
    bool Mixed();
    /// The same, as the latest Height found it (no question to the store).
    bool LastMixed() const { return m_index && m_index->mixed; }
    /// Whether some tile of the folder has heights with fractions (floats).
    bool HasFractions();
    /// The file name of the tile that a point in a missing tile needs.
    wxString MissingFileName(double latitude, double longitude);
    /// Starts fetching the samples a lookup at this point will read, when
    /// it lies in the tile of the previous lookup. Loads nothing.
    void Prefetch(double latitude, double longitude) const;

    void SetInterpolation(Interpolation interpolation);
    /// See HGTList::SetNativeLattice.
    void SetNativeLattice(const NativeLattice* lattice);
    std::vector<wxString> InterpolatedTiles() const
    {
        return std::vector<wxString>(m_interpolated.begin(), m_interpolated.end());
    }
    /// A grid export reads its tiles a window of rows at a time, as its own
    /// (both true: the default for rows, set while an export runs);
    /// anything else shares whole tiles and blocks through the store.
    void SetRowWindows(bool windows) { m_rowWindows = windows; }
    void SetExporting(bool exporting) { m_exporting = exporting; }
    /// Releases this sampler's own tiles lying wholly north of `latitude`.
    void ReleaseNorthOf(double latitude);
    /// A tile met by this sampler did not load, or could not be read whole.
    bool HadLoadFailure() const;

private:
    using Candidate = TileCandidate;
    bool OwnTiles() const { return m_exporting && m_rowWindows; }
    /// Lets go of the listing and of what is known by its place in it.
    void ForgetListing();
    double FindHeight(double latitude, double longitude);
    double LastTileHeight(double latitude, double longitude) const
    {
        return OwnHeight(m_lastNearest ? m_lastTile->GetNearest(latitude, longitude)
                         : m_cubic     ? m_lastTile->GetCubic(latitude, longitude)
                                       : m_lastTile->GetAltitude(latitude, longitude));
    }
    /// The store's listing, and what this sampler holds from the one
    /// before when the store has listed the folder again.
    const TileStore::Index& Index();
    /// When the store has let tiles go, this sampler lets go of its own
    /// references too (at a change of tile), so memory follows the budget.
    void FollowEvictions();
    const wxHGTFile* FindOrLoad(int floorLatitude, int floorLongitude);
    bool IsFailed(int floorLatitude, int floorLongitude) const;
    double HgtHeight(double latitude, double longitude, int floorLatitude, int floorLongitude);
    double FromNeighbours(double latitude, double longitude, int floorLatitude, int floorLongitude, bool failed);
    bool NearestIn(const wxHGTFile& tile);
    bool NearestInRaster(int raster, double shift);
    double MixedHeight(double latitude, double longitude);
    bool HeightFrom(const Candidate& c, double latitude, double longitude, bool strips, double& height);
    /// The height at place `p` of a GeoTIFF candidate's lattice (left
    /// HGT_VOID where it has none, or where its file fails).
    void RasterHeight(const Candidate& c, LatticeTile& tile, const LatticePoint& p, double& height);
    bool HgtHeightFrom(const Candidate& c, double latitude, double longitude, bool strips, double& height);
    bool SampleElsewhere(int exclude, double latitude, double longitude, double& height);
    LatticeTile* Lattice(int raster);
    const std::vector<Candidate>* CellCandidates(int floorLatitude, int floorLongitude) const;

    std::shared_ptr<TileStore> m_store;
    std::shared_ptr<const TileStore::Index> m_index;
    TileMap m_ownMap;
    TileMap* m_tiles;
    std::set<wxString> m_failedTiles;   ///< of the null entries, those whose file is there but did not load
    unsigned long m_evictionsSeen = 0;
    // Settings.
    bool m_nearest = false;
    bool m_cubic = false;
    bool m_rowWindows = true;
    bool m_exporting = false;
    std::unique_ptr<NativeLattice> m_native;
    std::set<wxString> m_interpolated;
    wxString m_lastInterpolated;
    std::vector<signed char> m_rasterOnLattice;   ///< per raster: -1 not asked yet, 0 no, 1 yes
    // GeoTIFF tiles held, by index in the listing.
    std::vector<std::shared_ptr<LatticeTile>> m_lattices;
    std::vector<char> m_latticeFailed;
    bool m_refusedUsed = false;   ///< a lookup fell in the cell of a GeoTIFF refused
    // The tile of the previous lookup: consecutive lookups mostly fall in
    // the same tile.
    bool m_lastValid = false;
    int m_lastLatitude = 0;
    int m_lastLongitude = 0;
    const wxHGTFile* m_lastTile = nullptr;
    bool m_lastNearest = false;
    bool m_lastFailed = false;
    const std::vector<Candidate>* m_lastCell = nullptr;
    // The tile of the last lookup before LetGoTiles, not held: taken back
    // without asking the store while something else still holds it.
    std::weak_ptr<const wxHGTFile> m_recent;
    int m_recentLatitude = 0, m_recentLongitude = 0;
    wxString m_recentName;
    // The degree ReleaseNorthOf last released above.
    bool m_releasedBandValid = false;
    int m_releasedBand = 0;
};

#endif
