#ifndef KV_TILE_COORDINATES_H
#define KV_TILE_COORDINATES_H

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <wx/defs.h>
#include <wx/string.h>

// What every part of the program agrees on about tiles: the two reserved
// heights, the two tile sizes, and the small pieces of arithmetic that turn
// a latitude and longitude into a tile and a place in it. Each is written
// once, here, so that the exports, the lookups and the pictures round and
// wrap alike.

/// A height with no data: a void sample, a point outside a tile, an invalid folder.
constexpr wxInt16 HGT_VOID = -32768;
/// A height in a tile whose file is absent or could not be loaded.
constexpr wxInt16 HGT_MISSING_TILE = -32767;

/// Samples per row (and rows) of the two tile sizes.
constexpr int kHgtSize3 = 1201;
constexpr int kHgtSize1 = 3601;
/// File sizes in bytes of the two tile sizes.
constexpr wxULongLong_t kHgtBytes3 = 2ull * kHgtSize3 * kHgtSize3;
constexpr wxULongLong_t kHgtBytes1 = 2ull * kHgtSize1 * kHgtSize1;

/// A height that a tile holds, as a lookup answers it: a sample of -32767
/// (which no real terrain has) would read as HGT_MISSING_TILE, and is
/// answered as -32766 instead.
inline wxInt16 OwnHeight(wxInt16 h)
{
    return h == HGT_MISSING_TILE ? static_cast<wxInt16>(HGT_MISSING_TILE + 1) : h;
}

/// A latitude on the globe: from -90 to 90.
inline bool LatitudeOnGlobe(double latitude)
{
    return latitude >= -90 && latitude <= 90;
}

/// A longitude that any command takes: from -540 to 540, once round the
/// globe either way. Beyond that a value is a typing error, not a place.
inline bool LongitudeOnGlobe(double longitude)
{
    return longitude >= -540 && longitude <= 540;
}

/// A longitude wrapped onto the globe, from -180 up to but not including
/// 180: 180 and -180 are one meridian, the western edge of the W180 tiles.
/// Every lookup, tile name and missing-tile list of the tile set uses it,
/// so a place has one tile whichever way round it is written. Exact for
/// the values LongitudeOnGlobe takes: 360 is added or taken at most twice.
inline double WrapLongitude(double longitude)
{
    if (longitude >= 180)
        longitude -= 360;
    if (longitude >= 180)
        longitude -= 360;
    if (longitude < -180)
        longitude += 360;
    if (longitude < -180)
        longitude += 360;
    return longitude;
}

/// A longitude as one tile's own lookup takes it: above 180, less 360,
/// once. The tile set hands a tile wrapped longitudes, and 180 itself to
/// the E179 tile for its eastern edge.
inline double TileLongitude(double longitude)
{
    return longitude > 180 ? longitude - 360 : longitude;
}

/// The western degree of the tile west of one: W180's is E179.
inline int WestOf(int floorLongitude)
{
    return floorLongitude <= -180 ? 179 : floorLongitude - 1;
}

/// The degrees of latitude that tiles begin at: S90 to N89.
inline bool TileRowExists(int floorLatitude)
{
    return floorLatitude >= -90 && floorLatitude <= 89;
}

/// floor() for values known to lie well inside the range of long long
/// (rows, columns, heights): exact, and inlined where std::floor is a
/// library call on baseline x86-64.
inline double FloorInRange(double x)
{
    const double t = static_cast<double>(static_cast<long long>(x));
    return t > x ? t - 1 : t;
}

/// floor(value) as an int; values beyond the int range (far outside the
/// globe) saturate instead of overflowing, NaN gives 0.
inline int FloorToInt(double value)
{
    const double f = std::floor(value);
    if (!(f == f))
        return 0;
    if (f >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (f <= -static_cast<double>(INT_MAX))
        return -INT_MAX;
    return static_cast<int>(f);
}

/// The southern degree of the tile that holds a latitude: its floor, and
/// 89 for the pole, which the N89 tiles hold on their northern edge.
inline int TileLatitudeOf(double latitude)
{
    return latitude == 90 ? 89 : FloorToInt(latitude);
}

/// Round half up: floor(x), plus one when the fraction is at least one
/// half; for values inside the int range. Branch-free, as the fraction of
/// an interpolated height is as good as random.
inline int RoundHalfUp(double x)
{
    const double f = FloorInRange(x);
    return static_cast<int>(f) + static_cast<int>(x - f >= 0.5);
}

/// The name of the tile whose south-west corner is (latitude, longitude),
/// in whole degrees: N45E006, S34W070.
inline wxString TileName(int floorLatitude, int floorLongitude)
{
    // The C library's formatting, not the toolkit's: a lookup that changes
    // tile names one, and the toolkit's costs a microsecond.
    char name[32];
    std::snprintf(name, sizeof name, "%c%02i%c%03i", floorLatitude < 0 ? 'S' : 'N', std::abs(floorLatitude),
                  floorLongitude < 0 ? 'W' : 'E', std::abs(floorLongitude));
    return wxString::FromAscii(name);
}

/// The south-west corner that a tile's name gives: a latitude letter (N or
/// S), at least two digits, a longitude letter (E or W) and at least three
/// digits, in any letter case, then the name's end or a dot (N45E006,
/// s34w070, N45E006.SRTMGL1). False, with nothing set, for any other name
/// or a corner that no tile has (N90, E180 and beyond).
bool ParseTileName(const wxString& name, int& south, int& west);

#endif
