// The picture: hypsometric colours with hillshade, the overlay, the legend
// and the scale bar.
#include "relief/Relief.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "relief/BitmapFont.h"

namespace
{
std::uint32_t Mix(std::uint32_t a, std::uint32_t b, double t)
{
    std::uint32_t out = 0;
    for (int shift = 16; shift >= 0; shift -= 8)
    {
        const double ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        out |= static_cast<std::uint32_t>(std::lround(ca + (cb - ca) * t)) << shift;
    }
    return out;
}

std::uint32_t Scale(std::uint32_t rgb, double factor)
{
    std::uint32_t out = 0;
    for (int shift = 16; shift >= 0; shift -= 8)
    {
        const double c = ((rgb >> shift) & 0xFF) * factor;
        out |= static_cast<std::uint32_t>(std::min(255L, std::max(0L, std::lround(c)))) << shift;
    }
    return out;
}

// Lowland greens, then tans and browns, grey rock and white snow.
const std::pair<int, std::uint32_t> kRamp[] = {
    {0, 0x3f7f4f},    {300, 0x7fa65a},  {800, 0xc7c77a},  {1500, 0xc9a66b},
    {2200, 0xa8805e}, {3000, 0x8f7b72}, {4000, 0xd8d4d0}, {5500, 0xffffff},
};

void FillRect(RgbImage& image, int x0, int y0, int x1, int y1, std::uint32_t rgb)
{
    for (int y = std::max(0, y0); y < std::min(image.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(image.width, x1); ++x)
            image.Set(x, y, rgb);
}

// Lightens every pixel of a rectangle halfway to white: a backdrop for text.
void Lighten(RgbImage& image, int x0, int y0, int x1, int y1)
{
    for (int y = std::max(0, y0); y < std::min(image.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(image.width, x1); ++x)
        {
            std::uint8_t* p = image.At(x, y);
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<std::uint8_t>((p[c] + 3 * 255) / 4);
        }
}

void TextBox(RgbImage& image, int x, int y, const std::vector<std::string>& lines, int scale)
{
    if (lines.empty())
        return;
    int width = 0;
    for (const std::string& line : lines)
        width = std::max(width, BitmapFont::Width(line, scale));
    const int lineHeight = (BitmapFont::kGlyphHeight + 3) * scale;
    const int pad = 3 * scale;
    Lighten(image, x, y, x + width + 2 * pad, y + static_cast<int>(lines.size()) * lineHeight + 2 * pad - 3 * scale);
    for (std::size_t k = 0; k < lines.size(); ++k)
        BitmapFont::Draw(image, x + pad, y + pad + static_cast<int>(k) * lineHeight, lines[k], 0x202020, scale);
}

// Hillshade from the north-west, 45 degrees up: 1 on flat ground, more
// facing the light and less away from it; the relief is exaggerated as the
// pixels grow, so that hills still show on a map of a whole country.
std::vector<float> Shading(const HeightField& field, const ReliefView& view, const Relief::KeepGoing& keepGoing)
{
    std::vector<float> shade(field.heights.size(), 1.0f);
    const double exaggeration = std::min(8.0, std::max(1.0, std::sqrt(view.MetresPerPixel() / 30.0)));
    const double cellX = view.MetresPerPixel() / exaggeration;
    const double cellY = (view.north - view.south) / view.height * kMetresPerDegree / exaggeration;
    const double zenith = 45.0 * M_PI / 180, azimuth = (360.0 - 315.0 + 90.0) * M_PI / 180;
    const double cosZenith = std::cos(zenith), sinZenith = std::sin(zenith);
    const double cosAzimuth = std::cos(azimuth), sinAzimuth = std::sin(azimuth);
    auto height = [&](int x, int y, double fallback) {
        if (x < 0 || y < 0 || x >= field.width || y >= field.height)
            return fallback;
        const wxInt16 h = field.At(x, y);
        return (h == HGT_VOID || h == HGT_MISSING_TILE) ? fallback : std::max<double>(0, h);
    };
    for (int y = 0; y < field.height; ++y)
    {
        if (keepGoing && y % 64 == 0 && !keepGoing())
            return {};
        for (int x = 0; x < field.width; ++x)
        {
            const wxInt16 centre = field.At(x, y);
            if (centre == HGT_VOID || centre == HGT_MISSING_TILE || centre <= 0)
                continue;
            const double e = centre;
            const double a = height(x - 1, y - 1, e), b = height(x, y - 1, e), c = height(x + 1, y - 1, e);
            const double d = height(x - 1, y, e), f = height(x + 1, y, e);
            const double g = height(x - 1, y + 1, e), h = height(x, y + 1, e), i = height(x + 1, y + 1, e);
            const double dzdx = ((c + 2 * f + i) - (a + 2 * d + g)) / (8 * cellX);
            const double dzdy = ((g + 2 * h + i) - (a + 2 * b + c)) / (8 * cellY);
            // cos(zenith) cos(slope) + sin(zenith) sin(slope) cos(azimuth - aspect),
            // with slope = atan |gradient| and aspect = atan2(dzdy, -dzdx)
            // written out: one square root a pixel instead of five trigonometric calls.
            const double lit = (cosZenith + sinZenith * (cosAzimuth * -dzdx + sinAzimuth * dzdy)) /
                               std::sqrt(1 + dzdx * dzdx + dzdy * dzdy);
            shade[static_cast<std::size_t>(y) * field.width + x] =
                static_cast<float>(0.25 + 0.75 * std::max(0.0, lit) / cosZenith);
        }
    }
    return shade;
}

// A round length for the scale bar: 1, 2 or 5 times a power of ten
// kilometres, about a fifth of the picture wide.
double ScaleLength(double kilometresAcross)
{
    const double target = kilometresAcross / 5;
    double step = std::pow(10.0, std::floor(std::log10(target)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * step >= target * 0.7)
            return m * step;
    return 10 * step;
}

std::string Kilometres(double km)
{
    char text[32];
    if (km >= 1)
        std::snprintf(text, sizeof text, "%.0f km", km);
    else
        std::snprintf(text, sizeof text, "%.0f m", km * 1000);
    return text;
}

void Legend(RgbImage& image, int scale)
{
    const int barWidth = 130 * scale, barHeight = 6 * scale, pad = 4 * scale;
    const int labelHeight = BitmapFont::kGlyphHeight * scale;
    const int swatch = 6 * scale;
    const char* const names[] = {"sea", "no data", "missing tile"};
    int swatchesWidth = 0;
    for (const char* name : names)
        swatchesWidth += swatch + 2 * scale + BitmapFont::Width(name, scale) + 5 * scale;
    const int boxWidth = std::max(barWidth + 14 * scale, swatchesWidth) + 2 * pad;
    const int boxHeight = pad + barHeight + scale * 2 + labelHeight + pad + swatch + pad;
    const int x0 = 4 * scale, y0 = image.height - boxHeight - 4 * scale;
    Lighten(image, x0, y0, x0 + boxWidth, y0 + boxHeight);
    const int top = 4000;
    for (int k = 0; k < barWidth; ++k)
        FillRect(image, x0 + pad + k, y0 + pad, x0 + pad + k + 1, y0 + pad + barHeight,
                 Relief::HeightColour(k * top / barWidth));
    const int labelsY = y0 + pad + barHeight + 2 * scale;
    for (int value : {0, 1000, 2000, 3000, 4000})
    {
        const int tickX = x0 + pad + value * barWidth / top;
        FillRect(image, tickX, y0 + pad + barHeight, tickX + scale, labelsY - scale, 0x202020);
        if (value % 2000 != 0)
            continue;   // a label every other tick leaves room to read them
        const std::string text = value == 4000 ? "4000 m" : std::to_string(value);
        const int textX = value == 0 ? tickX : value == 4000 ? tickX - BitmapFont::Width("4000", scale) / 2
                                                               : tickX - BitmapFont::Width(text, scale) / 2;
        BitmapFont::Draw(image, textX, labelsY, text, 0x202020, scale);
    }
    const int swatchY = labelsY + labelHeight + pad;
    int x = x0 + pad;
    for (const auto& item : {std::make_pair(Relief::kSeaColour, std::string("sea")),
                             std::make_pair(Relief::kVoidColour, std::string("no data")),
                             std::make_pair(Relief::kMissingColour, std::string("missing tile"))})
    {
        FillRect(image, x, swatchY, x + swatch, swatchY + swatch, 0x505050);
        FillRect(image, x + scale, swatchY + scale, x + swatch - scale, swatchY + swatch - scale, item.first);
        BitmapFont::Draw(image, x + swatch + 2 * scale, swatchY, item.second, 0x202020, scale);
        x += swatch + 2 * scale + BitmapFont::Width(item.second, scale) + 5 * scale;
    }
}

void ScaleBar(RgbImage& image, const ReliefView& view, int scale)
{
    const double kmAcross = view.MetresPerPixel() * view.width / 1000;
    const double km = ScaleLength(kmAcross);
    const int pixels = static_cast<int>(std::lround(km * 1000 / view.MetresPerPixel()));
    const std::string label = Kilometres(km);
    const int pad = 4 * scale;
    const int boxWidth = std::max(pixels, BitmapFont::Width(label, scale)) + 2 * pad;
    const int boxHeight = pad + BitmapFont::kGlyphHeight * scale + 2 * scale + 4 * scale + pad;
    const int x0 = image.width - boxWidth - 4 * scale, y0 = image.height - boxHeight - 4 * scale;
    Lighten(image, x0, y0, x0 + boxWidth, y0 + boxHeight);
    BitmapFont::Draw(image, x0 + pad, y0 + pad, label, 0x202020, scale);
    const int barY = y0 + pad + BitmapFont::kGlyphHeight * scale + 2 * scale;
    FillRect(image, x0 + pad, barY, x0 + pad + pixels, barY + 4 * scale, 0x202020);
    FillRect(image, x0 + pad + pixels / 2, barY + scale, x0 + pad + pixels - scale, barY + 3 * scale, 0xffffff);
}
}

namespace
{
std::uint32_t RampColour(int height)
{
    const std::size_t n = sizeof kRamp / sizeof kRamp[0];
    if (height <= kRamp[0].first)
        return kRamp[0].second;
    for (std::size_t k = 1; k < n; ++k)
        if (height <= kRamp[k].first)
            return Mix(kRamp[k - 1].second, kRamp[k].second,
                       double(height - kRamp[k - 1].first) / (kRamp[k].first - kRamp[k - 1].first));
    return kRamp[n - 1].second;
}
}

std::uint32_t Relief::HeightColour(int height)
{
    // Every positive height's colour, worked out once.
    static const std::vector<std::uint32_t> table = [] {
        std::vector<std::uint32_t> t(32768);
        for (int h = 0; h < 32768; ++h)
            t[h] = RampColour(h);
        return t;
    }();
    return height <= 0 ? table[0] : table[std::min(height, 32767)];
}

RgbImage Relief::Render(const HeightField& field, const ReliefView& view, const ReliefOverlay& overlay,
                        const KeepGoing& keepGoing)
{
    const std::vector<float> shade = Shading(field, view, keepGoing);
    if (shade.size() != field.heights.size())
        return RgbImage();   // stopped
    RgbImage image(field.width, field.height);
    for (int y = 0; y < field.height; ++y)
        for (int x = 0; x < field.width; ++x)
        {
            const wxInt16 h = field.At(x, y);
            std::uint32_t rgb;
            if (h == HGT_MISSING_TILE)
                rgb = kMissingColour;
            else if (h == HGT_VOID)
                rgb = kVoidColour;
            else if (h <= 0)
                rgb = kSeaColour;
            else
                rgb = Scale(HeightColour(h), shade[static_cast<std::size_t>(y) * field.width + x]);
            image.Set(x, y, rgb);
        }

    const int scale = view.width >= 480 ? 2 : 1;   // text large enough to read beside the terrain
    // Missing tiles: hatched, and named where the name fits.
    for (const auto& tile : overlay.missingTiles)
    {
        const int x0 = static_cast<int>(std::floor(view.X(tile.second))), x1 = static_cast<int>(std::ceil(view.X(tile.second + 1)));
        const int y0 = static_cast<int>(std::floor(view.Y(tile.first + 1))), y1 = static_cast<int>(std::ceil(view.Y(tile.first)));
        for (int y = std::max(0, y0); y < std::min(view.height, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(view.width, x1); ++x)
                if (field.At(x, y) == HGT_MISSING_TILE && (x + y) % (6 * scale) < scale)
                    image.Set(x, y, kHatchColour);
        const std::string name = Relief::TileLabel(tile.first, tile.second);
        const int textWidth = BitmapFont::Width(name, scale);
        const int cx = (std::max(0, x0) + std::min(view.width, x1)) / 2;
        const int cy = (std::max(0, y0) + std::min(view.height, y1)) / 2;
        if (std::min(view.width, x1) - std::max(0, x0) > textWidth + 8 * scale &&
            std::min(view.height, y1) - std::max(0, y0) > 14 * scale)
            TextBox(image, cx - textWidth / 2 - 3 * scale, cy - BitmapFont::kGlyphHeight * scale / 2 - 3 * scale, {name},
                    scale);
    }

    if (overlay.showGrid)
    {
        const GridGeometry& g = overlay.grid;
        const double stepX = view.X(g.left + g.resolution) - view.X(g.left);
        // The grid's own samples, once they are far enough apart to tell.
        if (g.Fits() && stepX >= 6 && static_cast<long long>(g.rows) * g.columns <= 4000000LL)
        {
            for (int i = 0; i < g.rows; ++i)
            {
                const int py = static_cast<int>(std::floor(view.Y(g.Latitude(i))));
                if (py < -1 || py > view.height)
                    continue;
                for (int j = 0; j < g.columns; ++j)
                {
                    const int px = static_cast<int>(std::floor(view.X(g.Longitude(j))));
                    if (px >= -1 && px <= view.width)
                        FillRect(image, px - scale + 1, py - scale + 1, px + scale, py + scale, 0x202020);
                }
            }
        }
        const int x0 = static_cast<int>(std::lround(view.X(g.left))), x1 = static_cast<int>(std::lround(view.X(g.right)));
        const int y0 = static_cast<int>(std::lround(view.Y(g.top))), y1 = static_cast<int>(std::lround(view.Y(g.bottom)));
        const int w = 2 * scale;
        FillRect(image, x0 - w / 2, y0 - w / 2, x1 + w - w / 2, y0 + w - w / 2, kOutlineColour);
        FillRect(image, x0 - w / 2, y1 - w / 2, x1 + w - w / 2, y1 + w - w / 2, kOutlineColour);
        FillRect(image, x0 - w / 2, y0 - w / 2, x0 + w - w / 2, y1 + w - w / 2, kOutlineColour);
        FillRect(image, x1 - w / 2, y0 - w / 2, x1 + w - w / 2, y1 + w - w / 2, kOutlineColour);
    }

    TextBox(image, 4 * scale, 4 * scale, overlay.info, scale);
    if (view.height >= 40 * scale && view.width >= 160 * scale)
    {
        Legend(image, scale);
        ScaleBar(image, view, scale);
    }
    return image;
}
