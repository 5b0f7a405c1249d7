// Heights at single points, by the lookup the exports use.
#include "points/PointHeights.h"


#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

#include "points/PointsJob.h"

namespace
{
HGTList& Prepared(HGTList& tiles, Interpolation interpolation)
{
    tiles.SetInterpolation(interpolation);
    tiles.SetRowWindows(false);
    return tiles;
}

HGTList& Prepared(HGTList& tiles, const wxString& folder, Interpolation interpolation, std::size_t budget)
{
    tiles.m_folder = folder;
    tiles.SetMemoryBudget(budget);
    return Prepared(tiles, interpolation);
}
}

PointHeights::PointHeights(const wxString& folder, Interpolation interpolation, std::size_t budget)
    : m_scope(Prepared(m_tiles, folder, interpolation, budget))
{
}

PointHeights::PointHeights(std::shared_ptr<TileStore> store, Interpolation interpolation)
    : m_tiles(std::move(store)), m_scope(Prepared(m_tiles, interpolation))
{
}

std::optional<double> PointHeights::Lookup(double latitude, double longitude, PointsReport& report)
{
    if (m_goneNow || ++m_sinceFolderCheck == kFolderCheckInterval)
    {
        m_sinceFolderCheck = 0;
        m_goneNow = !m_tiles.AskFolder();
        if (m_goneNow && !m_folderGone)
            HGTList::ReportInvalidFolder("PointHeights::Lookup", m_tiles.m_folder);
        m_folderGone |= m_goneNow;
    }
    const double h = m_goneNow ? HGT_VOID : m_tiles.GetHeight(latitude, longitude);
    if (h == HGT_MISSING_TILE)
    {
        m_missing.insert(m_tiles.MissingFileName(latitude, longitude));
        ++report.inMissingTiles;
        return std::nullopt;
    }
    if (h == HGT_VOID)
    {
        ++report.noData;
        return std::nullopt;
    }
    ++report.heights;
    return h;
}

std::vector<wxString> PointHeights::MissingTiles() const
{
    return std::vector<wxString>(m_missing.begin(), m_missing.end());
}

namespace
{
// A point's tile as a number, for ordering and counting.
std::uint64_t TileKey(double latitude, double longitude)
{
    // Shifted as unsigned: a southern latitude is negative.
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(FloorToInt(latitude))) << 32) |
           static_cast<std::uint32_t>(FloorToInt(WrapLongitude(longitude)));
}

// The same, then the eighth of a degree within the tile, then the 64th
// within that: the points of a GeoTIFF tile's block come one after the
// other, and within it those near each other, whose samples share memory.
std::uint64_t BlockKey(double latitude, double longitude)
{
    longitude = WrapLongitude(longitude);
    const int la = FloorToInt(latitude * 64), lo = FloorToInt(longitude * 64);
    const auto tile = [](int parts) { return static_cast<std::uint32_t>(parts >= 0 ? parts / 64 : -((-parts + 63) / 64)); };
    const auto eighth = [](int parts) { return static_cast<std::uint64_t>((parts >> 3) & 7); };
    return (static_cast<std::uint64_t>(tile(la) & 0xFFFFFF) << 40) | (static_cast<std::uint64_t>(tile(lo) & 0xFFFFFF) << 16) |
           (eighth(la) << 9) | (eighth(lo) << 6) | (static_cast<std::uint64_t>(la & 7) << 3) |
           static_cast<std::uint64_t>(lo & 7);
}
}

bool PointHeights::TileCount::AddTile(double latitude, double longitude)
{
    m_south = std::floor(latitude);
    m_west = std::floor(longitude);
    if (m_tiles > kTilesInOrder)
        return true;
    const std::uint64_t key = TileKey(latitude, longitude);
    if (std::find(m_seen, m_seen + m_tiles, key) == m_seen + m_tiles)
        m_seen[m_tiles++] = key;
    return m_tiles > kTilesInOrder;
}

bool PointHeights::LookupAll(std::vector<Query>& queries, PointsReport& report, const std::atomic<bool>* stop)
{
    const std::size_t n = queries.size();
    TileCount count;
    for (std::size_t k = 0; k < n && !count.Add(queries[k].latitude, queries[k].longitude); ++k)
    {
    }
    std::vector<std::uint32_t> order;
    // GeoTIFF tiles are read a block at a time for points: a batch is
    // looked up a block after another, each read once, wherever its points lie.
    const bool blocks = m_tiles.HasRasters();
    if (count.Wanders() || (blocks && n > 1))
    {
        order.resize(n);
        std::iota(order.begin(), order.end(), 0u);
        if (blocks)
        {
            std::vector<std::uint64_t> keys(n);
            for (std::size_t k = 0; k < n; ++k)
                keys[k] = BlockKey(queries[k].latitude, queries[k].longitude);
            // Every other batch the blocks are visited the other way round:
            // it starts with those the batch before ended with, still kept.
            m_backwards = !m_backwards;
            if (m_backwards)
                std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return keys[a] > keys[b]; });
            else
                std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
        }
        else
            std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
                return TileKey(queries[a].latitude, queries[a].longitude) <
                       TileKey(queries[b].latitude, queries[b].longitude);
            });
    }
    const auto at = [&](std::size_t k) -> Query& { return order.empty() ? queries[k] : queries[order[k]]; };
    for (std::size_t k = 0; k < n; ++k)
    {
        // Asked to stop: a point every few, where each may load a tile.
        if (stop && k % 16 == 0 && stop->load(std::memory_order_relaxed))
            return false;
        // The samples of a point a few on start coming from memory now, so
        // that scattered points wait for it together.
        if (k + kBatch < n)
            Prefetch(at(k + kBatch).latitude, at(k + kBatch).longitude);
        Query& q = at(k);
        q.height = Lookup(q.latitude, q.longitude, report);
    }
    return true;
}
