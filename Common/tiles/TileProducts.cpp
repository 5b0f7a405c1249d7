// The file names of the elevation products.
#include "tiles/TileProducts.h"

#include <cstdlib>

#include "tiles/TileCoordinates.h"
#include "tiles/TileReader.h"

namespace
{
// Reads exactly `count` digits, so a fixed-width field cannot run on into the next. On false,
// `value` may hold a partial number: callers use it only once their whole chain of tests has
// passed.
bool Digits(const wxString& s, std::size_t at, std::size_t count, int& value)
{
    if (at + count > s.length())
        return false;
    value = 0;
    for (std::size_t k = at; k < at + count; ++k)
    {
        const wxUniChar c = s[k];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<int>(c.GetValue() - '0');
    }
    return true;
}

// A hemisphere letter and `count` digits at `at` (n45, W006): the signed degrees.
bool Degrees(const wxString& s, std::size_t at, const char* letters, std::size_t count, int& value)
{
    // The letters are compared as given, so `s` must already be in lower case. With "ns", s05
    // gives -5. The range is not tested here: n99 passes, and Cell turns it down later.
    if (at >= s.length())
        return false;
    const wxUniChar c = s[at];
    int sign;
    if (c == letters[0])
        sign = 1;
    else if (c == letters[1])
        sign = -1;
    else
        return false;
    if (!Digits(s, at + 1, count, value))
        return false;
    value *= sign;
    return true;
}

// Tests a south-west corner, hence the open upper ends: 89 and 179 are the last that begin a cell,
// 90 and 180 begin none.
bool Cell(int south, int west)
{
    return south >= -90 && south < 90 && west >= -180 && west < 180;
}
}

bool TileProducts::IsTiffName(const wxString& fileName)
{
    // The length tests refuse a bare ".tif" or ".tiff", which has no name before its ending.
    const wxString lower = fileName.Lower();
    return (lower.length() > 4 && lower.EndsWith(".tif")) || (lower.length() > 5 && lower.EndsWith(".tiff"));
}

// `name` is written only on true, from the local `n`, so a caller's value survives a refusal.
bool TileProducts::OfName(const wxString& fileName, ProductName& name)
{
    const wxString s = fileName.Lower();
    ProductName n;
    int lat = 0, lon = 0;
    // The prefix commits the name: any misfit after it is refused outright, unlike the GeoTIFF
    // prefixes below, where a misfit is still accepted as a plain GeoTIFF. The 23 characters are
    // 12 of prefix, 3 of latitude, 4 of longitude and 4 of ending.
    if (s.StartsWith("nasadem_hgt_"))
    {
        // nasadem_hgt_n45e006.zip
        if (s.length() != 23 || !s.EndsWith(".zip") || !Degrees(s, 12, "ns", 2, lat) || !Degrees(s, 15, "ew", 3, lon))
            return false;
        n.product = TileProduct::Nasadem;
        n.hasCell = true;
        n.south = lat;
        n.west = lon;
        if (!Cell(n.south, n.west))
            return false;
        name = n;
        return true;
    }
    if (!IsTiffName(s))
    {
        // Another kind of lattice tile, placed by its own georeferencing.
        if (!TileReaders::For(s))
            return false;
        name = n;
        return true;
    }
    const wxString base = s.BeforeLast('.');
    n.product = TileProduct::GeoTiff;
    // Called only after a whole pattern has matched, so a half-matched name leaves `n` a GeoTiff,
    // whatever `lat` and `lon` hold by then.
    const auto named = [&](TileProduct product, int south, int west) {
        n.product = product;
        n.hasCell = true;
        n.south = south;
        n.west = west;
    };
    int resolution = 0;
    if (base.StartsWith("copernicus_dsm_cog_"))
    {
        // copernicus_dsm_cog_10_n45_00_e006_00_dem
        if (base.length() == 40 && Digits(base, 19, 2, resolution) && (resolution == 10 || resolution == 30) &&
            base[21] == '_' && Degrees(base, 22, "ns", 2, lat) && base.Mid(25, 4) == "_00_" &&
            Degrees(base, 29, "ew", 3, lon) && base.Mid(33) == "_00_dem")
            named(resolution == 10 ? TileProduct::Copernicus30 : TileProduct::Copernicus90, lat, lon);
    }
    else if (base.StartsWith("alpsmlc30_"))
    {
        // alpsmlc30_n045e006_dsm
        if (base.length() == 22 && Degrees(base, 10, "ns", 3, lat) && Degrees(base, 14, "ew", 3, lon) &&
            base.Mid(18) == "_dsm")
            named(TileProduct::Aw3d30, lat, lon);
    }
    else if (base.StartsWith("astgtmv003_"))
    {
        // astgtmv003_n45e006_dem; its _num layer counts the scenes behind each sample
        if (base.EndsWith("_num"))
            return false;
        // False here, not a plain GeoTIFF, keeps TileFolder::Scan from listing counts as heights.
        if (base.length() == 22 && Degrees(base, 11, "ns", 2, lat) && Degrees(base, 14, "ew", 3, lon) &&
            base.Mid(18) == "_dem")
            named(TileProduct::Aster, lat, lon);
    }
    else if (base.StartsWith("usgs_13_"))
    {
        // usgs_13_n46e006: the north-west corner
        if (base.length() == 15 && Degrees(base, 8, "ns", 2, lat) && Degrees(base, 11, "ew", 3, lon))
            named(TileProduct::Usgs13, lat - 1, lon);
    }
    // A well-formed name can still give an impossible corner: usgs_13_s90w070 gives south -91.
    // Product and cell are then dropped together, and the file is still accepted.
    if (n.hasCell && !Cell(n.south, n.west))
        n = ProductName();
    name = n;
    return true;
}

// The reverse of OfName for products with a name pattern, in each product's own letter case, which
// OfName ignores. `south` and `west` are the cell's south-west corner for every product; zero
// takes N or E.
wxString TileProducts::FileName(TileProduct product, int south, int west)
{
    const char ns = south < 0 ? 'S' : 'N', ew = west < 0 ? 'W' : 'E';
    const int la = std::abs(south), lo = std::abs(west);
    switch (product)
    {
    case TileProduct::Copernicus30:
    case TileProduct::Copernicus90:
        return wxString::Format("Copernicus_DSM_COG_%d_%c%02d_00_%c%03d_00_DEM.tif",
                                product == TileProduct::Copernicus30 ? 10 : 30, ns, la, ew, lo);
    case TileProduct::Nasadem:
        return wxString::Format("NASADEM_HGT_%c%02d%c%03d.zip", ns == 'N' ? 'n' : 's', la, ew == 'E' ? 'e' : 'w', lo);
    case TileProduct::Aw3d30:
        return wxString::Format("ALPSMLC30_%c%03d%c%03d_DSM.tif", ns, la, ew, lo);
    case TileProduct::Aster:
        return wxString::Format("ASTGTMV003_%c%02d%c%03d_dem.tif", ns, la, ew, lo);
    case TileProduct::Usgs13:
    {
        // Undoes the `lat - 1` of OfName. The letter follows the northern edge, not `ns`: south -1
        // has its edge on the equator and is written n00, where the other products write S01.
        const int north = south + 1;
        return wxString::Format("USGS_13_%c%02d%c%03d.tif", north < 0 ? 's' : 'n', std::abs(north),
                                ew == 'E' ? 'e' : 'w', lo);
    }
    case TileProduct::Srtm:
    case TileProduct::GeoTiff:
        break;
    }
    // Reached by Srtm and by GeoTiff, which has no name pattern of its own.
    return TileName(south, west) + ".hgt";
}

const char* TileProducts::Label(TileProduct product)
{
    switch (product)
    {
    case TileProduct::Srtm: return "SRTM";
    case TileProduct::Nasadem: return "NASADEM";
    case TileProduct::Copernicus30: return "Copernicus GLO-30";
    case TileProduct::Copernicus90: return "Copernicus GLO-90";
    case TileProduct::Aw3d30: return "AW3D30";
    case TileProduct::Aster: return "ASTER GDEM";
    case TileProduct::Usgs13: return "USGS 3DEP";
    case TileProduct::GeoTiff: return "GeoTIFF";
    }
    // Answers a value that matches no enumerator, so the result is never null.
    return "GeoTIFF";
}
