// Heights anywhere from a tile store, for one caller.
#include "tiles/TileSampler.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <wx/filename.h>

#include "files/kvLog.h"
#include "tiles/LatticeTile.h"
#include "tiles/TileCoordinates.h"
#include "tiles/wxHGTFile.h"

namespace
{
const char* const kLookup = "HGTList::GetAltitude";

// A height as a lookup answers it: a whole-number product rounds half up,
// and no tile's height reads as a missing tile.
double Answer(double h, bool floating)
{
    if (!floating)
        h = RoundHalfUp(h);
    return h == HGT_MISSING_TILE ? HGT_MISSING_TILE + 1 : h;
}
}

TileSampler::TileSampler(std::shared_ptr<TileStore> store, TileMap* tiles)
    : m_store(std::move(store)), m_tiles(tiles ? tiles : &m_ownMap)
{
    m_evictionsSeen = m_store->Evictions();
}

TileSampler::~TileSampler() = default;

void TileSampler::SetStore(std::shared_ptr<TileStore> store)
{
    // The tiles held stay, under their names; the listing and the GeoTIFF
    // tiles, which are known by their place in it, go.
    ForgetListing();
    m_store = std::move(store);
    m_evictionsSeen = m_store->Evictions();
}

void TileSampler::ForgetListing()
{
    m_recent.reset();
    m_index.reset();
    m_lattices.clear();
    m_latticeFailed.clear();
    m_rasterOnLattice.clear();
    m_lastValid = false;
    m_lastTile = nullptr;
    m_lastCell = nullptr;
}

void TileSampler::Drop()
{
    ForgetListing();
    m_tiles->clear();
    m_failedTiles.clear();
    m_refusedUsed = false;
    m_releasedBandValid = false;
}

const TileStore::Index& TileSampler::Index()
{
    if (!m_index || m_index->generation != m_store->Generation())
    {
        if (m_index)
            Drop();   // a new listing: what was held came from the old one
        m_index = m_store->GetIndex();
        m_lattices.assign(m_index->folder.Rasters().size(), nullptr);
        m_latticeFailed.assign(m_index->folder.Rasters().size(), 0);
    }
    return *m_index;
}

void TileSampler::FollowEvictions()
{
    const unsigned long evictions = m_store->Evictions();
    if (evictions == m_evictionsSeen || OwnTiles())
        return;
    m_evictionsSeen = evictions;
    LetGoTiles();
}

void TileSampler::LetGoTiles()
{
    // The tiles missing or refused stay known; the loaded ones are asked
    // of the store again, which loads them again if it let them go.
    m_recent.reset();
    if (m_lastValid && m_lastTile)
        for (const auto& entry : *m_tiles)
            if (entry.second.get() == m_lastTile)
            {
                m_recent = entry.second;
                m_recentLatitude = m_lastLatitude;
                m_recentLongitude = m_lastLongitude;
                m_recentName = entry.first;
            }
    for (auto it = m_tiles->begin(); it != m_tiles->end();)
        it = it->second ? m_tiles->erase(it) : std::next(it);
    std::fill(m_lattices.begin(), m_lattices.end(), nullptr);
    m_lastValid = false;
    m_lastTile = nullptr;
}

bool TileSampler::Mixed()
{
    return Index().mixed;
}

bool TileSampler::HasFractions()
{
    return Index().fractions;
}

void TileSampler::SetInterpolation(Interpolation interpolation)
{
    m_nearest = interpolation == Interpolation::Nearest;
    m_cubic = interpolation == Interpolation::Cubic;
    m_lastValid = false;   // the tile in use is asked again, and how
}

void TileSampler::SetNativeLattice(const NativeLattice* lattice)
{
    m_native = lattice ? std::make_unique<NativeLattice>(*lattice) : nullptr;
    m_interpolated.clear();
    m_lastInterpolated.clear();
    m_rasterOnLattice.clear();
    m_lastValid = false;
}

double TileSampler::FindHeight(double latitude, double longitude)
{
    // No tile holds a point without a finite position.
    if (!std::isfinite(latitude) || !std::isfinite(longitude))
        return HGT_VOID;
    // The pole's degree is 90: no tile begins there, and the N89 tiles
    // below hold it on their northern edge.
    const int floorLatitude = FloorToInt(latitude);
    const int floorLongitude = FloorToInt(longitude);
    // A listing made since (the folder changed) takes the place of what
    // was held, even within the tile of the previous lookup.
    if (m_index && m_index->generation != m_store->Generation())
        Drop();
    const bool sameTile = m_lastValid && floorLatitude == m_lastLatitude && floorLongitude == m_lastLongitude;
    if (!sameTile)
    {
        FollowEvictions();
        if (Index().mixed)
        {
            m_lastCell = CellCandidates(floorLatitude, floorLongitude);
            m_lastTile = nullptr;
            m_lastFailed = false;
            m_lastValid = true;
            m_lastLatitude = floorLatitude;
            m_lastLongitude = floorLongitude;
        }
    }
    if (m_index->mixed)
        return MixedHeight(latitude, longitude);
    return HgtHeight(latitude, longitude, floorLatitude, floorLongitude);
}

double TileSampler::HgtHeight(double latitude, double longitude, int floorLatitude, int floorLongitude)
{
    if (!(m_lastValid && floorLatitude == m_lastLatitude && floorLongitude == m_lastLongitude))
    {
        m_lastTile = FindOrLoad(floorLatitude, floorLongitude);
        m_lastNearest = m_lastTile && NearestIn(*m_lastTile);
        m_lastFailed = !m_lastTile && IsFailed(floorLatitude, floorLongitude);
        m_lastValid = true;
        m_lastLatitude = floorLatitude;
        m_lastLongitude = floorLongitude;
    }
    if (m_lastTile)
        return LastTileHeight(latitude, longitude);
    return FromNeighbours(latitude, longitude, floorLatitude, floorLongitude, m_lastFailed);
}

bool TileSampler::NearestIn(const wxHGTFile& tile)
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

void TileSampler::Prefetch(double latitude, double longitude) const
{
    if (!m_lastValid || !m_lastTile || !std::isfinite(latitude) || !std::isfinite(longitude))
        return;
    const double tileLongitude = WrapLongitude(longitude);
    if (FloorToInt(latitude) == m_lastLatitude && FloorToInt(tileLongitude) == m_lastLongitude)
        m_lastTile->Prefetch(latitude, longitude);
}

double TileSampler::FromNeighbours(double latitude, double longitude, int floorLatitude, int floorLongitude,
                                   bool failed)
{
    const bool southEdge = latitude == floorLatitude;
    const bool westEdge = longitude == floorLongitude;
    if (!southEdge && !westEdge)
        return failed ? HGT_VOID : HGT_MISSING_TILE;   // the common case, a point inside the tile
    // SRTM tiles repeat their edges: the tile below holds a southern-edge
    // point on its northern edge, the tile to the west a western-edge point
    // on its eastern edge, and at a corner the tile to the south-west too.
    // West of W180 is E179, whose eastern edge is at 180, not -180.
    const int west = WestOf(floorLongitude);
    const double westLongitude = floorLongitude == -180 ? longitude + 360 : longitude;
    const std::pair<int, int> neighbours[] = {
        {floorLatitude - 1, floorLongitude}, {floorLatitude, west}, {floorLatitude - 1, west}};
    const bool holds[] = {southEdge, westEdge, southEdge && westEdge};
    bool anyFailed = failed;
    for (int k = 0; k < 3; ++k)
    {
        if (!holds[k])
            continue;
        if (const wxHGTFile* tile = FindOrLoad(neighbours[k].first, neighbours[k].second))
        {
            const double at = k == 0 ? longitude : westLongitude;
            return OwnHeight(NearestIn(*tile) ? tile->GetNearest(latitude, at) : tile->GetEdgeAltitude(latitude, at));
        }
        anyFailed |= IsFailed(neighbours[k].first, neighbours[k].second);
    }
    // A tile that is there but unreadable holds heights nobody can give:
    // no data, not sea level.
    return anyFailed ? HGT_VOID : HGT_MISSING_TILE;
}

bool TileSampler::IsFailed(int floorLatitude, int floorLongitude) const
{
    return m_failedTiles.count(TileName(floorLatitude, floorLongitude)) != 0;
}

const wxHGTFile* TileSampler::FindOrLoad(int floorLatitude, int floorLongitude)
{
    // Nothing begins at the pole.
    if (!TileRowExists(floorLatitude))
        return nullptr;
    // The tile of the last lookup before the tiles were let go, still held
    // (by the store, most often): taken back without formatting its name.
    const bool recent = floorLatitude == m_recentLatitude && floorLongitude == m_recentLongitude &&
                        !m_recentName.empty() && !OwnTiles();
    const wxString name = recent ? m_recentName : TileName(floorLatitude, floorLongitude);
    const auto found = m_tiles->find(name);
    if (found != m_tiles->end())
        return found->second.get();
    Index();
    bool failed = false;
    std::shared_ptr<const wxHGTFile> tile;
    if (recent)
        tile = m_recent.lock();
    if (tile)
        return m_tiles->emplace(name, std::move(tile)).first->second.get();
    // A grid's rows read their tiles a few rows at a time, so that its
    // memory does not grow with the tiles a row crosses; filling voids
    // needs the whole tile. Both are the export's own.
    if (OwnTiles())
        tile = m_store->HgtOwn(floorLatitude, floorLongitude, !m_store->FillsVoids(), failed);
    else
        tile = m_store->Hgt(floorLatitude, floorLongitude, failed);
    if (failed)
        m_failedTiles.insert(name);
    return m_tiles->emplace(name, std::move(tile)).first->second.get();
}

void TileSampler::ReleaseNorthOf(double latitude)
{
    // What goes depends only on the degree the latitude is in: look once a degree.
    const int band = FloorToInt(latitude);
    if (m_releasedBandValid && band == m_releasedBand)
        return;
    m_releasedBandValid = true;
    m_releasedBand = band;
    for (auto it = m_tiles->begin(); it != m_tiles->end();)
    {
        const wxHGTFile* tile = it->second.get();
        if (tile && tile->m_southLatitude > latitude)
        {
            if (tile == m_lastTile)
                m_lastValid = false;
            if (tile->ReadFailed())
            {
                m_failedTiles.insert(it->first);
                m_store->NoteFailure(it->first);
            }
            it = m_tiles->erase(it);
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
            m_lattices[k].reset();
        }
}

bool TileSampler::HadLoadFailure() const
{
    if (!m_failedTiles.empty() || m_refusedUsed)
        return true;
    // A tile whose rows could not all be read did not load either.
    for (const auto& entry : *m_tiles)
        if (entry.second && entry.second->ReadFailed())
            return true;
    for (std::size_t k = 0; k < m_lattices.size(); ++k)
        if (m_latticeFailed[k] || (m_lattices[k] && m_lattices[k]->Failed()))
            return true;
    return false;
}

// ---- folders with GeoTIFF tiles

bool TileSampler::NearestInRaster(int raster, double shift)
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
        const TileFolder::Raster& r = m_index->folder.Rasters()[static_cast<std::size_t>(raster)];
        on = m_native->Holds(r.info.LatitudeSteps(), r.info.LongitudeSteps(), r.info.top, r.info.left + shift);
        if (!on)
            m_interpolated.insert(wxFileName(r.path).GetFullName());
    }
    return on != 0;
}

wxString TileSampler::MissingFileName(double latitude, double longitude)
{
    const TileProduct naming = Index().folder.Naming();
    const int west = FloorToInt(WrapLongitude(longitude));
    if (naming == TileProduct::Copernicus30 || naming == TileProduct::Copernicus90)
        return TileProducts::FileName(naming, static_cast<int>(std::ceil(latitude)) - 1, west);
    return TileProducts::FileName(naming, TileLatitudeOf(latitude), west);
}

const std::vector<TileSampler::Candidate>* TileSampler::CellCandidates(int floorLatitude, int floorLongitude) const
{
    const auto found = m_index->cells.find({floorLatitude, floorLongitude});
    return found == m_index->cells.end() ? nullptr : &found->second;
}

LatticeTile* TileSampler::Lattice(int raster)
{
    if (m_latticeFailed[raster])
        return nullptr;
    if (LatticeTile* tile = m_lattices[raster].get())
        return tile;
    // A grid's rows read a window of rows at a time, as their own; points
    // that go anywhere share the file's blocks they touch through the store.
    std::shared_ptr<LatticeTile> tile;
    if (OwnTiles())
        tile = m_store->RasterRows(*m_index, raster);
    else
        tile = m_store->Raster(*m_index, raster);
    if (!tile)
    {
        m_latticeFailed[raster] = 1;
        return nullptr;
    }
    m_lattices[raster] = std::move(tile);
    return m_lattices[raster].get();
}

bool TileSampler::HgtHeightFrom(const Candidate& c, double latitude, double longitude, bool strips, double& height)
{
    // A .hgt tile holds its square, edges included, and has no strips.
    longitude -= c.shift;
    if (strips ||
        !(latitude >= c.south && latitude <= c.south + 1 && longitude >= c.west && longitude <= c.west + 1))
        return false;
    const wxHGTFile* tile = FindOrLoad(c.south, c.west);
    if (!tile)
    {
        if (!IsFailed(c.south, c.west))
            return false;
        height = HGT_VOID;
        return true;
    }
    const bool inside = latitude < c.south + 1 && longitude < c.west + 1;
    height = OwnHeight(NearestIn(*tile) ? tile->GetNearest(latitude, longitude)
                       : inside         ? (m_cubic ? tile->GetCubic(latitude, longitude)
                                                   : tile->GetAltitude(latitude, longitude))
                                        : tile->GetEdgeAltitude(latitude, longitude));
    return true;
}

bool TileSampler::HeightFrom(const Candidate& c, double latitude, double longitude, bool strips, double& height)
{
    if (c.raster < 0)
        return HgtHeightFrom(c, latitude, longitude, strips, height);

    const GeoTiffInfo& info = m_index->folder.Rasters()[c.raster].info;
    const LatticePoint p = TileCells::Place(info, c, latitude, longitude);
    if (!(strips ? TileCells::InStrips(info, p) : TileCells::OnOwnSamples(info, p)))
        return false;
    height = HGT_VOID;
    // Held while its samples across the edge are asked of other tiles
    // (which may make the store let it go).
    std::shared_ptr<LatticeTile> held;
    if (Lattice(c.raster))
        held = m_lattices[c.raster];
    if (held)
        RasterHeight(c, *held, p, height);
    return true;
}

void TileSampler::RasterHeight(const Candidate& c, LatticeTile& lattice, const LatticePoint& p, double& height)
{
    LatticeTile* const tile = &lattice;
    const GeoTiffInfo& info = tile->Info();
    const int rows = info.height, columns = info.width;
    const int i = FloorToInt(p.y), j = FloorToInt(p.x);
    const double dy = p.y - i, dx = p.x - j;
    const bool wasFailed = tile->Failed();
    // A sample of the lattice, across the raster's edges too: there from
    // the tile whose own samples hold its place, or, where none does,
    // the raster's own edge sample.
    const auto own = [&](int r, int k, float& value) {
        if (tile->HoldsBlocks())
            return tile->At(r, k, value);
        const float* row = tile->Rows(r, 0);
        if (!row)
            return false;
        value = row[k];
        return true;
    };
    const auto sample = [&](int r, int k, float& value) {
        if (r >= 0 && r < rows && k >= 0 && k < columns)
            return own(r, k, value);
        double elsewhere = 0;
        if (SampleElsewhere(c.raster, info.top - r * info.latitudeStep,
                            info.left + k * info.longitudeStep + c.shift, elsewhere))
        {
            value = elsewhere == HGT_VOID || elsewhere == HGT_MISSING_TILE ? std::numeric_limits<float>::quiet_NaN()
                                                                          : static_cast<float>(elsewhere);
            return true;
        }
        return own(std::min(std::max(r, 0), rows - 1), std::min(std::max(k, 0), columns - 1), value);
    };
    const auto failed = [&]() {
        if (!wasFailed && tile->Failed())
            KV_LOG_ERROR(kLookup)("Error: Cannot use GeoTIFF tile %s: %s", tile->Raster().path,
                                  wxString::FromUTF8(tile->Problem()));
    };

    if (NearestInRaster(c.raster, c.shift))
    {
        float v = 0;
        if (!sample(dy >= 0.5 ? i + 1 : i, dx >= 0.5 ? j + 1 : j, v))
            return failed();
        if (!std::isnan(v))
            height = Answer(v, info.floating);
        return;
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
            return;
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
        return;
    height = Answer(Bilinear(UL, UR, LL, LR, dy, dx), info.floating);
}

bool TileSampler::SampleElsewhere(int exclude, double latitude, double longitude, double& height)
{
    longitude = WrapLongitude(longitude);
    const std::vector<Candidate>* candidates = CellCandidates(FloorToInt(latitude), FloorToInt(longitude));
    if (!candidates)
        return false;
    for (const Candidate& c : *candidates)
        if (c.raster != exclude && HeightFrom(c, latitude, longitude, false, height))
            return true;
    return false;
}

double TileSampler::MixedHeight(double latitude, double longitude)
{
    if (m_lastCell)
    {
        double height = 0;
        for (const bool strips : {false, true})
            for (const Candidate& c : *m_lastCell)
                if (HeightFrom(c, latitude, longitude, strips, height))
                    return height;
    }
    if (m_index->refusedCells.count({m_lastLatitude, m_lastLongitude}) == 0)
    {
        // A file that could not be read, and whose name does not say where
        // it lies, may be the one that holds the point: the lookup fails.
        m_refusedUsed |= m_index->unplacedRefusals;
        return HGT_MISSING_TILE;
    }
    m_refusedUsed = true;   // a tile is there, and could not be read
    return HGT_VOID;
}
