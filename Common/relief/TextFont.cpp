// The pictures' text in DejaVu Sans, through fontconfig and FreeType.
#include "relief/TextFont.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "relief/BitmapFont.h"

namespace
{
// Measures and draws text with one font face shared by the whole process, built on first use by
// TheFont. FontFile asks fontconfig for a path, Font opens it with FreeType, and Walk carries a
// pen along the text for both Width and Draw, so the two agree. The face holds a current size and
// a current glyph, so Lock must be held from Sized to the end of Walk. Whenever the face cannot be
// had or sized, the calls fall back to BitmapFont with the text turned into Latin-1.
constexpr int kMostScale = 8;

// The file fontconfig gives for the family, by this program's own look-up
// (the configuration is loaded and let go here, not kept in the process).
std::string FontFile()
{
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config)
        return std::string();
    std::string path;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(TextFont::kFamily));
    if (pattern && FcConfigSubstitute(config, pattern, FcMatchPattern))
    {
        // Both substitutions must come before FcFontMatch, which expects a completed pattern.
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        if (FcPattern* match = FcFontMatch(config, pattern, &result))
        {
            FcChar8* file = nullptr;
            // The string belongs to the match, so it is copied into path before the match is
            // destroyed.
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
                path = reinterpret_cast<const char*>(file);
            FcPatternDestroy(match);
        }
    }
    if (pattern)
        FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return path;
}

// The next code point of `text` from `k`: UTF-8, or a byte that is none as
// Latin-1.
char32_t Next(const std::string& text, std::size_t& k)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char c = byte(k);
    // The number of continuation bytes the lead byte announces. 0xC0, 0xC1 and anything from 0xF5
    // up cannot start a valid character and fall to 0, so they are read as Latin-1.
    const int more = c >= 0xF0 && c < 0xF5 ? 3 : c >= 0xE0 && c < 0xF0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : 0;
    if (c < 0x80 || more == 0)
    {
        ++k;
        return c;
    }
    // The mask keeps the lead byte's payload: 5, 4 or 3 bits for 1, 2 or 3 continuation bytes. The
    // bytes C3 A9 give 3, then 3 * 64 + 0x29 = 0xE9.
    char32_t cp = c & (0x3F >> more);
    for (int i = 1; i <= more; ++i)
    {
        if (k + i >= text.size() || (byte(k + i) & 0xC0) != 0x80)
        {
            // Only the lead byte is used up, so the bytes after it are read afresh. Since k moves
            // on in every branch, the callers' loops end.
            ++k;
            return c;   // not UTF-8 after all: Latin-1
        }
        cp = (cp << 6) | (byte(k + i) & 0x3F);
    }
    k += static_cast<std::size_t>(more) + 1;
    return cp;
}

// The text as the pixel font's bytes: a code point beyond Latin-1 is a blank.
std::string Latin1(const std::string& text)
{
    std::string out;
    for (std::size_t k = 0; k < text.size();)
    {
        const char32_t cp = Next(text, k);
        out += cp < 256 ? static_cast<char>(cp) : ' ';
    }
    return out;
}

class Font
{
public:
    // Any failure leaves m_face null, which Real and Sized report; nothing is thrown for a missing
    // font.
    Font()
    {
        if (FT_Init_FreeType(&m_library) != 0)
        {
            m_library = nullptr;
            return;
        }
        const std::string path = FontFile();
        if (path.empty() || FT_New_Face(m_library, path.c_str(), 0, &m_face) != 0)
            m_face = nullptr;
    }
    ~Font()
    {
        // The face goes before the library that owns its memory.
        if (m_face)
            FT_Done_Face(m_face);
        if (m_library)
            FT_Done_FreeType(m_library);
    }
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    bool Real() const { return m_face != nullptr; }
    std::mutex& Lock() { return m_lock; }

    /// The face at `scale`'s size; the caller holds Lock().
    bool Sized(int scale)
    {
        if (!m_face)
            return false;
        scale = std::clamp(scale, 1, kMostScale);
        // The size is remembered only after FreeType accepts it, so a failed attempt is made again
        // at the next call.
        if (m_size != scale)
        {
            if (FT_Set_Pixel_Sizes(m_face, 0, static_cast<FT_UInt>(std::lround(TextFont::PixelSize(scale)))) != 0)
                return false;
            m_size = scale;
        }
        return true;
    }
    FT_Face Face() const { return m_face; }

    /// Calls each(glyph slot, pen x) for every letter of `text` (the slot
    /// rendered when `render`); returns the pen's end. The caller holds
    /// Lock() and has Sized the face.
    template <class Each>
    int Walk(const std::string& text, bool render, Each each)
    {
        // The pen keeps 64ths of a pixel and is rounded only for each letter's place, so rounding
        // errors do not add up along the line: 100 becomes (100 + 32) >> 6 = 2.
        long pen = 0;   // 26.6
        FT_UInt previous = 0;
        const bool kerning = FT_HAS_KERNING(m_face);
        for (std::size_t k = 0; k < text.size();)
        {
            const FT_UInt index = FT_Get_Char_Index(m_face, Next(text, k));
            if (kerning && previous && index)
            {
                FT_Vector delta;
                if (FT_Get_Kerning(m_face, previous, index, FT_KERNING_DEFAULT, &delta) == 0)
                    pen += delta.x;
            }
            // Both modes load with the same light hinting, so the advances measured by Width are
            // those used by Draw.
            const FT_Int32 flags = FT_LOAD_TARGET_LIGHT | (render ? FT_LOAD_RENDER : FT_LOAD_DEFAULT);
            if (FT_Load_Glyph(m_face, index, flags) != 0)
                continue;
            // The face has a single glyph slot, which the next load overwrites, so the callback
            // must finish with it before returning.
            each(m_face->glyph, static_cast<int>((pen + 32) >> 6));
            pen += m_face->glyph->advance.x;
            previous = index;
        }
        return static_cast<int>((pen + 32) >> 6);
    }

private:
    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
    int m_size = 0;
    std::mutex m_lock;
};

Font& TheFont()
{
    // A local static is built once even when several threads arrive together.
    static Font font;
    return font;
}

// The line's metrics at each scale, worked out once.
struct Metrics
{
    int ascent = 0, height = 0;
};
const Metrics& MetricsAt(int scale)
{
    static std::array<Metrics, kMostScale + 1> table;
    static std::once_flag once;
    // Fills the table for all scales under the font's lock. That mutex is not recursive, so nobody
    // may call this while holding it.
    std::call_once(once, [] {
        Font& font = TheFont();
        std::lock_guard<std::mutex> hold(font.Lock());
        for (int s = 1; s <= kMostScale; ++s)
        {
            if (!font.Sized(s))
            {
                table[s] = {BitmapFont::kGlyphHeight * s, BitmapFont::kGlyphHeight * s};
                continue;
            }
            const FT_Size_Metrics& m = font.Face()->size->metrics;
            // Rounds up to whole pixels so that no letter is cut. FreeType's descender is negative
            // below the baseline: -250 gives (250 + 63) >> 6 = 4.
            const int ascent = static_cast<int>((m.ascender + 63) >> 6);
            const int descent = static_cast<int>((-m.descender + 63) >> 6);
            table[s] = {ascent, ascent + descent};
        }
    });
    return table[std::clamp(scale, 1, kMostScale)];
}
}

// Scales 1 to 4 give 11, 15, 20 and 24 pixels, as lround takes halves away from zero.
double TextFont::PixelSize(int scale)
{
    // Readable in the smallest pictures, and growing with them.
    return static_cast<double>(std::lround(6.0 + 4.5 * std::clamp(scale, 1, kMostScale)));
}

bool TextFont::HasRealFont()
{
    return TheFont().Real();
}

int TextFont::Height(int scale)
{
    return MetricsAt(scale).height;
}

int TextFont::Ascent(int scale)
{
    return MetricsAt(scale).ascent;
}

int TextFont::Width(const std::string& text, int scale)
{
    Font& font = TheFont();
    // Read without the lock, since m_face does not change once the font is built.
    if (!font.Real())
        return BitmapFont::Width(Latin1(text), scale);
    std::lock_guard<std::mutex> hold(font.Lock());
    if (!font.Sized(scale))
        return BitmapFont::Width(Latin1(text), scale);
    return font.Walk(text, false, [](FT_GlyphSlot, int) {});
}

void TextFont::Draw(RgbImage& image, int x, int y, const std::string& text, std::uint32_t rgb, int scale)
{
    Font& font = TheFont();
    // Taken before the lock, because the first call works out the metrics under that same lock.
    const int ascent = Ascent(scale);
    std::unique_lock<std::mutex> hold(font.Lock());
    if (!font.Sized(scale))
    {
        hold.unlock();
        BitmapFont::Draw(image, x, y, Latin1(text), rgb, scale);
        return;
    }
    const int colour[3] = {static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                           static_cast<int>(rgb & 0xFF)};
    const int baseline = y + ascent;
    font.Walk(text, true, [&](FT_GlyphSlot glyph, int pen) {
        const FT_Bitmap& bitmap = glyph->bitmap;
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
            return;
        // bitmap_top counts upwards from the baseline while picture rows count downwards, hence
        // the subtraction.
        const int left = x + pen + glyph->bitmap_left, top = baseline - glyph->bitmap_top;
        for (unsigned row = 0; row < bitmap.rows; ++row)
            for (unsigned column = 0; column < bitmap.width; ++column)
            {
                // Rows are pitch bytes apart, which may be more than the bitmap's width.
                const int cover = bitmap.buffer[static_cast<long>(row) * bitmap.pitch + column];
                const int px = left + static_cast<int>(column), py = top + static_cast<int>(row);
                if (cover == 0 || !image.Contains(px, py))
                    continue;
                std::uint8_t* p = image.At(px, py);
                // Mixes the colour into the pixel by coverage, rounding to nearest. Full coverage
                // gives the colour exactly; 255 over 0 at a coverage of 128 gives 128.
                for (int c = 0; c < 3; ++c)
                    p[c] = static_cast<std::uint8_t>((colour[c] * cover + p[c] * (255 - cover) + 127) / 255);
            }
    });
}
