// Reading a tile's corner from its name: the one parser of tile names.
#include "tiles/TileCoordinates.h"

namespace
{
bool IsDigit(wxUniChar c)
{
    return c >= '0' && c <= '9';
}

wxUniChar Upper(wxUniChar c)
{
    return c >= 'a' && c <= 'z' ? wxUniChar(c.GetValue() - 'a' + 'A') : c;
}

// The digits from `k` on, at least `least` of them, as a number; `k` moves past them.
bool Number(const wxString& s, std::size_t& k, std::size_t least, int& value)
{
    const std::size_t start = k;
    value = 0;
    for (; k < s.length() && IsDigit(s[k]); ++k)
    {
        value = value * 10 + static_cast<int>(s[k].GetValue() - '0');
        if (value > 1000)
            return false;
    }
    return k - start >= least;
}
}

bool ParseTileName(const wxString& name, int& south, int& west)
{
    std::size_t k = 1;
    int lat = 0, lon = 0;
    if (name.empty())
        return false;
    const wxUniChar latitudeLetter = Upper(name[0]);
    if ((latitudeLetter != 'N' && latitudeLetter != 'S') || !Number(name, k, 2, lat) || k >= name.length())
        return false;
    const wxUniChar longitudeLetter = Upper(name[k++]);
    if ((longitudeLetter != 'E' && longitudeLetter != 'W') || !Number(name, k, 3, lon))
        return false;
    if (k != name.length() && name[k] != '.')
        return false;
    // Tiles begin at S90 to N89 and W180 to E179: N90 or E180 is no tile.
    const int s = latitudeLetter == 'S' ? -lat : lat, w = longitudeLetter == 'W' ? -lon : lon;
    if (!TileRowExists(s) || w < -180 || w > 179)
        return false;
    south = s;
    west = w;
    return true;
}
