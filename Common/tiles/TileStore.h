#ifndef KV_TILE_STORE_H
#define KV_TILE_STORE_H

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <wx/string.h>

#include "tiles/TileCells.h"
#include "tiles/LatticeTile.h"
#include "tiles/TileFolder.h"

class wxHGTFile;

/// The tiles of one folder, shared by every thread and every lookup that
/// reads that folder: its listing, the tiles loaded from it within one
/// memory budget (those used longest ago go first), and the tiles that
/// could not be loaded. Safe to use from many threads at once. A tile it
/// hands out stays valid for as long as the caller holds it, even after the
/// store has let it go.
class TileStore
{
public:
    /// The folder's listing, as one lookup generation sees it.
    struct Index
    {
        explicit Index(const wxString& folder);
        TileFolder folder;
        TileCellMap cells;                        ///< each 1-degree cell's candidates (folders with GeoTIFFs)
        std::set<std::pair<int, int>> refusedCells;   ///< cells of named GeoTIFFs refused
        bool mixed = false;                       ///< the folder holds GeoTIFF tiles (or refused ones)
        bool unplacedRefusals = false;            ///< a refused GeoTIFF whose name gives no cell
        bool fractions = false;                   ///< some tile has heights with fractions
        unsigned long generation = 0;             ///< counts the listings of this store
    };

    explicit TileStore(const wxString& folder);
    ~TileStore();
    TileStore(const TileStore&) = delete;
    TileStore& operator=(const TileStore&) = delete;

    const wxString& Folder() const { return m_folder; }

    /// The listing, made on first need (GeoTIFFs refused then are reported
    /// once, naming `operation`).
    std::shared_ptr<const Index> GetIndex();
    /// Lists the folder again and lets every tile go: tiles added, renamed
    /// or replaced since are seen by the next lookup.
    void Refresh();
    /// Refresh, when the folder has changed since it was listed (a tile
    /// added, renamed or removed; see TileFolder::Changed). True when the
    /// listing in use is newer than the one the call began with.
    bool RefreshIfChanged();
    /// The number of the listing in use, which Refresh moves on.
    unsigned long Generation() const { return m_generation.load(std::memory_order_acquire); }

    /// The .hgt tile with south-west corner (south, west), whole, loaded on
    /// first need. Null when the folder lacks it, or when its file did not
    /// load (`failed` then, reported once when it was tried).
    std::shared_ptr<const wxHGTFile> Hgt(int south, int west, bool& failed);
    /// The same tile for one caller alone, not kept here: opened to be read
    /// a few rows at a time (`rows`: a grid going north to south), or whole.
    std::unique_ptr<wxHGTFile> HgtOwn(int south, int west, bool rows, bool& failed);
    /// GeoTIFF raster `raster` of `index`, held whole or by the blocks that
    /// lookups touch (either may be read from many threads at once); null
    /// when it cannot be read (reported once).
    std::shared_ptr<LatticeTile> Raster(const Index& index, int raster);
    /// The same raster read a window of rows at a time, for one caller.
    std::unique_ptr<LatticeTile> RasterRows(const Index& index, int raster);
    /// Marks a raster that failed while it was read (reported then).
    void RasterFailed(const Index& index, int raster);

    /// At most `bytes` of samples stay loaded (0: no limit, as by default).
    void SetMemoryBudget(std::size_t bytes);
    /// Tiles loaded from now on have their voids filled (see wxHGTFile::FillVoids);
    /// a change lets go of the tiles loaded before it.
    void SetVoidFill(int distance, bool everyVoid);
    /// Whether tiles are loaded with their voids filled (whole, then).
    bool FillsVoids() const;
    /// Bytes of samples held now.
    std::size_t LoadedBytes() const;
    /// Counts the times the store has let tiles go (budget, void fill):
    /// a caller then lets go of its own references too.
    unsigned long Evictions() const { return m_evictions.load(std::memory_order_acquire); }
    /// Tile files read so far (whole, by rows or by blocks).
    unsigned long Loads() const { return m_loads.load(std::memory_order_relaxed); }
    /// Samples filled beyond the fill distance in the tiles loaded.
    std::size_t FilledBeyond() const;
    /// A tile file present in the folder failed to load since the last Refresh.
    bool HadLoadFailure() const;
    /// Marks .hgt tile `name` as failed: a caller's own rows of it could
    /// not all be read (reported then).
    void NoteFailure(const wxString& name);

private:
    struct Entry
    {
        std::shared_ptr<const wxHGTFile> tile;
        std::shared_ptr<LatticeTile> raster;
        std::size_t bytes = 0;
        unsigned long used = 0;
    };
    using Key = std::pair<int, wxString>;   ///< (raster or -1, name or path)
    std::shared_ptr<const Index> IndexLocked();
    void RefreshLocked();
    /// Lets the tiles used longest ago go (never `keep`) until what is held,
    /// and `incoming` bytes about to be loaded, fit the budget.
    void KeepWithinBudget(const Key& keep, std::size_t incoming = 0);
    /// Opens raster `r` as `holding` says, the store held; null when it
    /// cannot be read (reported, and marked failed).
    std::unique_ptr<LatticeTile> LoadRaster(const TileFolder::Raster& r, const Key& key, LatticeTile::Holding holding);
    void Touch(Entry& e) { e.used = ++m_uses; }

    const wxString m_folder;
    mutable std::mutex m_lock;
    std::shared_ptr<const Index> m_index;
    std::atomic<unsigned long> m_generation{0};
    std::map<Key, Entry> m_loaded;
    std::set<Key> m_failed;
    std::size_t m_budget = 0;
    std::size_t m_loadedBytes = 0;
    unsigned long m_uses = 0;
    std::atomic<unsigned long> m_loads{0};
    std::atomic<unsigned long> m_evictions{0};
    int m_fillDistance = 0;
    bool m_fillEveryVoid = false;
    std::size_t m_filledBeyond = 0;
    bool m_loadFailed = false;
};

#endif
