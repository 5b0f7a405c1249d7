// The picture: hypsometric colours with hillshade, the overlay, the legend
// and the scale bar.
#include "relief/Relief.h"
#include "tiles/Gradient.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>

#include "relief/TextFont.h"
#include "files/FormatNumber.h"
#include "tiles/Contours.h"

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

// Lowland greens, then tans and browns, and grey rock, at positions from 0
// to kRampTop; a picture's range of heights is stretched over all of it.
constexpr int kRampTop = 4000;
const std::pair<int, std::uint32_t> kRamp[] = {
    {0, 0x3f7f4f},    {300, 0x7fa65a},  {800, 0xc7c77a},  {1500, 0xc9a66b},
    {2200, 0xa8805e}, {3000, 0x8f7b72}, {kRampTop, 0xd8d4d0},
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

// The box that TextBox draws at (x, y); empty for no lines.
Relief::Box TextBoxAt(int x, int y, const std::vector<std::string>& lines, int scale)
{
    if (lines.empty())
        return {x, y, x, y};
    int width = 0;
    for (const std::string& line : lines)
        width = std::max(width, TextFont::Width(line, scale));
    const int lineHeight = TextFont::Height(scale) + 2 * scale;
    const int pad = 3 * scale;
    return {x, y, x + width + 2 * pad, y + static_cast<int>(lines.size()) * lineHeight + 2 * pad - 3 * scale};
}

void TextBox(RgbImage& image, const Relief::Box& box, const std::vector<std::string>& lines, int scale)
{
    if (lines.empty())
        return;
    const int lineHeight = TextFont::Height(scale) + 2 * scale;
    const int pad = 3 * scale;
    Lighten(image, box.x0, box.y0, box.x1, box.y1);
    for (std::size_t k = 0; k < lines.size(); ++k)
        TextFont::Draw(image, box.x0 + pad, box.y0 + pad + static_cast<int>(k) * lineHeight, lines[k], 0x202020,
                         scale);
}

// Hillshade from the north-west, 45 degrees up: 1 on flat ground, more
// facing the light and less away from it; the relief is exaggerated as the
// pixels grow, so that hills still show on a map of a whole country.
std::vector<float> Shading(const HeightField& field, const ReliefView& view, const ProgressCallback& keepGoing)
{
    std::vector<float> shade(field.heights.size(), 1.0f);
    const double exaggeration = std::min(8.0, std::max(1.0, std::sqrt(view.MetresPerPixel() / 30.0)));
    const double cellX = view.MetresPerPixel() / exaggeration;
    const double cellY = (view.north - view.south) / view.height * kMetresPerDegree / exaggeration;
    const Terrain::Light light(315, 45);
    auto height = [&](int x, int y, double fallback) {
        if (x < 0 || y < 0 || x >= field.width || y >= field.height)
            return fallback;
        const wxInt16 h = field.At(x, y);
        return (h == HGT_VOID || h == HGT_MISSING_TILE) ? fallback : std::max<double>(0, h);
    };
    for (int y = 0; y < field.height; ++y)
    {
        if (keepGoing && y % 64 == 0 && !keepGoing(Progress::Of(y, field.height)))
            return {};
        for (int x = 0; x < field.width; ++x)
        {
            const wxInt16 centre = field.At(x, y);
            if (centre == HGT_VOID || centre == HGT_MISSING_TILE || centre <= 0)
                continue;
            const double e = centre;
            const double w[9] = {height(x - 1, y - 1, e), height(x, y - 1, e), height(x + 1, y - 1, e),
                                 height(x - 1, y, e),     e,                   height(x + 1, y, e),
                                 height(x - 1, y + 1, e), height(x, y + 1, e), height(x + 1, y + 1, e)};
            // The relief products' own light, on the picture's cells.
            const double lit = light.Lit(Terrain::Horn(w, cellX, cellY));
            shade[static_cast<std::size_t>(y) * field.width + x] =
                static_cast<float>(0.25 + 0.75 * std::max(0.0, lit) / light.Up());
        }
    }
    return shade;
}

// Contour lines over a picture: the field's heights traced on its pixels
// (a sample a pixel, at its centre), every `index`th level an index line,
// drawn darker and wider and labelled with its height where there is room.
constexpr std::uint32_t kContourColour = 0x5a3d1e;

// A line from (x0, y0) to (x1, y1), `width` pixels wide, blended `strength`
// of the way to `rgb`; each pixel once a segment.
void BlendLine(RgbImage& image, double x0, double y0, double x1, double y1, std::uint32_t rgb, double strength,
               int width)
{
    const int steps = std::max(1, static_cast<int>(std::ceil(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0)))));
    int lastX = INT_MIN, lastY = INT_MIN;
    for (int k = 0; k <= steps; ++k)
    {
        const int x = static_cast<int>(std::floor(x0 + (x1 - x0) * k / steps));
        const int y = static_cast<int>(std::floor(y0 + (y1 - y0) * k / steps));
        if (x == lastX && y == lastY)
            continue;
        lastX = x;
        lastY = y;
        for (int dy = 0; dy < width; ++dy)
            for (int dx = 0; dx < width; ++dx)
            {
                const int px = x + dx - width / 2, py = y + dy - width / 2;
                if (!image.Contains(px, py))
                    continue;
                std::uint8_t* p = image.At(px, py);
                const std::uint32_t now = (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
                image.Set(px, py, Mix(now, rgb, strength));
            }
    }
}

// The point half way along a line, and the direction there.
std::pair<double, double> Middle(const ContourLine& line, double& length)
{
    length = 0;
    for (std::size_t k = 1; k < line.points.size(); ++k)
        length += std::hypot(line.points[k].first - line.points[k - 1].first,
                             line.points[k].second - line.points[k - 1].second);
    double walked = 0;
    for (std::size_t k = 1; k < line.points.size(); ++k)
    {
        const auto& a = line.points[k - 1];
        const auto& b = line.points[k];
        const double d = std::hypot(b.first - a.first, b.second - a.second);
        if (walked + d >= length / 2 && d > 0)
        {
            const double t = (length / 2 - walked) / d;
            return {a.first + t * (b.first - a.first), a.second + t * (b.second - a.second)};
        }
        walked += d;
    }
    return line.points.front();
}

void DrawContours(RgbImage& image, const HeightField& field, const Relief::ContourStyle& style, int scale,
                  std::vector<Relief::Box>& taken)
{
    ContourLevels levels;
    levels.interval = style.interval;
    levels.index = style.index;
    std::vector<ContourLine> indexLines;
    // The tracer's latitude is minus the row, its longitude the column.
    ContourTracer tracer(levels, field.width, 0, 0, 1, 1, [&](ContourLine& line) {
        for (std::size_t k = 1; k < line.points.size(); ++k)
            BlendLine(image, line.points[k - 1].first + 0.5, 0.5 - line.points[k - 1].second,
                      line.points[k].first + 0.5, 0.5 - line.points[k].second, kContourColour,
                      line.index ? 0.85 : 0.45, line.index ? std::max(1, scale) : 1);
        if (line.index)
            indexLines.push_back(std::move(line));
    });
    std::vector<float> row(static_cast<std::size_t>(field.width));
    for (int y = 0; y < field.height; ++y)
    {
        for (int x = 0; x < field.width; ++x)
        {
            const wxInt16 h = field.At(x, y);
            row[static_cast<std::size_t>(x)] =
                h == HGT_VOID || h == HGT_MISSING_TILE ? std::numeric_limits<float>::quiet_NaN() : h;
        }
        tracer.AddRow(row.data());
    }
    tracer.Finish();
    // Each index line long enough for its label has it at its middle, clear
    // of the picture's furniture and of the other labels: the longest lines
    // first, the ones a reader follows.
    std::vector<std::pair<double, const ContourLine*>> byLength;
    for (const ContourLine& line : indexLines)
    {
        double length = 0;
        Middle(line, length);
        byLength.emplace_back(length, &line);
    }
    std::stable_sort(byLength.begin(), byLength.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [longest, lineAt] : byLength)
    {
        const ContourLine& line = *lineAt;
        const std::string text = std::to_string(static_cast<long>(std::lround(line.elevation))) + " m";
        double length = 0;
        const auto middle = Middle(line, length);
        const int width = TextFont::Width(text, scale);
        if (length < 6.0 * width)
            continue;
        const Relief::Box box = TextBoxAt(static_cast<int>(middle.first) - width / 2 - 3 * scale,
                                          static_cast<int>(0.5 - middle.second) - TextFont::Height(scale) / 2 - 3 * scale,
                                          {text}, scale);
        // Labels keep a few lines' height apart, so that they mark the map
        // rather than cover it.
        const int room = 4 * TextFont::Height(scale);
        const Relief::Box spaced{box.x0 - room, box.y0 - room, box.x1 + room, box.y1 + room};
        if (box.x0 < 0 || box.y0 < 0 || box.x1 > image.width || box.y1 > image.height ||
            std::any_of(taken.begin(), taken.end(), [&](const Relief::Box& b) { return b.Overlaps(spaced); }))
            continue;
        TextBox(image, box, {text}, scale);
        taken.push_back(box);
    }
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

const char* const kSwatchNames[] = {"sea", "no data", "missing tile"};

// The legend's box, at the bottom left of a picture this size.
Relief::Box LegendBox(int height, int scale)
{
    const int barWidth = 130 * scale, barHeight = 6 * scale, pad = 4 * scale;
    const int swatch = 6 * scale;
    int swatchesWidth = 0;
    for (const char* name : kSwatchNames)
        swatchesWidth += swatch + 2 * scale + TextFont::Width(name, scale) + 5 * scale;
    // Room past the bar's end for the last label, "8848 m", centred on it.
    const int last = TextFont::Width("0000", scale) / 2 + TextFont::Width(" m", scale) + 2 * scale;
    const int boxWidth = std::max(barWidth + last, swatchesWidth) + 2 * pad;
    const int row = std::max(swatch, TextFont::Height(scale));   // a swatch and its name
    const int boxHeight = pad + barHeight + scale * 2 + TextFont::Height(scale) + pad + row + pad;
    const int x0 = 4 * scale, y0 = height - boxHeight - 4 * scale;
    return {x0, y0, x0 + boxWidth, y0 + boxHeight};
}

void Legend(RgbImage& image, const Relief::Box& box, const Relief::HeightRange& range, int scale)
{
    const int barWidth = 130 * scale, barHeight = 6 * scale, pad = 4 * scale;
    const int labelHeight = TextFont::Height(scale);
    const int swatch = 6 * scale;
    const int x0 = box.x0, y0 = box.y0;
    Lighten(image, box.x0, box.y0, box.x1, box.y1);
    const double span = range.high - range.low;
    for (int k = 0; k < barWidth; ++k)
        FillRect(image, x0 + pad + k, y0 + pad, x0 + pad + k + 1, y0 + pad + barHeight,
                 Relief::HeightColour(range.low + static_cast<int>(std::lround(k * span / barWidth)), range));
    // A tick at every step, and a label on as many of them as can be read.
    const int labelsY = y0 + pad + barHeight + 2 * scale;
    const int ticks = static_cast<int>(std::lround(span / range.step));
    const int widest = TextFont::Width(std::to_string(range.high), scale) + 4 * scale;
    const double tickSpacing = double(barWidth) / std::max(1, ticks);
    const int every = std::max(1, static_cast<int>(std::ceil(widest / tickSpacing)));
    for (int t = 0; t <= ticks; ++t)
    {
        const int value = range.low + t * range.step;
        const int tickX = x0 + pad + static_cast<int>(std::lround(t * tickSpacing));
        FillRect(image, tickX, y0 + pad + barHeight, tickX + scale, labelsY - scale, 0x202020);
        if (t % every != 0 && t != ticks)
            continue;
        if (t != ticks && ticks - t < every)
            continue;   // the last tick's label takes the room
        const std::string number = std::to_string(value);
        const std::string text = t == ticks ? number + " m" : number;
        const int numberWidth = TextFont::Width(number, scale);
        const int textX = t == 0 ? tickX : tickX - numberWidth / 2;
        TextFont::Draw(image, textX, labelsY, text, 0x202020, scale);
    }
    const int rowY = labelsY + labelHeight + pad;
    const int swatchY = rowY + (std::max(swatch, labelHeight) - swatch) / 2;
    int x = x0 + pad;
    const std::uint32_t colours[] = {Relief::kSeaColour, Relief::kVoidColour, Relief::kMissingColour};
    for (int k = 0; k < 3; ++k)
    {
        const std::string name = kSwatchNames[k];
        FillRect(image, x, swatchY, x + swatch, swatchY + swatch, 0x505050);
        FillRect(image, x + scale, swatchY + scale, x + swatch - scale, swatchY + swatch - scale, colours[k]);
        TextFont::Draw(image, x + swatch + 2 * scale, rowY, name, 0x202020, scale);
        x += swatch + 2 * scale + TextFont::Width(name, scale) + 5 * scale;
    }
}

struct ScaleBarSize
{
    double km;
    int pixels;
    std::string label;
};

ScaleBarSize ScaleBarOf(const ReliefView& view)
{
    const double km = ScaleLength(view.MetresPerPixel() * view.width / 1000);
    return {km, static_cast<int>(std::lround(km * 1000 / view.MetresPerPixel())), Kilometres(km)};
}

// The scale bar's box, at the bottom right.
Relief::Box ScaleBarBox(const ReliefView& view, int scale)
{
    const ScaleBarSize bar = ScaleBarOf(view);
    const int pad = 4 * scale;
    const int boxWidth = std::max(bar.pixels, TextFont::Width(bar.label, scale)) + 2 * pad;
    const int boxHeight = pad + TextFont::Height(scale) + 2 * scale + 4 * scale + pad;
    const int x0 = view.width - boxWidth - 4 * scale, y0 = view.height - boxHeight - 4 * scale;
    return {x0, y0, x0 + boxWidth, y0 + boxHeight};
}

void ScaleBar(RgbImage& image, const ReliefView& view, const Relief::Box& box, int scale)
{
    const ScaleBarSize bar = ScaleBarOf(view);
    const int pad = 4 * scale;
    const int x0 = box.x0, y0 = box.y0;
    Lighten(image, box.x0, box.y0, box.x1, box.y1);
    TextFont::Draw(image, x0 + pad, y0 + pad, bar.label, 0x202020, scale);
    const int barY = y0 + pad + TextFont::Height(scale) + 2 * scale;
    FillRect(image, x0 + pad, barY, x0 + pad + bar.pixels, barY + 4 * scale, 0x202020);
    FillRect(image, x0 + pad + bar.pixels / 2, barY + scale, x0 + pad + bar.pixels - scale, barY + 3 * scale,
             0xffffff);
}

// The part of a tile that the view shows, in pixels.
Relief::Box TileBox(const ReliefView& view, int latitude, int longitude)
{
    const int x0 = static_cast<int>(std::floor(view.X(longitude)));
    const int x1 = static_cast<int>(std::ceil(view.X(longitude + 1)));
    const int y0 = static_cast<int>(std::floor(view.Y(latitude + 1)));
    const int y1 = static_cast<int>(std::ceil(view.Y(latitude)));
    return {x0, y0, x1, y1};
}

// The four sides of the grid's outline, each a line 2 * scale pixels wide.
std::array<Relief::Box, 4> OutlineSides(const ReliefView& view, const GridGeometry& g, int scale)
{
    const int x0 = static_cast<int>(std::lround(view.X(g.left))), x1 = static_cast<int>(std::lround(view.X(g.right)));
    const int y0 = static_cast<int>(std::lround(view.Y(g.top))), y1 = static_cast<int>(std::lround(view.Y(g.bottom)));
    const int w = 2 * scale, a = w / 2, b = w - w / 2;
    return {{{x0 - a, y0 - a, x1 + b, y0 + b},
             {x0 - a, y1 - a, x1 + b, y1 + b},
             {x0 - a, y0 - a, x0 + b, y1 + b},
             {x1 - a, y0 - a, x1 + b, y1 + b}}};
}

// The grid's sample dots are drawn: far enough apart to tell, and not too many.
bool DrawsDots(const GridGeometry& g, const ReliefView& view)
{
    const double stepX = view.X(g.left + g.resolution) - view.X(g.left);
    return g.Fits() && stepX >= 6 && static_cast<long long>(g.rows) * g.columns <= 4000000LL;
}
}

bool Relief::DotsIn(const GridGeometry& g, const ReliefView& view, const Box& box, int scale)
{
    // A dot is drawn around (floor(X), floor(Y)), scale pixels either way.
    const double latHigh = view.Latitude(box.y0 - scale - 1), latLow = view.Latitude(box.y1 + scale + 1);
    const double lonLow = view.Longitude(box.x0 - scale - 1), lonHigh = view.Longitude(box.x1 + scale + 1);
    const double firstRow = std::max(0.0, std::ceil((g.top - latHigh) / g.resolution));
    const double lastRow = std::min(g.rows - 1.0, std::floor((g.top - latLow) / g.resolution));
    const double firstColumn = std::max(0.0, std::ceil((lonLow - g.left) / g.resolution));
    const double lastColumn = std::min(g.columns - 1.0, std::floor((lonHigh - g.left) / g.resolution));
    return firstRow <= lastRow && firstColumn <= lastColumn;
}

Relief::Layout Relief::LayOut(const ReliefView& view, const ReliefOverlay& overlay)
{
    Layout layout;
    // Text large enough to read beside the terrain: the window's size for
    // it, or, for a picture alone, by its width.
    layout.scale = overlay.textScale > 0 ? overlay.textScale : view.width >= 480 ? 2 : 1;
    const int scale = layout.scale;
    layout.info = TextBoxAt(4 * scale, 4 * scale, overlay.info, scale);
    if (view.height >= 40 * scale && view.width >= 160 * scale)
    {
        layout.legend = LegendBox(view.height, scale);
        layout.scaleBar = ScaleBarBox(view, scale);
    }
    layout.dots = overlay.showGrid && DrawsDots(overlay.grid, view);

    // Each missing tile's name on the part of it that shows, nearest its
    // middle where it covers neither the furniture nor a sample dot; where
    // every place has dots (a fine grid over the whole tile), over them:
    // they are the tile's own, which has no heights to show.
    const Box picture{0, 0, view.width, view.height};
    const Box furniture[] = {layout.info, layout.legend, layout.scaleBar};
    std::vector<Box> outline;
    if (overlay.showGrid)
        for (const Box& side : OutlineSides(view, overlay.grid, scale))
            outline.push_back(side);
    const double places[] = {0.5, 0.3, 0.7, 0.15, 0.85};
    for (const auto& tile : overlay.missingTiles)
    {
        const Box whole = TileBox(view, tile.first, tile.second);
        const Box shown{std::max(0, whole.x0), std::max(0, whole.y0), std::min(view.width, whole.x1),
                        std::min(view.height, whole.y1)};
        const std::vector<std::string> name{Relief::TileLabel(tile.first, tile.second)};
        const Box size = TextBoxAt(0, 0, name, scale);
        if (shown.x1 - shown.x0 < size.x1 + 2 * scale || shown.y1 - shown.y0 < size.y1 + 2 * scale)
            continue;
        // Clear of the outline too where there is room; across it (drawn
        // over it) where there is not; then the same over dots.
        bool placed = false;
        for (int pass = 0; pass < 4 && !placed; ++pass)
            for (double fy : places)
            {
                for (double fx : places)
                {
                    const int cx = shown.x0 + static_cast<int>((shown.x1 - shown.x0) * fx);
                    const int cy = shown.y0 + static_cast<int>((shown.y1 - shown.y0) * fy);
                    const Box box = TextBoxAt(cx - size.x1 / 2, cy - size.y1 / 2, name, scale);
                    bool clear = box.Inside(shown) && box.Inside(picture);
                    for (const Box& t : furniture)
                        clear = clear && !box.Overlaps(t);
                    for (const Box& side : outline)
                        clear = clear && ((pass & 1) || !box.Overlaps(side));
                    if (clear && layout.dots && pass < 2 && DotsIn(overlay.grid, view, box, scale))
                        clear = false;
                    if (clear)
                    {
                        layout.labels.push_back({tile, box});
                        placed = true;
                        break;
                    }
                }
                if (placed)
                    break;
            }
    }
    return layout;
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

std::uint32_t Relief::HeightColour(int height, const HeightRange& range)
{
    // Every position of the ramp's colour, worked out once.
    static const std::vector<std::uint32_t> table = [] {
        std::vector<std::uint32_t> t(kRampTop + 1);
        for (int k = 0; k <= kRampTop; ++k)
            t[k] = RampColour(k);
        return t;
    }();
    const double t = double(height - range.low) / std::max(1, range.high - range.low);
    return table[static_cast<std::size_t>(std::lround(std::min(1.0, std::max(0.0, t)) * kRampTop))];
}

Relief::HeightRange Relief::FitRange(const HeightField& field)
{
    int lowest = INT_MAX, highest = INT_MIN;
    for (const wxInt16 h : field.heights)
        if (h > 0 && h != HGT_MISSING_TILE)   // land: not sea, void or a missing tile
        {
            lowest = std::min<int>(lowest, h);
            highest = std::max<int>(highest, h);
        }
    if (lowest > highest)
        return {0, 100, 50};
    // About four to ten parts of 1, 2 or 5 times a power of ten metres.
    const double span = std::max(10, highest - lowest);
    const double power = std::pow(10.0, std::floor(std::log10(span / 4)));
    int step = static_cast<int>(power);
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (span / (m * power) <= 8)
        {
            step = static_cast<int>(m * power);
            break;
        }
    step = std::max(1, step);
    HeightRange range;
    range.step = step;
    range.low = lowest / step * step;   // heights here are positive: this rounds down
    range.high = (highest + step - 1) / step * step;
    while (range.high - range.low < span)
        range.high += step;
    return range;
}

Relief::ContourStyle Relief::ContourStyleOf(const HeightRange& range)
{
    // The legend's ticks are index lines: a fifth of a step of 1 or 5
    // times a power of ten, a quarter of one of 2.
    const int step = std::max(1, range.step);
    int digits = step;
    while (digits % 10 == 0)
        digits /= 10;
    ContourStyle style;
    style.index = digits == 2 ? 4 : 5;
    style.interval = std::max(1.0, static_cast<double>(step) / style.index);
    if (style.interval * style.index != step)
        style.index = 0;   // a step of a few metres: no index lines
    return style;
}

namespace
{
// Every pixel's colour: its height's, shaded; sea, voids and missing tiles
// their own.
RgbImage Colours(const HeightField& field, const std::vector<float>& shade, const Relief::HeightRange& range)
{
    RgbImage image(field.width, field.height);
    for (int y = 0; y < field.height; ++y)
        for (int x = 0; x < field.width; ++x)
        {
            const wxInt16 h = field.At(x, y);
            std::uint32_t rgb;
            if (h == HGT_MISSING_TILE)
                rgb = Relief::kMissingColour;
            else if (h == HGT_VOID)
                rgb = Relief::kVoidColour;
            else if (h <= 0)
                rgb = Relief::kSeaColour;
            else
                rgb = Scale(Relief::HeightColour(h, range), shade[static_cast<std::size_t>(y) * field.width + x]);
            image.Set(x, y, rgb);
        }
    return image;
}

// Missing tiles hatched; present tiles too small to see among the hatched
// ones (a country's or the world's picture) framed, a few pixels at least.
void MarkTiles(RgbImage& image, const HeightField& field, const ReliefView& view, const ReliefOverlay& overlay,
               int scale)
{
    for (const auto& tile : overlay.missingTiles)
    {
        const Relief::Box box = TileBox(view, tile.first, tile.second);
        for (int y = std::max(0, box.y0); y < std::min(view.height, box.y1); ++y)
            for (int x = std::max(0, box.x0); x < std::min(view.width, box.x1); ++x)
                if (field.At(x, y) == HGT_MISSING_TILE && (x + y) % (6 * scale) < scale)
                    image.Set(x, y, Relief::kHatchColour);
    }
    for (const auto& tile : overlay.presentTiles)
    {
        const Relief::Box box = TileBox(view, tile.first, tile.second);
        if (box.x1 - box.x0 >= 16 * scale)
            break;   // all tiles are this size: each shows as itself
        const int least = 4 * scale;
        const int cx = (box.x0 + box.x1) / 2, cy = (box.y0 + box.y1) / 2;
        const Relief::Box frame{std::min(box.x0, cx - least / 2), std::min(box.y0, cy - least / 2),
                                std::max(box.x1, cx - least / 2 + least), std::max(box.y1, cy - least / 2 + least)};
        FillRect(image, frame.x0, frame.y0, frame.x1, frame.y0 + scale, 0x202020);
        FillRect(image, frame.x0, frame.y1 - scale, frame.x1, frame.y1, 0x202020);
        FillRect(image, frame.x0, frame.y0, frame.x0 + scale, frame.y1, 0x202020);
        FillRect(image, frame.x1 - scale, frame.y0, frame.x1, frame.y1, 0x202020);
    }
}

// The grid's outline, and its own samples once they are far enough apart
// to tell.
void DrawGrid(RgbImage& image, const ReliefView& view, const GridGeometry& g, bool dots, int scale)
{
    if (dots)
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
    for (const Relief::Box& side : OutlineSides(view, g, scale))
        FillRect(image, side.x0, side.y0, side.x1, side.y1, Relief::kOutlineColour);
}
}

RgbImage Relief::Render(const HeightField& field, const ReliefView& view, const ReliefOverlay& given,
                        const ProgressCallback& keepGoing)
{
    const std::vector<float> shade = Shading(field, view, keepGoing);
    if (shade.size() != field.heights.size())
        return RgbImage();   // stopped
    const HeightRange range = FitRange(field);
    // Contours say their interval in the info box.
    ReliefOverlay overlay = given;
    const ContourStyle contours = ContourStyleOf(range);
    if (overlay.contours)
        overlay.info.push_back("Contours every " + ShortestText(contours.interval) + " m" +
                               (contours.index ? ", labelled every " + ShortestText(contours.interval * contours.index) + " m"
                                               : std::string()));
    RgbImage image = Colours(field, shade, range);
    const Layout layout = LayOut(view, overlay);
    const int scale = layout.scale;
    MarkTiles(image, field, view, overlay, scale);
    if (overlay.showGrid)
        DrawGrid(image, view, overlay.grid, layout.dots, scale);
    if (overlay.contours)
    {
        std::vector<Box> taken = {layout.info, layout.legend, layout.scaleBar};
        for (const auto& label : layout.labels)
            taken.push_back(label.second);
        DrawContours(image, field, contours, scale, taken);
    }
    // The names last but for the furniture: one that had to cross the
    // outline is drawn over it.
    for (const auto& label : layout.labels)
        TextBox(image, label.second, {Relief::TileLabel(label.first.first, label.first.second)}, scale);
    TextBox(image, layout.info, overlay.info, scale);
    if (!layout.legend.Empty())
    {
        Legend(image, layout.legend, range, scale);
        ScaleBar(image, view, layout.scaleBar, scale);
    }
    return image;
}
