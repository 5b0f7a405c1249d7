#ifndef KV_COORDINATES_H
#define KV_COORDINATES_H

#include <string_view>

#include "tiles/TileCoordinates.h"

/// Coordinates as people's files write them: in a CSV cell, in a GPX
/// attribute.
namespace Coordinates
{
/// The blanks around a CSV cell's number.
constexpr std::string_view kCellBlanks = " \t";
/// The blanks around an XML attribute's number (white space as C knows it).
constexpr std::string_view kXmlBlanks = " \t\n\v\f\r";

/// The whole of [first, last) read as one finite number, as std::from_chars
/// reads it ("." for the decimal mark, whatever the locale), to the same
/// double, quicker for the short plain decimals coordinates are written in.
bool ReadNumber(const char* first, const char* last, double& value);

/// A blank of the few given: a loop over them, quicker than a search for
/// the one or two characters a coordinate's text has around it, if any.
inline bool IsBlank(char c, std::string_view blanks)
{
    // Every blank of either set is a control character or the space: a
    // digit or a sign is told at once.
    if (static_cast<unsigned char>(c) > ' ')
        return false;
    for (const char b : blanks)
        if (c == b)
            return true;
    return false;
}

/// `text` without the `blanks` around it.
inline std::string_view Trim(std::string_view text, std::string_view blanks)
{
    while (!text.empty() && IsBlank(text.front(), blanks))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back(), blanks))
        text.remove_suffix(1);
    return text;
}

/// A coordinate's text: `blanks` around it and one leading "+" allowed,
/// then a number as ReadNumber reads it; false for anything else. Inline:
/// a table's reader takes two a record.
inline bool Read(std::string_view text, double& value, std::string_view blanks)
{
    text = Trim(text, blanks);
    // A "+", which from_chars does not take, and no other sign after it.
    if (!text.empty() && text.front() == '+')
    {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-')
            return false;
    }
    return ReadNumber(text.data(), text.data() + text.size(), value);
}

/// A point that the tile set can place (TileCoordinates' one range check).
inline bool OnGlobe(double latitude, double longitude)
{
    return LatitudeOnGlobe(latitude) && LongitudeOnGlobe(longitude);
}
}

#endif
