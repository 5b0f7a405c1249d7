#ifndef KV_FORMAT_NUMBER_H
#define KV_FORMAT_NUMBER_H

#include <cstddef>
#include <initializer_list>
#include <string>
#include <wx/string.h>

/// `x` with `decimals` decimals and trailing zeros removed ("45.5", "-999"),
/// or in exponent form ("8.333333e-04") when |x| < 0.001 or |x| > 10000000.
/// The decimal mark is always '.', whatever the user's locale.
wxString FormatNumber(double x, unsigned decimals);

/// Room for any result of FormatNumberTo with up to 17 decimals.
constexpr std::size_t kFormatNumberBufferSize = 352;

/// FormatNumber into a caller's buffer of kFormatNumberBufferSize bytes:
/// returns the number of ASCII characters written (no terminator).
std::size_t FormatNumberTo(char* buffer, double x, unsigned decimals);

/// The shortest text that reads back as exactly `x` ("0.0002777777777777778",
/// "45", "-71.5"), never in exponent form: for coordinates that other
/// software must place to the last bit. Returns the length.
std::size_t FormatShortestTo(char* buffer, double x);
/// The same as a string.
std::string ShortestText(double x);

/// Room for any result of FormatHeightTo.
constexpr std::size_t kHeightRoom = 24;
/// A height in metres with up to two decimals and no trailing zeros
/// ("1234", "1234.5", "-0.25"), rounded half up to the centimetre: a
/// whole height is written as an integer is. Returns the length.
std::size_t FormatHeightTo(char* buffer, double metres);

/// printf's "%W.Pf" in the "C" locale into a caller's buffer of
/// kFormatNumberBufferSize bytes; returns the length.
std::size_t FormatFixedTo(char* buffer, double x, int width, int precision);

/// One step of a scale of units for ScaledText: values from `unit` up are
/// written as value / unit with `format` ("%.1f GB"), rounded up first with
/// `roundUp`.
struct ScaleStep
{
    double unit;
    const char* format;
    bool roundUp = false;
};
/// `value` in the first of `steps` (largest unit first) that it reaches;
/// the last step takes any value: "1.5 GB", "120 kB", "3.2 M points/s".
std::string ScaledText(double value, std::initializer_list<ScaleStep> steps);

#endif
