#ifndef KV_TEXT_FONT_H
#define KV_TEXT_FONT_H

#include <cstdint>
#include <string>

#include "relief/RgbImage.h"

/// The pictures' text: DejaVu Sans, antialiased, found by fontconfig and
/// drawn by FreeType into the picture's pixels, so that the window and the
/// command line, which has no display, draw the same letters. Where no
/// font can be had, the program's own pixel font (BitmapFont) stands in.
/// Text is UTF-8; a byte that is no UTF-8 is taken as Latin-1 ("\xB0" is
/// the degree sign). Safe to use from several threads.
namespace TextFont
{
/// The family, as SVG files name it.
constexpr const char* kFamily = "DejaVu Sans";

/// The letters' size in pixels (the em) at `scale` (1 to 4: small
/// pictures to large ones).
double PixelSize(int scale);
/// The height of a line of text at `scale`: from the top of the tallest
/// letter to the bottom of the lowest, what Draw fills below its y.
int Height(int scale);
/// How far below the line's top its baseline lies at `scale`.
int Ascent(int scale);
/// Pixel width of `text` at `scale`.
int Width(const std::string& text, int scale);
/// Draws `text` with the top-left corner of its line at (x, y).
void Draw(RgbImage& image, int x, int y, const std::string& text, std::uint32_t rgb, int scale);
/// The font is DejaVu Sans (or another that fontconfig gave for it), not
/// the pixel font standing in.
bool HasRealFont();
}

#endif
