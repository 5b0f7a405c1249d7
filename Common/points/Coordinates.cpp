// Coordinates as people's files write them.
#include "points/Coordinates.h"

#include <charconv>
#include <cmath>
#include <cstdint>

bool Coordinates::ReadNumber(const char* first, const char* last, double& value)
{
    // Up to 15 digits with a point and no exponent: the digits as a whole
    // number are exact in a double, and so is 10^k for k up to 22, so one
    // division rounds the decimal correctly, as from_chars does.
    static constexpr double kTens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char* p = first;
    const bool negative = p != last && *p == '-';
    p += negative;
    std::uint64_t digits = 0;
    int count = 0, fraction = -1;
    for (; p != last; ++p)
    {
        const unsigned d = static_cast<unsigned>(*p - '0');
        if (d < 10)
        {
            digits = digits * 10 + d;
            ++count;
            fraction += fraction >= 0;
        }
        else if (*p == '.' && fraction < 0)
            fraction = 0;
        else
            break;
    }
    if (p == last && count > 0 && count <= 15)
    {
        const double whole = static_cast<double>(digits);
        value = (fraction > 0 ? whole / kTens[fraction] : whole);
        if (negative)
            value = -value;
        return true;
    }
    double parsed = 0;
    const auto [end, error] = std::from_chars(first, last, parsed);
    if (first == last || error != std::errc() || end != last || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

