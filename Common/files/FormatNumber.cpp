// Numbers as text with a fixed number of decimals, whatever the locale.
#include "files/FormatNumber.h"

#include <cmath>
#include <cstdio>

#include <charconv>
#include <cmath>
#include <cstring>

// std::to_chars with a precision is defined as printf in the "C" locale, so
// these give printf's digits without ever looking at LC_NUMERIC.

std::size_t FormatNumberTo(char* buffer, double x, unsigned decimals)
{
    if (x == 0)
    {
        buffer[0] = '0';
        return 1;
    }
    char* const end = buffer + kFormatNumberBufferSize;
    const double magnitude = std::fabs(x);
    if (magnitude < 0.001 || magnitude > 10000000)
        return std::to_chars(buffer, end, x, std::chars_format::scientific,
                             static_cast<int>(decimals)).ptr - buffer;

    char* last = std::to_chars(buffer, end, x, std::chars_format::fixed,
                               static_cast<int>(decimals)).ptr;
    // Width-6 padding only ever adds leading blanks, which are trimmed off
    // again, so it is never produced in the first place.
    if (decimals > 0 && std::memchr(buffer, '.', last - buffer))
    {
        while (last[-1] == '0')
            --last;
        if (last[-1] == '.')
            --last;
    }
    return last - buffer;
}

wxString FormatNumber(double x, unsigned decimals)
{
    char buffer[kFormatNumberBufferSize];
    return wxString::FromAscii(buffer, FormatNumberTo(buffer, x, decimals));
}

std::size_t FormatFixedTo(char* buffer, double x, int width, int precision)
{
    char digits[kFormatNumberBufferSize];
    const std::size_t n = std::to_chars(digits, digits + sizeof digits, x,
                                        std::chars_format::fixed, precision).ptr - digits;
    const std::size_t pad = width > static_cast<int>(n) ? width - n : 0;
    std::memset(buffer, ' ', pad);
    std::memcpy(buffer + pad, digits, n);
    return pad + n;
}

std::size_t FormatShortestTo(char* buffer, double x)
{
    if (x == 0)
    {
        buffer[0] = '0';
        return 1;
    }
    // Fixed notation, as few digits as read back the same double.
    return std::to_chars(buffer, buffer + kFormatNumberBufferSize, x, std::chars_format::fixed).ptr - buffer;
}

std::string ShortestText(double x)
{
    char buffer[kFormatNumberBufferSize];
    return std::string(buffer, FormatShortestTo(buffer, x));
}

std::size_t FormatHeightTo(char* buffer, double metres)
{
    // Counted in centimetres, so that no decimal is ever lost to binary
    // rounding, and the two decimals are written from the integer.
    const double rounded = std::floor(metres * 100 + 0.5);
    const long long centimetres = std::isfinite(rounded) && std::fabs(rounded) < 9e15
                                      ? static_cast<long long>(rounded) : 0;
    char* at = buffer;
    unsigned long long magnitude = static_cast<unsigned long long>(centimetres < 0 ? -centimetres : centimetres);
    if (centimetres < 0)
        *at++ = '-';
    at = std::to_chars(at, buffer + kHeightRoom, magnitude / 100).ptr;
    const unsigned fraction = static_cast<unsigned>(magnitude % 100);
    if (fraction != 0)
    {
        *at++ = '.';
        *at++ = static_cast<char>('0' + fraction / 10);
        if (fraction % 10 != 0)
            *at++ = static_cast<char>('0' + fraction % 10);
    }
    return static_cast<std::size_t>(at - buffer);
}

std::string ScaledText(double value, std::initializer_list<ScaleStep> steps)
{
    const ScaleStep* step = steps.begin();
    while (step + 1 != steps.end() && value < step->unit)
        ++step;
    const double scaled = value / step->unit;
    char text[64];
    std::snprintf(text, sizeof text, step->format, step->roundUp ? std::ceil(scaled) : scaled);
    return text;
}
