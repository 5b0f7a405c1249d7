#ifndef KV_BITMAP_FONT_H
#define KV_BITMAP_FONT_H

#include <cstdint>
#include <string>

/// A picture of 8-bit RGB pixels, row by row from the top.
struct RgbImage
{
    int width = 0;
    int height = 0;
    std::basic_string<std::uint8_t> pixels;   ///< width * height * 3 bytes

    RgbImage() = default;
    RgbImage(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 3, 0) {}
    std::uint8_t* At(int x, int y) { return &pixels[(static_cast<std::size_t>(y) * width + x) * 3]; }
    const std::uint8_t* At(int x, int y) const { return &pixels[(static_cast<std::size_t>(y) * width + x) * 3]; }
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    void Set(int x, int y, std::uint32_t rgb)
    {
        if (!Contains(x, y))
            return;
        std::uint8_t* p = At(x, y);
        p[0] = static_cast<std::uint8_t>(rgb >> 16);
        p[1] = static_cast<std::uint8_t>(rgb >> 8);
        p[2] = static_cast<std::uint8_t>(rgb);
    }
};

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
