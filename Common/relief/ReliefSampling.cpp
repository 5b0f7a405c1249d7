// The heights under a picture's pixels: from one tile, from a folder by the
// exports' own lookup, or quickly from the nearest samples.
#include "relief/Relief.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/filename.h>

#include "platform/kvPlatform.h"
#include "files/kvLog.h"
#include "tiles/GeoTiff.h"
#include "tiles/TileReader.h"
#include "tiles/HGTList.h"
#include "tiles/LatticeTile.h"
#include "tiles/TileProducts.h"
#include "tiles/TileArchive.h"
#include "tiles/TileFolder.h"

// Fills a HeightField with one height for each pixel of a ReliefView, taken at the pixel's centre,
// and reports on the tiles behind such a picture. The samplers share one shape: size the field,
// walk the rows from north to south, ask keepGoing before each row and return false once it
// declines, leaving the field partly filled. Two of them read a tile the caller already holds, one
// asks an HGTList for each point, and the quick one takes nearest samples through QuickTile
// objects that live for one degree of latitude. HGT_MISSING_TILE marks a place without a tile,
// HGT_VOID a tile without a height there.
std::string Relief::TileLabel(int latitude, int longitude)
{
    return std::string(TileName(latitude, FloorToInt(WrapLongitude(longitude + 0.5))).utf8_str());
}

bool Relief::SampleTile(const wxHGTFile& tile, const ReliefView& view, HeightField& field,
                        const ProgressCallback& keepGoing)
{
    field.Resize(view.width, view.height);
    const double south = tile.m_southLatitude, west = tile.m_westLongitude;
    for (int y = 0; y < view.height; ++y)
    {
        if (keepGoing && !keepGoing(Progress::Of(y, view.height)))
            return false;
        const double latitude = view.Latitude(y + 0.5);
        for (int x = 0; x < view.width; ++x)
        {
            // A view may run past the 180th meridian, so the longitude is wrapped before it is
            // compared with the tile: 180.3 becomes -179.7 and falls in the tile whose west edge
            // is -180.
            const double longitude = view.Longitude(x + 0.5);
            // Beyond the tile there is no tile, which is not a void in it.
            const bool inside = latitude >= south && latitude < south + 1 && WrapLongitude(longitude) >= west &&
                                WrapLongitude(longitude) < west + 1;
            field.heights[static_cast<std::size_t>(y) * view.width + x] =
                inside ? OwnHeight(tile.GetAltitude(latitude, longitude)) : HGT_MISSING_TILE;
        }
    }
    return true;
}

// Interpolates between the four lattice samples around each pixel centre. Pixels off the lattice
// are skipped and keep what Resize left in them. False means either that keepGoing declined or
// that rows could not be read; only the second is logged.
bool Relief::SampleLattice(LatticeTile& tile, const ReliefView& view, HeightField& field, const ProgressCallback& keepGoing)
{
    field.Resize(view.width, view.height);
    const GeoTiffInfo& info = tile.Info();
    const double latitudeSteps = info.LatitudeSteps(), longitudeSteps = info.LongitudeSteps();
    for (int y = 0; y < view.height; ++y)
    {
        if (keepGoing && !keepGoing(Progress::Of(y, view.height)))
            return false;
        // Rows of the lattice above and below the pixel's latitude, the
        // edge rows held up to half a step beyond them.
        const double row = (info.top - view.Latitude(y + 0.5)) * latitudeSteps;
        // Written as a negated range so that a NaN row is skipped as well, since every comparison
        // with NaN is false.
        if (!(row > -0.5 && row < info.height - 0.5))
            continue;
        const double clamped = std::min(std::max(row, 0.0), info.height - 1.0);
        const int i = std::min(static_cast<int>(clamped), info.height - 1);
        // On the last row there is none below, so the row is paired with itself. With 3601 rows, a
        // row of 3600.2 is clamped to 3600, i and below are both 3600 and dy is 0.
        const int below = std::min(i + 1, info.height - 1);
        const double dy = clamped - i;
        // Asks for row i and, when below differs from it, the one after. Both come back in one
        // block, which is why the second row is found info.width floats further on.
        const float* top = tile.Rows(i, below - i);
        if (!top)
        {
            KV_LOG_ERROR("Relief::SampleLattice")("Error: Cannot use GeoTIFF tile %s: %s", tile.Raster().path,
                                                  wxString::FromUTF8(tile.Problem()));
            return false;
        }
        const float* under = top + static_cast<std::size_t>(below - i) * info.width;
        for (int x = 0; x < view.width; ++x)
        {
            const double column = (view.Longitude(x + 0.5) - info.left) * longitudeSteps;
            if (!(column > -0.5 && column < info.width - 0.5))
                continue;
            const double c = std::min(std::max(column, 0.0), info.width - 1.0);
            const int j = std::min(static_cast<int>(c), info.width - 1);
            const int right = std::min(j + 1, info.width - 1);
            const double dx = c - j;
            const double h = Bilinear(top[j], top[right], under[j], under[right], dy, dx);
            // The rounded height is held between -32766 and 32767 before the cast, so it fits a
            // wxInt16 and cannot turn into -32767 or -32768. A NaN from the interpolation becomes
            // a void.
            field.heights[static_cast<std::size_t>(y) * view.width + x] =
                std::isnan(h) ? HGT_VOID
                              : OwnHeight(static_cast<wxInt16>(std::min(32767, std::max(-32766, RoundHalfUp(h)))));
        }
    }
    return true;
}

// Gives the edges of the area a tile covers. The four results are set only when it returns true.
bool Relief::LatticeBounds(const wxString& path, double& north, double& south, double& west, double& east)
{
    ProductName name;
    // A name that states its cell is enough: the tile is taken as one whole degree and the file is
    // not opened. South 47 and west 8 give 47 to 48 and 8 to 9.
    if (TileProducts::OfName(wxFileName(path).GetFullName(), name) && name.hasCell)
    {
        north = name.south + 1;
        south = name.south;
        west = name.west;
        east = name.west + 1;
        return true;
    }
    std::string why;
    const std::unique_ptr<RasterFile> file = TileReaders::Open(path, why);
    if (!file)
    {
        KV_LOG_ERROR("PreviewRequest::DefaultView")("Error: Cannot use GeoTIFF tile %s: %s", path,
                                                    wxString::FromUTF8(why));
        return false;
    }
    const GeoTiffInfo& info = file->Info();
    // The outermost samples are points, so the area reaches half a step beyond them on each side,
    // the same half step up to which SampleLattice holds its edge rows and columns.
    north = info.top + info.latitudeStep / 2;
    south = info.Bottom() - info.latitudeStep / 2;
    west = info.left - info.longitudeStep / 2;
    east = info.Right() + info.longitudeStep / 2;
    return true;
}

// Each pixel asks the HGTList itself, so the picture shows the heights that lookup gives, at the
// cost of a full lookup for every point.
bool Relief::SampleExact(HGTList& tiles, const ReliefView& view, HeightField& field, const ProgressCallback& keepGoing)
{
    field.Resize(view.width, view.height);
    // As a grid export asks: the folder once a row, the tiles behind released.
    HGTList::ExportScope exporting(tiles);
    bool whole = true;
    for (int y = 0; y < view.height && whole; ++y)
    {
        if (keepGoing && !keepGoing(Progress::Of(y, view.height)))
        {
            whole = false;
            break;
        }
        const double latitude = view.Latitude(y + 0.5);
        // Works only because rows run from north to south: later rows lie further south and do not
        // come back to the tiles let go here.
        tiles.ReleaseNorthOf(latitude);
        tiles.AskFolder();
        for (int x = 0; x < view.width; ++x)
            field.heights[static_cast<std::size_t>(y) * view.width + x] =
                tiles.GetAltitude(latitude, view.Longitude(x + 0.5));
    }
    return whole;
}

namespace
{
// One tile read for a quick picture: a plain file is read a row at a time,
// only the rows that pixels fall on; an archive is inflated whole.
class QuickTile
{
public:
    // Leaves the object in one of three states that Nearest tells apart: missing (m_size 0, not
    // failed), failed, or readable with m_size samples a side. The constructor does not report a
    // failure itself.
    QuickTile(const wxString& path, int south, int west) : m_south(south), m_west(west)
    {
        if (path.empty())
            return;   // missing: no heights
        if (TileArchive::KindOf(wxFileName(path).GetFullName()) != TileArchive::Kind::Plain)
        {
            m_whole = std::make_unique<wxHGTFile>();
            if (m_whole->LoadFromFile(wxFileName(path), true))
                m_size = m_whole->Size();
            else
                m_failed = true;
            return;
        }
        // O_NONBLOCK keeps the open from hanging on a named pipe that carries a tile's name. The
        // kind and size are then checked on the open descriptor, so they belong to the very file
        // that is read later.
        m_fd = ::open(kvPlatform::FileSystemPath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat st;
        // Only the two exact byte counts are accepted, because the size is the sole sign of how
        // many samples a row has. The descriptor of a refused file is closed by the destructor.
        if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) ||
            (static_cast<std::uint64_t>(st.st_size) != kHgtBytes3 && static_cast<std::uint64_t>(st.st_size) != kHgtBytes1))
        {
            m_failed = true;
            return;
        }
        m_size = static_cast<std::uint64_t>(st.st_size) == kHgtBytes3 ? kHgtSize3 : kHgtSize1;
        m_row.resize(static_cast<std::size_t>(m_size) * 2);
    }
    ~QuickTile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    /// The sample nearest to the point.
    wxInt16 Nearest(double latitude, double longitude)
    {
        if (m_failed)
            return HGT_VOID;
        if (m_size == 0)
            return HGT_MISSING_TILE;
        const int last = m_size - 1;
        // Rows count from the north edge, and the first and last lie on the tile's edges, hence
        // size minus one steps to a degree. With 1201 samples a side, a point 0.25 degrees below
        // the north edge falls on row 300. The clamp keeps rounding at the edges inside the tile.
        const int row = std::min(last, std::max(0, static_cast<int>(std::lround((m_south + 1 - latitude) * last))));
        const int column = std::min(last, std::max(0, static_cast<int>(std::lround((longitude - m_west) * last))));
        if (m_whole)
            return OwnHeight(m_whole->Samples()[static_cast<std::size_t>(row) * m_size + column]);
        // One row is kept. The pixels of one picture row share a latitude, so they share this row
        // too and cost a single read for each tile they cross.
        if (row != m_rowIndex)
        {
            const off_t offset = static_cast<off_t>(row) * m_size * 2;
            if (::pread(m_fd, m_row.data(), m_row.size(), offset) != static_cast<ssize_t>(m_row.size()))
            {
                // A short read spoils the whole tile from here on: the buffer may be half
                // overwritten, and the m_failed test at the top keeps it from being used again.
                m_failed = true;
                return HGT_VOID;
            }
            m_rowIndex = row;
        }
        const unsigned char* p = &m_row[static_cast<std::size_t>(column) * 2];
        // Samples are stored high byte first and signed: the bytes 0xFF 0xFE make 65534, which the
        // cast turns into -2.
        return OwnHeight(static_cast<wxInt16>((p[0] << 8) | p[1]));
    }

private:
    int m_south, m_west;
    int m_size = 0;
    int m_fd = -1;
    bool m_failed = false;
    std::unique_ptr<wxHGTFile> m_whole;
    std::vector<unsigned char> m_row;
    int m_rowIndex = -1;
};
}

// Faster than SampleExact because it does not interpolate and reads only the rows of plain files
// that it needs.
bool Relief::SampleQuick(const wxString& folder, const ReliefView& view, HeightField& field, const ProgressCallback& keepGoing)
{
    field.Resize(view.width, view.height);
    const TileFolder files(folder);
    std::map<std::pair<int, int>, std::unique_ptr<QuickTile>> open;
    int band = 0;
    bool haveBand = false;
    for (int y = 0; y < view.height; ++y)
    {
        if (keepGoing && !keepGoing(Progress::Of(y, view.height)))
            return false;
        const double latitude = view.Latitude(y + 0.5);
        const int south = FloorToInt(latitude);
        // haveBand marks the first row, when band holds no real latitude yet. Clearing the map
        // closes the files of the finished degree, so at most one band of tiles is open at a time.
        if (!haveBand || south != band)
        {
            open.clear();   // rows go south: the band above is done with
            band = south;
            haveBand = true;
        }
        for (int x = 0; x < view.width; ++x)
        {
            const double longitude = WrapLongitude(view.Longitude(x + 0.5));
            const int west = FloorToInt(longitude);
            auto found = open.find({south, west});
            // A tile that is not found gets an entry as well, so the folder is searched once for
            // each degree square in the band and not once for each pixel.
            if (found == open.end())
                found = open.emplace(std::make_pair(south, west),
                                     std::make_unique<QuickTile>(files.Find(wxString(Relief::TileLabel(south, west))), south, west))
                            .first;
            field.heights[static_cast<std::size_t>(y) * view.width + x] = found->second->Nearest(latitude, longitude);
        }
    }
    return true;
}

// Sorts the degree squares the view touches into present and missing. Longitudes in the result are
// not wrapped, so they match the view: past the 180th meridian a square stays 180, although
// TileLabel names it as -180.
Relief::TilesInView Relief::TilesOf(const wxString& folder, const ReliefView& view)
{
    TilesInView tiles;
    const TileFolder files(folder);
    const int north = FloorToInt(view.north), south = FloorToInt(view.south);
    const int west = FloorToInt(view.west), east = FloorToInt(view.east);
    // Returns both lists empty in this case. The product is formed in 64 bits so that a huge view
    // cannot overflow it.
    if (static_cast<long long>(north - south + 1) * (east - west + 1) > 100000)
        return tiles;   // a view that wide shows no tile large enough to mark
    for (int lat = south; lat <= north; ++lat)
        for (int lon = west; lon <= east; ++lon)
            if (lat < view.north && lat + 1 > view.south && lon < view.east && lon + 1 > view.west)
            {
                // A GeoTIFF tile counts where its samples cover the degree's middle.
                bool present = files.Has(wxString(Relief::TileLabel(lat, lon)));
                for (const TileFolder::Raster& r : files.Rasters())
                    present |= r.info.Bottom() <= lat + 0.5 && r.info.top >= lat + 0.5 && r.info.left <= lon + 0.5 &&
                               r.info.Right() >= lon + 0.5;
                (present ? tiles.present : tiles.missing).emplace_back(lat, lon);
            }
    return tiles;
}

// The text lines for a lattice tile: file name, product and size, then its lowest and highest
// sample. It goes through the samples row by row, so it can take a while on a large tile.
std::vector<std::string> Relief::TileInfo(LatticeTile& tile)
{
    const GeoTiffInfo& info = tile.Info();
    std::vector<std::string> lines;
    lines.push_back(std::string(wxFileName(tile.Raster().path).GetFullName().utf8_str()));
    char text[128];
    std::snprintf(text, sizeof text, "%s, %d x %d samples", TileProducts::Label(tile.Raster().name.product),
                  info.width, info.height);
    lines.push_back(text);
    double lowest = 0, highest = 0;
    bool any = false;
    for (int i = 0; i < info.height; ++i)
    {
        const float* row = tile.Rows(i, 0);
        if (!row)
            break;
        for (int j = 0; j < info.width; ++j)
        {
            if (std::isnan(row[j]))
                continue;
            // The first real sample replaces the starting 0; otherwise a tile lying wholly above
            // sea level would report a minimum of 0.
            lowest = any ? std::min<double>(lowest, row[j]) : row[j];
            highest = any ? std::max<double>(highest, row[j]) : row[j];
            any = true;
        }
    }
    // Rounds halves up before printing, as %.0f alone would turn 2.5 into 2 and -0.3 into "-0";
    // this way they print as 3 and 0.
    std::snprintf(text, sizeof text, "min %.0f m, max %.0f m", std::floor(lowest + 0.5), std::floor(highest + 0.5));
    lines.push_back(any ? std::string(text) : std::string("no data"));
    return lines;
}

std::vector<std::string> Relief::TileInfo(const wxHGTFile& tile)
{
    std::vector<std::string> lines;
    lines.push_back(std::string(tile.m_fileName.utf8_str()));
    auto corner = [](int lat, int lon) {
        char text[48];
        // The degree sign is a single Latin-1 byte, not UTF-8, which TextFont accepts as it
        // stands. Zero counts as N and E.
        std::snprintf(text, sizeof text, "%d\xB0%c %d\xB0%c", std::abs(lat), lat < 0 ? 'S' : 'N', std::abs(lon),
                      lon < 0 ? 'W' : 'E');
        return std::string(text);
    };
    lines.push_back(corner(tile.m_southLatitude, tile.m_westLongitude) + " to " +
                    corner(tile.m_southLatitude + 1, tile.m_westLongitude + 1));
    // Over every sample of the tile, not only those the picture shows.
    const wxInt16* samples = tile.Samples();
    const std::size_t count = static_cast<std::size_t>(tile.Size()) * tile.Size();
    int lowest = 0, highest = 0;
    bool any = false;
    // A tile without samples skips the loop and ends as "no data", as does one that is all voids.
    for (std::size_t k = 0; samples && k < count; ++k)
    {
        if (samples[k] == HGT_VOID)
            continue;
        lowest = any ? std::min<int>(lowest, samples[k]) : samples[k];
        highest = any ? std::max<int>(highest, samples[k]) : samples[k];
        any = true;
    }
    lines.push_back(any ? "min " + std::to_string(lowest) + " m, max " + std::to_string(highest) + " m"
                        : std::string("no data"));
    return lines;
}
