// The tile set of a folder with GeoTIFF tiles: every product on its own
// lattice, the finest tile first, strips between tiles filled from the
// neighbour.
#include "tiles/HGTList.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <wx/filename.h>

#include "files/kvLog.h"
#include "tiles/GridGeometry.h"
#include "tiles/LatticeTile.h"
#include "tiles/TileFolder.h"

namespace
{
const char* const kLookup = "HGTList::GetAltitude";

// Where a point lies in a raster's lattice, in rows and columns from its
// first sample.
struct LatticePoint
{
    double y, x;
};

// A place within a millionth of a sample spacing of a sample is on it: the
// places of samples across a tile's edge are computed from the other tile's
// corner and steps, and must find the neighbour's sample itself.
double Snap(double v)
{
    const double whole = std::round(v);
    return std::fabs(v - whole) < 1e-6 ? whole : v;
}

LatticePoint Place(const GeoTiffInfo& info, double latitudeSteps, double longitudeSteps, double shift,
                   double latitude, double longitude)
{
    return {Snap((info.top - latitude) * latitudeSteps), Snap((longitude - shift - info.left) * longitudeSteps)};
}

bool OnOwnSamples(const GeoTiffInfo& info, const LatticePoint& p)
{
    return p.y >= 0 && p.y <= info.height - 1 && p.x >= 0 && p.x <= info.width - 1;
}

bool InStrips(const GeoTiffInfo& info, const LatticePoint& p)
{
    return p.y > -1 && p.y < info.height && p.x > -1 && p.x < info.width;
}

// A height as a lookup answers it: a whole-number product rounds half up,
// and no tile's height reads as a missing tile.
double Answer(double h, bool floating)
{
    if (!floating)
        h = RoundHalfUp(h);
    return h == HGT_MISSING_TILE ? HGT_MISSING_TILE + 1 : h;
}

bool SameArea(double a, double b)
{
    return std::fabs(a - b) <= 1e-9 * std::max(a, b);
}

// Consecutive indices first..last whose key (monotonic in the index) is
// the same, found by binary search: f(key, from, to) for each run.
template <class Key, class Run>
void Runs(int first, int last, Key key, Run run)
{
    int k = first;
    while (k <= last)
    {
        const int value = key(k);
        int lo = k, hi = last;
        while (lo < hi)
        {
            const int mid = lo + (hi - lo + 1) / 2;
            if (key(mid) == value)
                lo = mid;
            else
                hi = mid - 1;
        }
        run(value, k, lo);
        k = lo + 1;
    }
}
}

void HGTList::BuildCells(const TileFolder& folder, CellMap& cells)
{
    cells.clear();
    for (const TileFolder::Ranked& t : folder.Tiles())
    {
        int south = 0, west = 0;
        if (!ParseTileName(t.name, south, west))
            continue;
        const double step = t.arcSeconds / 3600.0;
        // Its own cell first, then the cells whose southern or western edge
        // its northern or eastern edge is.
        // The E179 tiles' eastern edge is the W180 tiles' western edge,
        // -180 to the lookups: there their longitudes are shifted by -360.
        const int east = west + 1 == 180 ? -180 : west + 1;
        const double shift = west + 1 == 180 ? -360.0 : 0.0;
        const int cellsTouched[4][2] = {{south, west}, {south + 1, west}, {south, east}, {south + 1, east}};
        for (int k = 0; k < 4; ++k)
            cells[{cellsTouched[k][0], cellsTouched[k][1]}].push_back(
                {-1, south, west, k >= 2 ? shift : 0.0, step * step, t.rank, k});
    }
    const auto& rasters = folder.Rasters();
    for (std::size_t k = 0; k < rasters.size(); ++k)
    {
        const GeoTiffInfo& info = rasters[k].info;
        const double south = info.Bottom() - info.latitudeStep, north = info.top + info.latitudeStep;
        const double west = info.left - info.longitudeStep, east = info.Right() + info.longitudeStep;
        // A raster past 180 degrees east is also where the lookups take
        // those longitudes: 360 less.
        for (const double shift : {0.0, -360.0, 360.0})
        {
            const double w = std::max(west + shift, -181.0), e = std::min(east + shift, 181.0);
            if (w > e)
                continue;
            for (int d = FloorToInt(std::max(south, -91.0)); d <= FloorToInt(std::min(north, 91.0)); ++d)
                for (int c = FloorToInt(w); c <= FloorToInt(e); ++c)
                    cells[{d, c}].push_back({static_cast<int>(k), 0, 0, shift,
                                             info.latitudeStep * info.longitudeStep, 1000 + static_cast<int>(k), 0,
                                             info.LatitudeSteps(), info.LongitudeSteps()});
        }
    }
    for (auto& cell : cells)
        std::stable_sort(cell.second.begin(), cell.second.end(), [](const Candidate& a, const Candidate& b) {
            if (!SameArea(a.area, b.area))
                return a.area < b.area;
            return a.group != b.group ? a.group < b.group : a.order < b.order;
        });
}

void HGTList::Index()
{
    if (m_index && m_indexFolder == m_folder)
        return;
    m_index = std::make_unique<TileFolder>(m_folder);
    m_indexFolder = m_folder;
    m_cells.clear();
    m_failedCells.clear();
    m_lattices.clear();
    m_latticeFailed.clear();
    m_lastCell = nullptr;
    m_pinned = -1;
    m_fractions = false;
    m_rasterOnLattice.clear();
    m_mixed = !m_index->Rasters().empty() || !m_index->Refusals().empty();
    for (const TileFolder::Refusal& r : m_index->Refusals())
    {
        KV_LOG_ERROR(kLookup)("Error: Cannot use GeoTIFF tile %s: %s", r.path, wxString::FromUTF8(r.why));
        ProductName name;
        if (TileProducts::OfName(wxFileName(r.path).GetFullName(), name) && name.hasCell)
            m_failedCells.insert({name.south, name.west});
    }
    if (!m_mixed)
        return;
    BuildCells(*m_index, m_cells);
    m_lattices.resize(m_index->Rasters().size());
    m_latticeFailed.assign(m_index->Rasters().size(), 0);
    m_latticeUse.assign(m_index->Rasters().size(), 0);
    for (const TileFolder::Raster& r : m_index->Rasters())
        m_fractions |= r.info.floating;
}

bool HGTList::HasRasters()
{
    Index();
    return m_mixed;
}

bool HGTList::HasFractions()
{
    Index();
    return m_fractions;
}

bool HGTList::NearestInRaster(int raster, double shift)
{
    if (m_nearest)
        return true;
    if (!m_native)
        return false;
    if (m_rasterOnLattice.size() <= static_cast<std::size_t>(raster))
        m_rasterOnLattice.resize(static_cast<std::size_t>(raster) + 1, -1);
    signed char& on = m_rasterOnLattice[static_cast<std::size_t>(raster)];
    if (on < 0)
    {
        const TileFolder::Raster& r = m_index->Rasters()[static_cast<std::size_t>(raster)];
        on = m_native->Holds(r.info.LatitudeSteps(), r.info.LongitudeSteps(), r.info.top, r.info.left + shift);
        if (!on)
            m_interpolated.insert(wxFileName(r.path).GetFullName());
    }
    return on != 0;
}

wxString HGTList::MissingFileName(double latitude, double longitude)
{
    Index();
    const TileProduct naming = m_index->Naming();
    const int west = FloorToInt(WrapLongitude(longitude));
    if (naming == TileProduct::Copernicus30 || naming == TileProduct::Copernicus90)
        return TileProducts::FileName(naming, static_cast<int>(std::ceil(latitude)) - 1, west);
    return TileProducts::FileName(naming, TileLatitudeOf(latitude), west);
}

const std::vector<HGTList::Candidate>* HGTList::CellCandidates(int floorLatitude, int floorLongitude) const
{
    const auto found = m_cells.find({floorLatitude, floorLongitude});
    return found == m_cells.end() ? nullptr : &found->second;
}

LatticeTile* HGTList::Lattice(int raster)
{
    if (m_latticeFailed[raster])
        return nullptr;
    LatticeTile* tile = m_lattices[raster].get();
    if (!tile)
    {
        ++m_loads;
        auto loaded = std::make_unique<LatticeTile>(m_index->Rasters()[raster]);
        std::string why;
        // A grid's rows read a window of rows at a time; points that go
        // anywhere, the file's blocks they touch.
        const LatticeTile::Holding holding = m_exporting && m_rowWindows ? LatticeTile::Holding::Rows
                                                                         : LatticeTile::Holding::Blocks;
        if (!loaded->Load(holding, why))
        {
            KV_LOG_ERROR(kLookup)("Error: Cannot use GeoTIFF tile %s: %s", loaded->Raster().path,
                                  wxString::FromUTF8(why));
            m_latticeFailed[raster] = 1;
            return nullptr;
        }
        m_loadedBytes += loaded->Bytes();
        tile = loaded.get();
        m_lattices[raster] = std::move(loaded);
        m_latticeUse[raster] = ++m_uses;
        if (m_budget > 0)
            KeepWithinBudget(wxString(), raster);
    }
    else
        m_latticeUse[raster] = ++m_uses;
    return tile;
}

void HGTList::ReleaseLattice(int raster)
{
    LatticeTile* tile = m_lattices[raster].get();
    if (!tile)
        return;
    if (tile->Failed())
        m_latticeFailed[raster] = 1;
    m_loadedBytes -= tile->Bytes();
    m_lattices[raster].reset();
    m_latticeUse[raster] = 0;
}

bool HGTList::HeightFrom(const Candidate& c, double latitude, double longitude, bool strips, double& height)
{
    if (c.raster < 0)
    {
        // A .hgt tile holds its square, edges included, and has no strips.
        longitude -= c.shift;
        if (strips || !(latitude >= c.south && latitude <= c.south + 1 && longitude >= c.west &&
                         longitude <= c.west + 1))
            return false;
        const wxHGTFile* tile = FindOrLoad(c.south, c.west);
        if (!tile)
        {
            if (m_failedTiles.count(TileName(c.south, c.west)) == 0)
                return false;
            height = HGT_VOID;
            return true;
        }
        const bool inside = latitude < c.south + 1 && longitude < c.west + 1;
        height = OwnHeight(NearestIn(*tile) ? tile->GetNearest(latitude, longitude)
                           : inside   ? (m_cubic ? tile->GetCubic(latitude, longitude)
                                                 : tile->GetAltitude(latitude, longitude))
                                      : tile->GetEdgeAltitude(latitude, longitude));
        return true;
    }

    const GeoTiffInfo& info = m_index->Rasters()[c.raster].info;
    const LatticePoint p = Place(info, c.latitudeSteps, c.longitudeSteps, c.shift, latitude, longitude);
    if (!(strips ? InStrips(info, p) : OnOwnSamples(info, p)))
        return false;
    height = HGT_VOID;
    LatticeTile* tile = Lattice(c.raster);
    if (!tile)
        return true;
    const int rows = info.height, columns = info.width;
    const int i = FloorToInt(p.y), j = FloorToInt(p.x);
    const double dy = p.y - i, dx = p.x - j;
    const bool wasFailed = tile->Failed();
    // While its samples across the edge are asked of other tiles (which may
    // load them), this tile stays.
    struct Pin
    {
        int& pinned;
        int before;
        Pin(int& p, int raster) : pinned(p), before(p) { pinned = raster; }
        ~Pin() { pinned = before; }
    } pin(m_pinned, c.raster);
    // A sample of the lattice, across the raster's edges too: there from
    // the tile whose own samples hold its place, or, where none does,
    // the raster's own edge sample.
    const auto sample = [&](int r, int k, float& value) {
        if (r >= 0 && r < rows && k >= 0 && k < columns)
        {
            if (tile->HoldsBlocks())
                return tile->At(r, k, value);
            const float* row = tile->Rows(r, 0);
            if (!row)
                return false;
            value = row[k];
            return true;
        }
        double elsewhere = 0;
        if (SampleElsewhere(c.raster, info.top - r * info.latitudeStep,
                            info.left + k * info.longitudeStep + c.shift, elsewhere))
        {
            value = elsewhere == HGT_VOID || elsewhere == HGT_MISSING_TILE
                        ? std::numeric_limits<float>::quiet_NaN()
                        : static_cast<float>(elsewhere);
            return true;
        }
        const int edgeRow = std::min(std::max(r, 0), rows - 1), edgeColumn = std::min(std::max(k, 0), columns - 1);
        if (tile->HoldsBlocks())
            return tile->At(edgeRow, edgeColumn, value);
        const float* row = tile->Rows(edgeRow, 0);
        if (!row)
            return false;
        value = row[edgeColumn];
        return true;
    };
    const auto failed = [&]() {
        if (!wasFailed && tile->Failed())
            KV_LOG_ERROR(kLookup)("Error: Cannot use GeoTIFF tile %s: %s", tile->Raster().path,
                                  wxString::FromUTF8(tile->Problem()));
        return true;
    };

    if (NearestInRaster(c.raster, c.shift))
    {
        float v = 0;
        if (!sample(dy >= 0.5 ? i + 1 : i, dx >= 0.5 ? j + 1 : j, v))
            return failed();
        if (!std::isnan(v))
            height = Answer(v, info.floating);
        return true;
    }
    if (m_cubic && (dy > 0 || dx > 0))
    {
        // The sixteen around the point, across the raster's edges as the
        // bilinear height's four are; a void among them leaves the answer
        // to the bilinear height.
        float window[4][4];
        bool whole = true;
        for (int r = 0; r < 4 && whole; ++r)
            for (int k = 0; k < 4 && whole; ++k)
            {
                if (!sample(i - 1 + r, j - 1 + k, window[r][k]))
                    return failed();
                whole = !std::isnan(window[r][k]);
            }
        if (whole)
        {
            height = Answer(CubicConvolution(window, dy, dx), info.floating);
            return true;
        }
    }
    // The neighbours with no weight are neither read nor tested for voids.
    const int below = dy > 0 ? i + 1 : i, right = dx > 0 ? j + 1 : j;
    float UL, UR, LL, LR;
    if (i >= 0 && below < rows && j >= 0 && right < columns && !tile->HoldsBlocks())
    {
        const float* top = tile->Rows(i, below - i);
        if (!top)
            return failed();
        const float* under = top + static_cast<std::ptrdiff_t>(below - i) * columns;
        UL = top[j];
        UR = top[right];
        LL = under[j];
        LR = under[right];
    }
    else if (!sample(i, j, UL) || !sample(i, right, UR) || !sample(below, j, LL) || !sample(below, right, LR))
        return failed();
    if (std::isnan(UL) || std::isnan(UR) || std::isnan(LL) || std::isnan(LR))
        return true;
    const double h = UL * (1 - dy) * (1 - dx) + LL * dy * (1 - dx) + UR * (1 - dy) * dx + LR * dy * dx;
    height = Answer(h, info.floating);
    return true;
}

bool HGTList::SampleElsewhere(int exclude, double latitude, double longitude, double& height)
{
    const std::vector<Candidate>* candidates =
        CellCandidates(FloorToInt(latitude), FloorToInt(WrapLongitude(longitude)));
    if (!candidates)
        return false;
    longitude = WrapLongitude(longitude);
    for (const Candidate& c : *candidates)
        if (c.raster != exclude && HeightFrom(c, latitude, longitude, false, height))
            return true;
    return false;
}

double HGTList::MixedHeight(double latitude, double longitude)
{
    if (m_lastCell)
    {
        double height = 0;
        for (const bool strips : {false, true})
            for (const Candidate& c : *m_lastCell)
                if (HeightFrom(c, latitude, longitude, strips, height))
                    return height;
    }
    if (m_failedCells.count({m_lastLatitude, m_lastLongitude}) == 0)
        return HGT_MISSING_TILE;
    m_refusedUsed = true;   // a tile is there, and could not be read
    return HGT_VOID;
}

bool HGTList::Covers(const TileFolder& folder, const Candidate& c, double latitude, double longitude)
{
    if (c.raster < 0)
        return latitude >= c.south && latitude <= c.south + 1 && longitude - c.shift >= c.west &&
               longitude - c.shift <= c.west + 1;
    const GeoTiffInfo& info = folder.Rasters()[c.raster].info;
    return InStrips(info, Place(info, c.latitudeSteps, c.longitudeSteps, c.shift, latitude, longitude));
}

std::vector<std::pair<int, int>> HGTList::MixedMissing(const TileFolder& folder, const GridGeometry& g,
                                                       TileProduct naming)
{
    CellMap cells;
    BuildCells(folder, cells);
    // Copernicus tiles hold their northern edge and leave their southern
    // one to the tile below: lat 45.0 is in the N44 tile.
    const bool northEdges = naming == TileProduct::Copernicus30 || naming == TileProduct::Copernicus90;
    const auto namingRow = [&](int i) {
        const double latitude = g.Latitude(i);
        return northEdges ? static_cast<int>(std::ceil(latitude)) - 1 : TileLatitudeOf(latitude);
    };
    const auto reduced = [&](int j) { return WrapLongitude(g.Longitude(j)); };
    const auto covered = [&](double latitude, double longitude) {
        const auto found = cells.find({FloorToInt(latitude), FloorToInt(longitude)});
        if (found == cells.end())
            return false;
        for (const Candidate& c : found->second)
            if (Covers(folder, c, latitude, longitude))
                return true;
        return false;
    };
    const auto present = [&](int south, int west) {
        if (naming == TileProduct::Srtm || naming == TileProduct::Nasadem)
            return folder.Has(TileName(south, west));
        for (const TileFolder::Raster& r : folder.Rasters())
            if (r.name.product == naming && r.name.hasCell && r.name.south == south && r.name.west == west)
                return true;
        return false;
    };

    // The columns, in their stretches between the jumps where the lookup
    // takes 360 from a longitude, grouped by degree.
    struct ColumnRun
    {
        int degree, first, last;
    };
    std::vector<ColumnRun> columns;
    int start = 0;
    for (int j = 1; j <= g.columns; ++j)
        if (j == g.columns || reduced(j) < reduced(j - 1))
        {
            Runs(start, j - 1, [&](int k) { return FloorToInt(reduced(k)); },
                 [&](int degree, int from, int to) { columns.push_back({degree, from, to}); });
            start = j;
        }

    std::set<std::pair<int, int>> listed;
    std::vector<std::pair<int, int>> order;
    Runs(0, g.rows - 1, namingRow, [&](int south, int firstRow, int lastRow) {
        for (const ColumnRun& run : columns)
        {
            const std::pair<int, int> cell{south, run.degree};
            if (listed.count(cell) || present(south, run.degree))
                continue;
            // Needed when some point of this cell no tile's samples or strips hold.
            bool needed = false;
            for (int i = firstRow; i <= lastRow && !needed; ++i)
            {
                const double latitude = g.Latitude(i);
                if (covered(latitude, reduced(run.first)) && covered(latitude, reduced(run.last)))
                {
                    // A whole run of the row inside one tile's reach is covered.
                    bool one = false;
                    const auto found = cells.find({FloorToInt(latitude), run.degree});
                    if (found != cells.end())
                        for (const Candidate& c : found->second)
                            one |= Covers(folder, c, latitude, reduced(run.first)) &&
                                   Covers(folder, c, latitude, reduced(run.last));
                    if (one)
                        continue;
                }
                for (int j = run.first; j <= run.last && !needed; ++j)
                    needed = !covered(latitude, reduced(j));
            }
            if (needed)
            {
                listed.insert(cell);
                order.push_back(cell);
            }
        }
    });
    // South to north, west to east, as for a folder of .hgt tiles.
    std::sort(order.begin(), order.end());
    return order;
}
