// The tiles of one folder, shared by every thread that reads it.
#include "tiles/TileStore.h"

#include <algorithm>

#include <wx/filename.h>

#include "files/kvLog.h"
#include "platform/kvPlatform.h"
#include "tiles/LatticeTile.h"
#include "tiles/TileCoordinates.h"
#include "tiles/wxHGTFile.h"

namespace
{
const char* const kLookup = "HGTList::GetAltitude";

// The memory a tile's samples take: their room is whole huge pages, so a
// 3-arc-second tile's 2.9 MB takes 4 MB once read.
std::size_t SampleBytes(const wxHGTFile& tile)
{
    // The argument counts samples, not bytes: a 3-arc-second tile of 1201 by 1201 passes
    // 1,442,401. A tile without samples counts as 0 towards the budget.
    return tile.Samples() ? kvPlatform::SamplesRoom(static_cast<std::size_t>(tile.Size()) * tile.Size()) : 0;
}

void ReportRaster(const wxString& path, const std::string& why)
{
    KV_LOG_ERROR(kLookup)("Error: Cannot use GeoTIFF tile %s: %s", path, wxString::FromUTF8(why));
}
}

TileStore::Index::Index(const wxString& folderPath) : folder(folderPath)
{
    // A folder whose only GeoTIFFs were refused is mixed too, so that their cells are still known
    // to a lookup.
    mixed = !folder.Rasters().empty() || !folder.Refusals().empty();
    for (const TileFolder::Refusal& r : folder.Refusals())
    {
        ProductName name;
        // A refused file can only be placed by its name. One whose name gives no cell sets a flag
        // for the whole folder instead.
        if (TileProducts::OfName(wxFileName(r.path).GetFullName(), name) && name.hasCell)
            refusedCells.insert({name.south, name.west});
        else
            unplacedRefusals = true;
    }
    if (!mixed)
        return;
    cells = TileCells::Build(folder);
    for (const TileFolder::Raster& r : folder.Rasters())
        fractions |= r.info.floating;
}

TileStore::TileStore(const wxString& folder) : m_folder(folder)
{
}

TileStore::~TileStore() = default;

std::shared_ptr<const TileStore::Index> TileStore::GetIndex()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return IndexLocked();
}

// The caller holds m_lock, which cannot be taken twice by one thread: Hgt and HgtOwn, holding it
// already, must come here and not to GetIndex. The folder is listed under the lock, so threads
// arriving together share one listing and its warnings are logged once.
std::shared_ptr<const TileStore::Index> TileStore::IndexLocked()
{
    if (!m_index)
    {
        auto index = std::make_shared<Index>(m_folder);
        // Raster compares this number with the store's. An index made at generation 0 is turned
        // away once a refresh has moved the store to 1.
        index->generation = m_generation.load(std::memory_order_relaxed);
        for (const TileFolder::Refusal& r : index->folder.Refusals())
            ReportRaster(r.path, r.why);
        // What libtiff warned of in a file that is used: passed on, once a
        // listing, as the program's own warnings.
        for (const TileFolder::Raster& r : index->folder.Rasters())
            for (const std::string& warning : r.warnings)
                KV_LOG_AT(Warning, kLookup)("Warning: GeoTIFF tile %s: %s", r.path, wxString::FromUTF8(warning));
        m_index = std::move(index);
    }
    return m_index;
}

void TileStore::Refresh()
{
    std::lock_guard<std::mutex> hold(m_lock);
    RefreshLocked();
}

bool TileStore::RefreshIfChanged()
{
    // GetIndex takes and releases the lock itself, so the folder is checked for changes without
    // holding up other threads. The shared pointer keeps this listing alive even if another thread
    // refreshes meanwhile.
    const std::shared_ptr<const Index> index = GetIndex();
    if (!index->folder.Changed())
        return false;
    std::lock_guard<std::mutex> hold(m_lock);
    // Another thread may have listed it again meanwhile: once is enough.
    if (m_index == index)
        RefreshLocked();
    return true;
}

// The caller holds m_lock. Only the store's own references go, and the folder is listed again at
// the next IndexLocked, not here. Forgetting the failures lets a repaired file be tried again.
void TileStore::RefreshLocked()
{
    m_index.reset();
    m_loaded.clear();
    m_failed.clear();
    // Goes to zero together with m_loaded; otherwise KeepWithinBudget would evict new tiles to
    // make up for bytes no longer held.
    m_loadedBytes = 0;
    m_loadFailed = false;
    m_generation.fetch_add(1, std::memory_order_acq_rel);
}

std::shared_ptr<const wxHGTFile> TileStore::Hgt(int south, int west, bool& failed)
{
    failed = false;
    if (!TileRowExists(south))
        return nullptr;   // nothing begins at the pole
    const wxString name = TileName(south, west);
    // The -1 keeps .hgt tiles apart from rasters, whose keys begin with their place in the
    // listing, from 0 up.
    const Key key{-1, name};
    std::lock_guard<std::mutex> hold(m_lock);
    const auto found = m_loaded.find(key);
    if (found != m_loaded.end())
    {
        Touch(found->second);
        return found->second.tile;
    }
    if (m_failed.count(key))
    {
        failed = true;
        return nullptr;
    }
    const wxString path = IndexLocked()->folder.Find(name);
    if (path.empty())
        return nullptr;
    // Loaded while the store is held: two threads asking for one tile read
    // its file once, and the budget is never passed by loads side by side.
    m_loads.fetch_add(1, std::memory_order_relaxed);
    auto tile = std::make_shared<wxHGTFile>();
    if (!tile->LoadFromFile(wxFileName(path), true))
    {
        // Gone since the listing: missing, as if never listed.
        if (wxFileName::FileExists(path))
        {
            // Remembered so that later lookups return at once without reading the file again,
            // until a refresh clears the set.
            m_failed.insert(key);
            m_loadFailed = true;
            failed = true;
        }
        return nullptr;
    }
    // The corner comes from the tile's name, whatever the letter case of
    // its file (n44w072.hgt is N44W072).
    tile->m_southLatitude = static_cast<wxInt16>(south);
    tile->m_westLongitude = static_cast<wxInt16>(west);
    // Voids are filled while this thread alone has the tile. Once it is in m_loaded other threads
    // read it without a lock, so its samples must not change after that.
    tile->FillVoids(m_fillDistance, m_fillEveryVoid);
    m_filledBeyond += tile->m_filledBeyond;
    Entry& e = m_loaded[key];
    e.tile = tile;
    e.bytes = SampleBytes(*tile);
    m_loadedBytes += e.bytes;
    Touch(e);
    KeepWithinBudget(key);
    return tile;
}

// Unlike Hgt, this reads the file with the lock released, so a long read does not stall other
// lookups. The path and fill settings are therefore copied under the lock first. The tile is not
// entered in m_loaded and does not count towards the budget.
std::unique_ptr<wxHGTFile> TileStore::HgtOwn(int south, int west, bool rows, bool& failed)
{
    failed = false;
    if (!TileRowExists(south))
        return nullptr;
    const wxString name = TileName(south, west);
    wxString path;
    int fillDistance = 0;
    bool fillEveryVoid = false;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_failed.count({-1, name}))
        {
            failed = true;
            return nullptr;
        }
        path = IndexLocked()->folder.Find(name);
        fillDistance = m_fillDistance;
        fillEveryVoid = m_fillEveryVoid;
    }
    if (path.empty())
        return nullptr;
    m_loads.fetch_add(1, std::memory_order_relaxed);
    auto tile = std::make_unique<wxHGTFile>();
    if (!(rows ? tile->OpenRows(wxFileName(path)) : tile->LoadFromFile(wxFileName(path), true)))
    {
        if (wxFileName::FileExists(path))
        {
            // NoteFailure locks m_lock itself, so it must be called after the block above has
            // released it.
            NoteFailure(name);
            failed = true;
        }
        return nullptr;
    }
    tile->m_southLatitude = static_cast<wxInt16>(south);
    tile->m_westLongitude = static_cast<wxInt16>(west);
    if (!rows)
    {
        tile->FillVoids(fillDistance, fillEveryVoid);
        std::lock_guard<std::mutex> hold(m_lock);
        m_filledBeyond += tile->m_filledBeyond;
    }
    return tile;
}

void TileStore::NoteFailure(const wxString& name)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_failed.insert({-1, name});
    m_loadFailed = true;
}

std::shared_ptr<LatticeTile> TileStore::Raster(const Index& index, int raster)
{
    const TileFolder::Raster& r = index.folder.Rasters()[static_cast<std::size_t>(raster)];
    const Key key{raster, r.path};
    std::lock_guard<std::mutex> hold(m_lock);
    // A raster number is only a place in one listing; in a newer one it may mean another file.
    // Null here is no failure, and nothing is marked as failed.
    if (index.generation != m_generation.load(std::memory_order_relaxed))
        return nullptr;   // a listing since: the caller asks again with it
    const auto found = m_loaded.find(key);
    if (found != m_loaded.end())
    {
        Touch(found->second);
        return found->second.raster;
    }
    // Room is made before a block is decoded, from what the header says
    // the raster will hold, not after.
    if (!m_failed.count(key))
        KeepWithinBudget(key, LatticeTile::PlanFor(r.info, LatticeTile::Holding::Blocks, m_budget).bytes);
    std::shared_ptr<LatticeTile> tile = LoadRaster(r, key, LatticeTile::Holding::Blocks);
    if (!tile)
        return nullptr;
    Entry& e = m_loaded[key];
    e.raster = tile;
    e.bytes = tile->Bytes();
    m_loadedBytes += e.bytes;
    Touch(e);
    // Checked again with the bytes the loaded raster reports, which may differ from those planned.
    KeepWithinBudget(key);
    return tile;
}

// The raster is opened under the lock but not entered in m_loaded, so it takes nothing from the
// budget. A failure is marked under the same key as in Raster, so neither way tries that file
// again before a refresh.
std::unique_ptr<LatticeTile> TileStore::RasterRows(const Index& index, int raster)
{
    const TileFolder::Raster& r = index.folder.Rasters()[static_cast<std::size_t>(raster)];
    std::lock_guard<std::mutex> hold(m_lock);
    return LoadRaster(r, {raster, r.path}, LatticeTile::Holding::Rows);
}

// The caller holds m_lock. A raster that failed before returns null silently, which is what keeps
// the report to one per listing.
std::unique_ptr<LatticeTile> TileStore::LoadRaster(const TileFolder::Raster& r, const Key& key,
                                                  LatticeTile::Holding holding)
{
    if (m_failed.count(key))
        return nullptr;
    m_loads.fetch_add(1, std::memory_order_relaxed);
    auto tile = std::make_unique<LatticeTile>(r);
    std::string why;
    if (!tile->Load(holding, why, m_budget))
    {
        ReportRaster(r.path, why);
        m_failed.insert(key);
        m_loadFailed = true;
        return nullptr;
    }
    return tile;
}

void TileStore::RasterFailed(const Index& index, int raster)
{
    const TileFolder::Raster& r = index.folder.Rasters()[static_cast<std::size_t>(raster)];
    std::lock_guard<std::mutex> hold(m_lock);
    m_failed.insert({raster, r.path});
    m_loadFailed = true;
}

// With a budget of 10 MB and 8 MB held, a new 4 MB tile makes 12, so the entry with the lowest use
// count goes; if it held 4 MB, 8 remain. Only the store's reference is dropped: the memory comes
// back when the last holder lets go, which is why evictions are counted for callers to follow.
void TileStore::KeepWithinBudget(const Key& keep, std::size_t incoming)
{
    while (m_budget > 0 && m_loadedBytes + incoming > m_budget)
    {
        auto oldest = m_loaded.end();
        for (auto it = m_loaded.begin(); it != m_loaded.end(); ++it)
            if (it->first != keep && (oldest == m_loaded.end() || it->second.used < oldest->second.used))
                oldest = it;
        if (oldest == m_loaded.end())
            return;   // the tile just loaded stays, whatever its size
        // A raster read by blocks can fail long after it was loaded. The failure is copied to
        // m_failed before the entry goes, or it would be forgotten and the file opened again.
        if (oldest->second.raster && oldest->second.raster->Failed())
        {
            m_failed.insert(oldest->first);
            m_loadFailed = true;
        }
        m_loadedBytes -= oldest->second.bytes;
        m_loaded.erase(oldest);
        m_evictions.fetch_add(1, std::memory_order_acq_rel);
    }
}

void TileStore::SetMemoryBudget(std::size_t bytes)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_budget = bytes;
    // No key begins with -2, so every entry may go, even the one used last. A budget of 0 lets
    // nothing go.
    KeepWithinBudget(Key{-2, wxString()});   // no tile is kept beyond it
}

void TileStore::SetVoidFill(int distance, bool everyVoid)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (distance == m_fillDistance && everyVoid == m_fillEveryVoid)
        return;
    m_fillDistance = distance;
    m_fillEveryVoid = everyVoid;
    // Only .hgt tiles are filled, so rasters stay. Counting each removal makes samplers drop tiles
    // filled under the old settings. Since erase already returns the next entry, the iterator
    // advances only in the other branch.
    for (auto it = m_loaded.begin(); it != m_loaded.end();)
        if (it->second.tile)
        {
            m_loadedBytes -= it->second.bytes;
            it = m_loaded.erase(it);
            m_evictions.fetch_add(1, std::memory_order_acq_rel);
        }
        else
            ++it;
}

bool TileStore::FillsVoids() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_fillDistance > 0;
}

std::size_t TileStore::LoadedBytes() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_loadedBytes;
}

std::size_t TileStore::FilledBeyond() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_filledBeyond;
}

bool TileStore::HadLoadFailure() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_loadFailed)
        return true;
    // Rasters still held may have failed on a block since loading without m_loadFailed being set,
    // so each is asked.
    for (const auto& entry : m_loaded)
        if (entry.second.raster && entry.second.raster->Failed())
            return true;
    return false;
}
