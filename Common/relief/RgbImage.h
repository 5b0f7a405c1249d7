/*
 * Holds a picture in one block of bytes, three to a pixel, which drawing code changes in place
 * through At or, clipped to the edges, through Set.
 */
#ifndef KV_RGB_IMAGE_H
#define KV_RGB_IMAGE_H

#include <cstddef>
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
    // Does not check its arguments: callers test Contains first, as Set does. The index is
    // computed in size_t so large pictures do not overflow an int.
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

#endif
