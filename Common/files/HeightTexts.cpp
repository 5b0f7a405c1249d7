// The texts of every 16-bit height, made once for the writers' hot loops.
#include "files/HeightTexts.h"

#include <charconv>
#include <memory>

namespace
{
std::unique_ptr<HeightTexts> MakeTable()
{
    // Over a megabyte (65536 entries of 18 bytes), so it is kept off the stack.
    auto table = std::make_unique<HeightTexts>();
    // An int, because a 16-bit counter would wrap after 32767 and never end the loop.
    for (int h = -32768; h <= 32767; ++h)
    {
        char* const cell = table->text[h + 32768];
        // The longest text, "-32768", takes six bytes, so the comma still fits in the eight.
        char* end = std::to_chars(cell, cell + 7, h).ptr;
        *end++ = ',';
        table->length[h + 32768] = static_cast<std::uint8_t>(end - cell);
        while (end < cell + 8)
            *end++ = '\0';
        char* const led = table->led[h + 32768];
        led[0] = ',';
        end = std::to_chars(led + 1, led + 8, h).ptr;
        // The leading comma counts: -5 gives ",-5", length 3.
        table->ledLength[h + 32768] = static_cast<std::uint8_t>(end - led);
        while (end < led + 8)
            *end++ = '\0';
    }
    return table;
}
}

const HeightTexts& TheHeightTexts()
{
    static const std::unique_ptr<HeightTexts> table = MakeTable();
    return *table;
}
