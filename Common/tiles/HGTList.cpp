// The tile set: heights anywhere from a folder of tiles, loaded on first use.
#include "tiles/HGTList.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>
#include <vector>

#include <wx/filename.h>

#include "tiles/GridGeometry.h"
#include "tiles/LatticeTile.h"
#include "tiles/TileFolder.h"
#include "files/kvLog.h"
#include "platform/kvPlatform.h"

namespace
{
/// A run of grid rows (or columns) whose points fall in one degree: whether
/// any lies exactly on the degree (a tile's southern or western edge) and
/// whether any lies inside it.
struct Band
{
    int degree;
    bool edge;
    bool inside;
};

// Groups the values v(first) .. v(last) of a monotonic sequence into bands,
// by binary search, so that the cost follows the degrees crossed and not
// the number of rows or columns.
template <class Value>
void AddBands(std::vector<Band>& bands, int first, int last, bool increasing, Value v)
{
    int k = first;
    while (k <= last)
    {
        const int degree = FloorToInt(v(k));
        // The last index whose value is still in this degree.
        int lo = k, hi = last;
        while (lo < hi)
        {
            const int mid = lo + (hi - lo + 1) / 2;
            const double value = v(mid);
            if (increasing ? value < degree + 1.0 : value >= degree)
                lo = mid;
            else
                hi = mid - 1;
        }
        const double lowest = increasing ? v(k) : v(lo), highest = increasing ? v(lo) : v(k);
        bands.push_back({degree, lowest == degree, highest > degree});
        k = lo + 1;
    }
}

// Bands sorted south to north (or west to east), one per degree.
std::vector<Band> Merge(std::vector<Band> bands)
{
    std::sort(bands.begin(), bands.end(), [](const Band& a, const Band& b) { return a.degree < b.degree; });
    std::vector<Band> merged;
    for (const Band& b : bands)
    {
        if (!merged.empty() && merged.back().degree == b.degree)
        {
            merged.back().edge |= b.edge;
            merged.back().inside |= b.inside;
        }
        else
            merged.push_back(b);
    }
    return merged;
}

// The first index in [first, last + 1) whose longitude reaches `limit`.
int FirstFrom(const GridGeometry& g, int first, int last, double limit)
{
    int lo = first, hi = last + 1;
    while (lo < hi)
    {
        const int mid = lo + (hi - lo) / 2;
        if (g.Longitude(mid) >= limit)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}
}

HGTList::HGTList() = default;

HGTList::~HGTList()
{
    Clear();
}

wxString HGTList::GetTileName(double latitude, double longitude)
{
    // The letters follow the corner's sign, which is the point's sign (a
    // point below 0 has a corner below 0). The pole is in the N89 tiles,
    // and 180 is -180, in the W180 ones.
    return TileName(TileLatitudeOf(latitude), FloorToInt(WrapLongitude(longitude)));
}

void HGTList::ReportInvalidFolder(const char* operation, const wxString& folder)
{
    KV_LOG_ERROR(operation)("Error: Invalid Path to SRTM HGT Files: %s", folder);
}

bool HGTList::CheckFolder(const char* operation, const wxString& folder)
{
    if (!folder.empty() && wxDirExists(folder))
        return true;
    ReportInvalidFolder(operation, folder);
    return false;
}

bool HGTList::FolderExists()
{
    // A plain stat() answers what wxDirExists does, at a third of the cost.
    if (m_folder.empty())
        return false;
    if (m_folder != m_statFolder)
    {
        m_statFolder = m_folder;
        m_statPath = kvPlatform::FileSystemPath(m_folder);
    }
    return kvPlatform::IsFolder(m_statPath);
}

bool HGTList::AskFolder()
{
    m_folderAnswer = FolderExists();
    return m_folderAnswer;
}

void HGTList::BeginExport()
{
    m_exporting = true;
    AskFolder();
}

void HGTList::EndExport()
{
    m_exporting = false;
}

bool HGTList::IsValid()
{
    return !m_folder.empty() && (m_exporting ? m_folderAnswer : FolderExists()) && !m_invalidFolder;
}

wxInt16 HGTList::GetAltitude(double latitude, double longitude)
{
    m_invalidFolder = false;
    if (!(m_exporting ? m_folderAnswer && !m_folder.empty() : FolderExists()))
    {
        ReportInvalidFolder("HGTList::GetAltitude", m_folder);
        m_invalidFolder = true;
        return HGT_VOID;
    }
    longitude = WrapLongitude(longitude);
    // No tile holds a point without a finite position.
    if (!std::isfinite(latitude) || !std::isfinite(longitude))
        return HGT_VOID;
    const double tileLongitude = longitude;

    // The pole's degree is 90: no tile begins there, and the N89 tiles
    // below hold it on their northern edge.
    const int floorLatitude = FloorToInt(latitude);
    const int floorLongitude = FloorToInt(tileLongitude);
    if (!(m_lastValid && floorLatitude == m_lastLatitude && floorLongitude == m_lastLongitude))
    {
        Index();
        if (m_mixed)
        {
            m_lastCell = CellCandidates(floorLatitude, floorLongitude);
            m_lastTile = nullptr;
            m_lastFailed = false;
            m_lastValid = true;
            m_lastLatitude = floorLatitude;
            m_lastLongitude = floorLongitude;
        }
    }
    if (m_mixed)
    {
        m_lastHeight = MixedHeight(latitude, tileLongitude);
        if (m_lastHeight == HGT_VOID || m_lastHeight == HGT_MISSING_TILE)
            return static_cast<wxInt16>(m_lastHeight);
        // Kept within the range of a tile's own heights.
        return static_cast<wxInt16>(std::min(32767, std::max(-32766, RoundHalfUp(m_lastHeight))));
    }
    if (!(m_lastValid && floorLatitude == m_lastLatitude && floorLongitude == m_lastLongitude))
    {
        m_lastTile = FindOrLoad(floorLatitude, floorLongitude);
        m_lastNearest = m_lastTile && NearestIn(*m_lastTile);
        m_lastFailed = !m_lastTile && m_failedTiles.count(TileName(floorLatitude, floorLongitude)) != 0;
        m_lastValid = true;
        m_lastLatitude = floorLatitude;
        m_lastLongitude = floorLongitude;
        if (m_lastTile && m_budget > 0)
            Used(TileName(floorLatitude, floorLongitude));
    }
    if (m_lastTile)
        return OwnHeight(m_lastNearest ? m_lastTile->GetNearest(latitude, longitude)
                         : m_cubic     ? m_lastTile->GetCubic(latitude, longitude)
                                       : m_lastTile->GetAltitude(latitude, longitude));
    return FromNeighbours(latitude, tileLongitude, floorLatitude, floorLongitude, m_lastFailed);
}

double HGTList::GetHeight(double latitude, double longitude)
{
    const wxInt16 h = GetAltitude(latitude, longitude);
    if (!m_mixed || m_invalidFolder || h == HGT_VOID || h == HGT_MISSING_TILE)
        return h;
    // Kept within the range of a tile's own heights, as GetAltitude keeps them.
    return std::min(32767.0, std::max(-32766.0, m_lastHeight));
}

void HGTList::SetNativeLattice(const NativeLattice* lattice)
{
    m_native = lattice ? std::make_unique<NativeLattice>(*lattice) : nullptr;
    m_interpolated.clear();
    m_lastInterpolated.clear();
    m_rasterOnLattice.clear();
    m_lastValid = false;
}

bool HGTList::NearestIn(const wxHGTFile& tile)
{
    if (m_nearest)
        return true;
    if (!m_native)
        return false;
    const double steps = tile.Size() - 1;
    if (m_native->Holds(steps, steps, tile.m_southLatitude, tile.m_westLongitude))
        return true;
    if (m_lastInterpolated != tile.m_fileName)
    {
        m_lastInterpolated = tile.m_fileName;
        m_interpolated.insert(tile.m_fileName);
    }
    return false;
}

void HGTList::Prefetch(double latitude, double longitude) const
{
    if (!m_lastValid || !m_lastTile || !std::isfinite(latitude) || !std::isfinite(longitude))
        return;
    const double tileLongitude = WrapLongitude(longitude);
    if (FloorToInt(latitude) == m_lastLatitude && FloorToInt(tileLongitude) == m_lastLongitude)
        m_lastTile->Prefetch(latitude, longitude);
}

wxInt16 HGTList::FromNeighbours(double latitude, double longitude, int floorLatitude, int floorLongitude,
                                bool failed)
{
    const bool southEdge = latitude == floorLatitude;
    const bool westEdge = longitude == floorLongitude;
    // SRTM tiles repeat their edges: the tile below holds a southern-edge
    // point on its northern edge, the tile to the west a western-edge point
    // on its eastern edge, and at a corner the tile to the south-west too.
    // West of W180 is E179, whose eastern edge is at 180, not -180.
    const int west = WestOf(floorLongitude);
    const double westLongitude = floorLongitude == -180 ? longitude + 360 : longitude;
    const std::pair<int, int> neighbours[] = {
        {floorLatitude - 1, floorLongitude}, {floorLatitude, west}, {floorLatitude - 1, west}};
    if (!southEdge && !westEdge)
        return failed ? HGT_VOID : HGT_MISSING_TILE;   // the common case, a point inside the tile
    const bool holds[] = {southEdge, westEdge, southEdge && westEdge};
    bool anyFailed = failed;
    for (int k = 0; k < 3; ++k)
    {
        if (!holds[k])
            continue;
        if (const wxHGTFile* tile = FindOrLoad(neighbours[k].first, neighbours[k].second))
        {
            if (m_budget > 0)
                Used(TileName(neighbours[k].first, neighbours[k].second));
            const double at = k == 0 ? longitude : westLongitude;
            return OwnHeight(NearestIn(*tile) ? tile->GetNearest(latitude, at) : tile->GetEdgeAltitude(latitude, at));
        }
        anyFailed |= m_failedTiles.count(TileName(neighbours[k].first, neighbours[k].second)) != 0;
    }
    // A tile that is there but unreadable holds heights nobody can give:
    // no data, not sea level.
    return anyFailed ? HGT_VOID : HGT_MISSING_TILE;
}

const wxHGTFile* HGTList::FindOrLoad(int floorLatitude, int floorLongitude)
{
    // Nothing begins at the pole.
    if (!TileRowExists(floorLatitude))
        return nullptr;
    const wxString name = TileName(floorLatitude, floorLongitude);
    auto found = m_tiles.find(name);
    if (found != m_tiles.end())
        return found->second.get();

    Index();
    std::unique_ptr<wxHGTFile> tile;
    const wxString path = m_index->Find(name);
    if (!path.empty())
    {
        ++m_loads;
        tile = std::make_unique<wxHGTFile>();
        // A grid's rows read their tiles a few rows at a time, so that its
        // memory does not grow with the tiles a row crosses; filling voids
        // needs the whole tile.
        const bool whole = !m_exporting || !m_rowWindows || m_fillDistance > 0;
        if (whole ? tile->LoadFromFile(wxFileName(path), true) : tile->OpenRows(wxFileName(path)))
        {
            // The corner comes from the tile's name, whatever the letter
            // case of its file (n44w072.hgt is N44W072).
            tile->m_southLatitude = static_cast<wxInt16>(std::max(-32768, std::min(32767, floorLatitude)));
            tile->m_westLongitude = static_cast<wxInt16>(std::max(-32768, std::min(32767, floorLongitude)));
            tile->FillVoids(m_fillDistance, m_fillEveryVoid);
            m_filledBeyond += tile->m_filledBeyond;
            if (tile->Samples())
                m_loadedBytes += static_cast<std::size_t>(tile->Size()) * tile->Size() * sizeof(wxInt16);
        }
        else
        {
            tile.reset();
            // Gone since the listing: missing, as if never listed.
            if (wxFileName::FileExists(path))
                m_failedTiles.insert(name);
        }
    }
    const wxHGTFile* const loaded = m_tiles.emplace(name, std::move(tile)).first->second.get();
    if (loaded && m_budget > 0)
    {
        Used(name);
        KeepWithinBudget(name, -1);
    }
    return loaded;
}

void HGTList::Used(const wxString& name)
{
    m_lastUse[name] = ++m_uses;
}

void HGTList::KeepWithinBudget(const wxString& keep, int keepRaster)
{
    while (m_loadedBytes > m_budget)
    {
        auto oldest = m_lastUse.end();
        for (auto it = m_lastUse.begin(); it != m_lastUse.end(); ++it)
            if (it->first != keep && (oldest == m_lastUse.end() || it->second < oldest->second))
                oldest = it;
        // A GeoTIFF tile used longer ago goes first; never the one a lookup
        // is reading from (pinned) or the one just loaded.
        int oldestRaster = -1;
        for (std::size_t k = 0; k < m_lattices.size(); ++k)
            if (m_lattices[k] && static_cast<int>(k) != keepRaster && static_cast<int>(k) != m_pinned &&
                (oldestRaster < 0 || m_latticeUse[k] < m_latticeUse[oldestRaster]))
                oldestRaster = static_cast<int>(k);
        if (oldestRaster >= 0 && (oldest == m_lastUse.end() || m_latticeUse[oldestRaster] < oldest->second))
        {
            ReleaseLattice(oldestRaster);
            continue;
        }
        if (oldest == m_lastUse.end())
            return;
        auto tile = m_tiles.find(oldest->first);
        if (tile != m_tiles.end() && tile->second)
        {
            if (tile->second.get() == m_lastTile)
                m_lastValid = false;
            if (tile->second->Samples())
                m_loadedBytes -= static_cast<std::size_t>(tile->second->Size()) * tile->second->Size() *
                                 sizeof(wxInt16);
            m_tiles.erase(tile);
        }
        m_lastUse.erase(oldest);
    }
}

bool HGTList::HadLoadFailure() const
{
    if (!m_failedTiles.empty() || m_refusedUsed)
        return true;
    // A tile whose rows could not all be read did not load either.
    for (const auto& entry : m_tiles)
        if (entry.second && entry.second->ReadFailed())
            return true;
    for (std::size_t k = 0; k < m_lattices.size(); ++k)
        if (m_latticeFailed[k] || (m_lattices[k] && m_lattices[k]->Failed()))
            return true;
    return false;
}

void HGTList::ReleaseNorthOf(double latitude)
{
    // What goes depends only on the degree the latitude is in: look once a degree.
    const int band = FloorToInt(latitude);
    if (m_releasedBandValid && band == m_releasedBand)
        return;
    m_releasedBandValid = true;
    m_releasedBand = band;
    for (auto it = m_tiles.begin(); it != m_tiles.end();)
    {
        const wxHGTFile* tile = it->second.get();
        if (tile && tile->m_southLatitude > latitude)
        {
            if (tile == m_lastTile)
                m_lastValid = false;
            if (tile->ReadFailed())
                m_failedTiles.insert(it->first);
            if (tile->Samples())
                m_loadedBytes -= static_cast<std::size_t>(tile->Size()) * tile->Size() * sizeof(wxInt16);
            m_lastUse.erase(it->first);
            it = m_tiles.erase(it);
        }
        else
            ++it;
    }
    // GeoTIFF tiles wholly north of the latitude, and of the samples that
    // a strip below them may still ask of them.
    for (std::size_t k = 0; k < m_lattices.size(); ++k)
        if (m_lattices[k] && m_lattices[k]->Info().Bottom() > latitude + 0.01)
        {
            if (m_lattices[k]->Failed())
                m_latticeFailed[k] = 1;
            ReleaseLattice(static_cast<int>(k));
        }
}

void HGTList::Clear()
{
    for (auto& entry : m_tiles)
        if (entry.second)
            entry.second->FreeData();
    m_tiles.clear();
    m_failedTiles.clear();
    m_index.reset();
    m_filledBeyond = 0;
    m_invalidFolder = false;
    m_lastValid = false;
    m_lastTile = nullptr;
    m_releasedBandValid = false;
    m_loadedBytes = 0;
    m_lastUse.clear();
    m_lattices.clear();
    m_latticeFailed.clear();
    m_cells.clear();
    m_failedCells.clear();
    m_mixed = false;
    m_fractions = false;
    m_lastCell = nullptr;
    m_latticeUse.clear();
    m_pinned = -1;
    m_refusedUsed = false;
}

wxArrayString HGTList::GetMissingFiles(double bottom, double top, double left, double right,
                                       double resolution) const
{
    return GetMissingFiles(GridGeometry(top, bottom, left, right, resolution));
}

wxArrayString HGTList::GetMissingFiles(const GridGeometry& g) const
{
    wxArrayString missing;
    if (!g.IsValid())
        return missing;
    // The folder is listed once, instead of being asked about every name.
    const TileFolder folder(m_folder);
    if (!folder.Rasters().empty() || folder.Naming() != TileProduct::Srtm)
    {
        const TileProduct naming = folder.Naming();
        for (const auto& cell : MixedMissing(folder, g, naming))
            missing.Add(TileProducts::FileName(naming, cell.first, cell.second));
    }
    else
        for (const auto& cell : HgtMissing(folder, g))
            missing.Add(TileName(cell.first, cell.second) + ".hgt");
    return missing;
}

std::vector<std::pair<int, int>> HGTList::GetMissingCells(const GridGeometry& g, TileProduct product) const
{
    if (!g.IsValid())
        return {};
    const TileFolder folder(m_folder);
    if (product == TileProduct::Srtm && folder.Rasters().empty() && folder.Naming() == TileProduct::Srtm)
        return HgtMissing(folder, g);
    return MixedMissing(folder, g, product);
}

std::vector<std::pair<int, int>> HGTList::HgtMissing(const TileFolder& folder, const GridGeometry& g)
{
    // The degrees that the rows fall in, north to south ...
    std::vector<Band> rows;
    AddBands(rows, 0, g.rows - 1, false, [&](int i) { return g.Latitude(i); });
    rows = Merge(rows);
    // ... and the columns, whose longitudes jump back by 360 where the
    // lookup wraps them, so each stretch between the jumps is grouped alone.
    std::vector<Band> columns;
    const int last = g.columns - 1;
    const auto reduced = [&](int j) { return WrapLongitude(g.Longitude(j)); };
    int from = 0;
    for (const double limit : {-180.0, 180.0, 540.0})
    {
        const int to = FirstFrom(g, from, last, limit);
        AddBands(columns, from, to - 1, true, reduced);
        from = to;
    }
    AddBands(columns, from, last, true, reduced);
    columns = Merge(columns);

    // A point on a tile's southern or western edge is also on the edge of
    // the tile south or west of it, which comes earlier in this order: a
    // tile is listed only for points that no tile present, or listed
    // already, holds.
    // The pole's row is the northern edge of the N89 tiles alone: it needs
    // one of them, and names it. (Rows beyond the pole, which the window
    // takes, are in tiles that do not exist.)
    std::vector<std::pair<int, int>> missing;
    std::set<std::pair<int, int>> listed;
    const auto held = [&](int lat, int lon) {
        return listed.count({lat, lon}) != 0 || (TileRowExists(lat) && folder.Has(TileName(lat, lon)));
    };
    const auto consider = [&](int d, bool rowEdge, bool rowInside, const Band& c, int named) {
        const int e = c.degree, w = WestOf(e);
        if (held(named, e))
            return;
        const bool needed = (rowInside && c.inside) || (rowEdge && c.inside && !held(d - 1, e)) ||
                            (rowInside && c.edge && !held(d, w)) ||
                            (rowEdge && c.edge && !held(d - 1, e) && !held(d, w) && !held(d - 1, w));
        if (needed)
        {
            listed.insert({named, e});
            missing.push_back({named, e});
        }
    };
    // The cells that points inside them need come first, whatever the
    // order: an edge point then goes to a neighbour listed for its own
    // points, even one further on (west of W180 is E179, the last column).
    for (const Band& r : rows)
        for (const Band& c : columns)
            if (r.inside && c.inside && !held(r.degree, c.degree))
            {
                listed.insert({r.degree, c.degree});
                missing.push_back({r.degree, c.degree});
            }
    for (const Band& r : rows)
        for (const Band& c : columns)
        {
            if (r.degree == 90 && r.edge)
            {
                consider(90, true, false, c, 89);
                if (r.inside)
                    consider(90, false, true, c, 90);
            }
            else
                consider(r.degree, r.edge, r.inside, c, r.degree);
        }
    // The pole's cells join their row, south to north and west to east.
    std::sort(missing.begin(), missing.end());
    return missing;
}
