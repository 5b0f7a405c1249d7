// The index of a folder's tiles by 1-degree cell, and the tiles a grid
// needs that the folder lacks.
#include "tiles/TileCells.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "tiles/GridGeometry.h"
#include "tiles/TileCoordinates.h"
#include "tiles/TileFolder.h"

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

// A place within a millionth of a sample spacing of a sample is on it: the
// places of samples across a tile's edge are computed from the other tile's
// corner and steps, and must find the neighbour's sample itself.
double Snap(double v)
{
    const double whole = std::round(v);
    return std::fabs(v - whole) < 1e-6 ? whole : v;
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

LatticePoint TileCells::Place(const GeoTiffInfo& info, const TileCandidate& c, double latitude, double longitude)
{
    return {Snap((info.top - latitude) * c.latitudeSteps), Snap((longitude - c.shift - info.left) * c.longitudeSteps)};
}

bool TileCells::OnOwnSamples(const GeoTiffInfo& info, const LatticePoint& p)
{
    return p.y >= 0 && p.y <= info.height - 1 && p.x >= 0 && p.x <= info.width - 1;
}

bool TileCells::InStrips(const GeoTiffInfo& info, const LatticePoint& p)
{
    return p.y > -1 && p.y < info.height && p.x > -1 && p.x < info.width;
}

TileCellMap TileCells::Build(const TileFolder& folder)
{
    TileCellMap cells;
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
        std::stable_sort(cell.second.begin(), cell.second.end(), [](const TileCandidate& a, const TileCandidate& b) {
            if (!SameArea(a.area, b.area))
                return a.area < b.area;
            return a.group != b.group ? a.group < b.group : a.order < b.order;
        });
    return cells;
}

bool TileCells::Covers(const TileFolder& folder, const TileCandidate& c, double latitude, double longitude)
{
    if (c.raster < 0)
        return latitude >= c.south && latitude <= c.south + 1 && longitude - c.shift >= c.west &&
               longitude - c.shift <= c.west + 1;
    const GeoTiffInfo& info = folder.Rasters()[c.raster].info;
    return InStrips(info, Place(info, c, latitude, longitude));
}

std::vector<std::pair<int, int>> TileCells::MixedMissing(const TileFolder& folder, const GridGeometry& g,
                                                       TileProduct naming)
{
    const TileCellMap cells = Build(folder);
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
        for (const TileCandidate& c : found->second)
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
                        for (const TileCandidate& c : found->second)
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

std::vector<std::pair<int, int>> TileCells::HgtMissing(const TileFolder& folder, const GridGeometry& g)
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

std::vector<std::pair<int, int>> TileCells::MissingCells(const TileFolder& folder, const GridGeometry& grid,
                                                         TileProduct product)
{
    if (!grid.IsValid())
        return {};
    if (product == TileProduct::Srtm && folder.Rasters().empty() && folder.Naming() == TileProduct::Srtm)
        return HgtMissing(folder, grid);
    return MixedMissing(folder, grid, product);
}
