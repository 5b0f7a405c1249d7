#ifndef KV_FORMAT_NUMBER_H
#define KV_FORMAT_NUMBER_H

#include <cstddef>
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

/// printf's "%W.Pf" in the "C" locale into a caller's buffer of
/// kFormatNumberBufferSize bytes; returns the length.
std::size_t FormatFixedTo(char* buffer, double x, int width, int precision);

#endif
