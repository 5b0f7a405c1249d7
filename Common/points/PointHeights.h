#ifndef KV_POINT_HEIGHTS_H
#define KV_POINT_HEIGHTS_H

#include <atomic>
#include <cstddef>
#include <optional>
#include <set>
#include <vector>

#include <wx/string.h>

#include "tiles/HGTList.h"
#include "tiles/Interpolation.h"

struct PointsReport;

/// Heights at people's own points from a folder of tiles: the exports' own
/// lookup (or the nearest sample, or a cubic convolution), with the tiles in memory kept within a
/// budget, so that points that wander over the globe hold a few tiles only.
class PointHeights
{
public:
    /// Tile samples kept in memory by default: four 1-arc-second tiles (and
    /// the one being loaded), or forty-four 3-arc-second ones.
    static constexpr std::size_t kDefaultBudget = std::size_t(128) << 20;

    PointHeights(const wxString& folder, Interpolation interpolation, std::size_t budget = kDefaultBudget);
    /// Over a store shared with other threads (its budget is the store's).
    PointHeights(std::shared_ptr<TileStore> store, Interpolation interpolation);

    /// The height at a point, counted in `report` as a height, no data (a
    /// void, a tile that did not load, a folder gone) or a point in a
    /// missing tile, whose name is remembered for MissingTiles.
    std::optional<double> Lookup(double latitude, double longitude, PointsReport& report);

    /// One point of a batch, and its height once looked up.
    struct Query
    {
        double latitude, longitude;
        std::optional<double> height;
    };
    /// The heights of a batch of points, each counted as Lookup counts it.
    /// Points that wander over more tiles than the budget holds are looked
    /// up a tile at a time (each tile loaded once a batch, not once a
    /// point); the others in their order, the samples of each fetched a few
    /// points ahead. False, with the points not yet reached left without a
    /// height, when `stop` was set on the way.
    bool LookupAll(std::vector<Query>& queries, PointsReport& report, const std::atomic<bool>* stop = nullptr);
    /// A batch spread over more tiles than this is looked up a tile at a time.
    static constexpr std::size_t kTilesInOrder = 4;
    /// Counts the tiles that a batch's points visit, up to one more than
    /// may be looked up in order: a point in the degree square of the one
    /// before costs four comparisons.
    class TileCount
    {
    public:
        /// Adds a point; true once the points visit too many tiles.
        bool Add(double latitude, double longitude)
        {
            if (latitude >= m_south && latitude < m_south + 1 && longitude >= m_west && longitude < m_west + 1)
                return m_tiles > kTilesInOrder;
            return AddTile(latitude, longitude);
        }
        /// The points visit more tiles than are looked up in order.
        bool Wanders() const { return m_tiles > kTilesInOrder; }

    private:
        bool AddTile(double latitude, double longitude);
        double m_south = 1e9, m_west = 1e9;   // no square yet
        unsigned long long m_seen[kTilesInOrder + 1] = {};
        std::size_t m_tiles = 0;
    };

    /// A point that Lookup will be asked for soon: its samples start coming
    /// from memory now (HGTList::Prefetch).
    void Prefetch(double latitude, double longitude) const { m_tiles.Prefetch(latitude, longitude); }
    /// Points a reader holds back to look them up as a batch, each
    /// prefetched when it is read.
    static constexpr std::size_t kBatch = 16;

    /// File names (N45E006.hgt) of the missing tiles points fell in, each
    /// once, in the order the window lists missing tiles.
    std::vector<wxString> MissingTiles() const;
    /// Points between two questions to the file system about the folder.
    static constexpr unsigned kFolderCheckInterval = ::kFolderCheckInterval;

    /// The folder was found gone at some check (reported then, once): the
    /// points looked up while it was gone have no height. While it is gone
    /// the folder is asked again at every point, and the heights come back
    /// with it.
    bool FolderGone() const { return m_folderGone; }

    /// The folder holds GeoTIFF tiles, whose blocks are read as points need
    /// them: a batch is best looked up whole (LookupAll), a block at a time.
    bool ReadsBlocks() { return m_tiles.HasRasters(); }

    /// The tile set, for its load counts and memory.
    HGTList& Tiles() { return m_tiles; }

private:
    HGTList m_tiles;
    /// The file system is asked whether the folder is still there once
    /// every kFolderCheckInterval points, not at each one.
    HGTList::ExportScope m_scope;
    unsigned m_sinceFolderCheck = 0;
    bool m_folderGone = false;
    bool m_goneNow = false;
    bool m_backwards = false;   ///< the last batch's blocks were visited from the last
    std::set<wxString> m_missing;
};

#endif
