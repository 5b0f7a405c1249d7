#ifndef KV_BITMAP_FONT_H
#define KV_BITMAP_FONT_H

#include <string>

#include "relief/RgbImage.h"

/// Text drawn with a font of its own, 5 x 7 pixels a letter, so that the
/// picture is the same pixel for pixel wherever it is drawn: in the window
/// or by the command line, which has no fonts of the toolkit's.
namespace BitmapFont
{
constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
constexpr int kAdvance = 6;   ///< a letter and the space after it

/// Pixel width of `text` (ASCII; the degree sign is "\xB0") at `scale`.
int Width(const std::string& text, int scale);
/// Draws `text` with its top-left corner at (x, y), each font pixel a
/// `scale` x `scale` square; characters it has no glyph for are drawn as
/// a blank.
void Draw(RgbImage& image, int x, int y, const std::string& text, std::uint32_t rgb, int scale);
}

#endif
