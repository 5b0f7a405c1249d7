#ifndef KV_HEIGHT_TEXTS_H
#define KV_HEIGHT_TEXTS_H

#include <cstdint>

/// Every 16-bit height as decimal text followed by a comma ("-32768,"),
/// and led by one (",-32768"),
/// formatted once: writing a height is then a copy of eight bytes, which is
/// what lets a whole tile be written about as fast as its bytes reach the disk.
struct HeightTexts
{
    /// Text of height h at index h + 32768, padded to eight bytes.
    char text[65536][8];
    /// Its length, the comma included.
    std::uint8_t length[65536];
    /// The same after a comma instead of before one (",-32768"), for
    /// formats whose rows have no comma after their last value.
    char led[65536][8];
    std::uint8_t ledLength[65536];
};

/// The table, made on first use (thread-safe).
const HeightTexts& TheHeightTexts();

#endif
