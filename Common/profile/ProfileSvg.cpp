// A profile's picture as SVG: the PNG's layout and colours, as shapes and text.
#include <cmath>
#include <cstdio>

#include "files/FormatNumber.h"
#include "profile/ProfileChart.h"
#include "profile/ProfileStyle.h"
#include "relief/TextFont.h"

namespace
{
std::string Colour(std::uint32_t rgb)
{
    // Just room for the hash sign, six digits and the closing zero; the mask keeps the number to
    // six digits.
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(rgb & 0xFFFFFF));
    return text;
}

// A coordinate to a hundredth of a pixel.
std::string N(double x)
{
    char buffer[kFormatNumberBufferSize];
    return std::string(buffer, FormatFixedTo(buffer, std::round(x * 100) / 100, 0, 2));
}

std::string Escaped(const std::string& text)
{
    std::string out;
    // One pass over the input, so the ampersands that the replacements bring in are not escaped
    // again.
    for (const char c : text)
        switch (c)
        {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    return out;
}

// Text whose top is at y, as the picture's font draws it there.
std::string Text(double x, double y, const std::string& text, std::uint32_t rgb, int scale, const char* anchor,
                 bool bold = false)
{
    // SVG places text by its baseline, so the font's ascent is added to the top that callers give.
    // `anchor` says whether `x` is the text's start, middle or end, which saves measuring its
    // width.
    const double size = TextFont::PixelSize(scale);
    return "<text x=\"" + N(x) + "\" y=\"" + N(y + TextFont::Ascent(scale)) + "\" font-size=\"" + N(size) +
           "\" fill=\"" + Colour(rgb) + "\" text-anchor=\"" + anchor + "\"" + (bold ? " font-weight=\"bold\"" : "") +
           ">" + Escaped(text) + "</text>\n";
}
}

std::string ProfileSvg(const Profile& profile, const ProfileChart& chart)
{
    using namespace ProfileStyle;
    // SVG paints in the order of the text, so the order of the pieces below decides what covers
    // what.
    const int s = chart.scale;
    std::string svg;
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(chart.width) + "\" height=\"" +
           std::to_string(chart.height) + "\" viewBox=\"0 0 " + std::to_string(chart.width) + " " +
           std::to_string(chart.height) + "\" font-family=\"" + std::string(TextFont::kFamily) + ", Verdana, sans-serif\">\n";
    svg += "<title>" + Escaped(profile.Title()) + "</title>\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"" + Colour(kBackground) + "\"/>\n";
    svg += "<rect x=\"" + N(chart.left) + "\" y=\"" + N(chart.top) + "\" width=\"" + N(chart.right - chart.left) +
           "\" height=\"" + N(chart.bottom - chart.top) + "\" fill=\"" + Colour(kPlot) + "\"/>\n";

    svg += "<g stroke=\"" + Colour(kGrid) + "\" stroke-width=\"1\">\n";
    for (const double d : chart.DistanceTicks())
        svg += "<line x1=\"" + N(chart.X(d)) + "\" y1=\"" + N(chart.top) + "\" x2=\"" + N(chart.X(d)) + "\" y2=\"" +
               N(chart.bottom) + "\"/>\n";
    for (const double h : chart.HeightTicks())
        svg += "<line x1=\"" + N(chart.left) + "\" y1=\"" + N(chart.Y(h)) + "\" x2=\"" + N(chart.right) + "\" y2=\"" +
               N(chart.Y(h)) + "\"/>\n";
    svg += "</g>\n";

    // Each run of points with heights: the ground under it, and its line.
    const std::vector<std::size_t> drawn = DrawnPoints(profile, chart);
    std::string ground, line;
    // The loop has no step of its own: each pass moves `k` on, either past a point without a
    // height or through a whole run.
    for (std::size_t k = 0; k < drawn.size();)
    {
        if (!profile.points[drawn[k]].height)
        {
            ++k;
            continue;
        }
        std::string run;
        const std::size_t first = k;
        // The run's first point is let in even when it starts a way. Without that exception the
        // run would stay empty and `k` would never move.
        for (; k < drawn.size() && profile.points[drawn[k]].height && (k == first || !profile.points[drawn[k]].startsWay);
             ++k)
        {
            const ProfilePoint& p = profile.points[drawn[k]];
            run += (k == first ? "" : " ") + N(chart.X(p.distance)) + "," + N(chart.Y(*p.height));
        }
        // The ground is the run closed by a drop to the plot's bottom at both ends: points 100,50
        // and 200,40 over a bottom of 300 give 100,300 100,50 200,40 200,300.
        const double x0 = chart.X(profile.points[drawn[first]].distance);
        const double x1 = chart.X(profile.points[drawn[k - 1]].distance);
        ground += "<polygon points=\"" + N(x0) + "," + N(chart.bottom) + " " + run + " " + N(x1) + "," +
                  N(chart.bottom) + "\"/>\n";
        line += "<polyline points=\"" + run + "\"/>\n";
    }
    // Ground and lines were gathered apart so that all the ground comes first, with the breaks and
    // then every line over it.
    svg += "<g fill=\"" + Colour(kGround) + "\" stroke=\"none\">\n" + ground + "</g>\n";
    const std::vector<double> breaks = BreakDistances(profile);
    if (!breaks.empty())
    {
        // The same dashes as in DrawProfile(): 4 parts drawn, 3 left out.
        svg += "<g stroke=\"" + Colour(kAxis) + "\" stroke-width=\"" + N(s) + "\" stroke-dasharray=\"" + N(4 * s) + " " +
               N(3 * s) + "\">\n";
        for (const double d : breaks)
            svg += "<line x1=\"" + N(chart.X(d)) + "\" y1=\"" + N(chart.top) + "\" x2=\"" + N(chart.X(d)) + "\" y2=\"" +
                   N(chart.bottom) + "\"/>\n";
        svg += "</g>\n";
    }
    // Without "none" SVG would fill the area that each polyline encloses. The width is the one
    // DrawProfile() gives its strokes.
    svg += "<g fill=\"none\" stroke=\"" + Colour(kLine) + "\" stroke-width=\"" + N(1 + 0.6 * s) +
           "\" stroke-linejoin=\"round\" stroke-linecap=\"round\">\n" + line + "</g>\n";

    // A stroke lies half on each side of its path, so the half pixel makes it cover one whole
    // pixel column and row instead of parts of two.
    svg += "<path d=\"M" + N(chart.left + 0.5) + "," + N(chart.top) + " V" + N(chart.bottom + 0.5) + " H" +
           N(chart.right) + "\" fill=\"none\" stroke=\"" + Colour(kAxis) + "\" stroke-width=\"1\"/>\n";
    // A double, so that halving it below keeps the half pixel.
    const double letter = TextFont::Height(s);
    for (const double d : chart.DistanceTicks())
        svg += Text(chart.X(d), chart.bottom + s * 4, chart.DistanceLabel(d), kText, s, "middle");
    for (const double h : chart.HeightTicks())
        svg += Text(chart.left - s * 4, chart.Y(h) - letter / 2, ProfileChart::HeightLabel(h), kText, s, "end");
    svg += Text(chart.right, chart.height - 6 * s - letter, ProfileChart::kDistanceTitle, kText, s, "end");
    svg += Text(chart.left - TextFont::Width("0", s), chart.top - s * 4 - letter, ProfileChart::kHeightTitle, kText,
                s, "start");
    svg += Text(chart.width / 2.0, 6 * s, profile.Title(), kTitle, s, "middle", true);

    for (const Marker& m : Markers(profile, chart))
    {
        // The slope of the picture's triangles, 0.6 to each side for every pixel of height: at
        // scale 2 it is 10 high and 6 to each side.
        const double size = 5.0 * s, half = size * 0.6;
        // y grows downwards, so adding the size puts the base below the lowest point and the tip
        // points up at it.
        const double base = m.lowest ? m.y + size : m.y - size;
        svg += "<path d=\"M" + N(m.x) + "," + N(m.y) + " L" + N(m.x - half) + "," + N(base) + " L" + N(m.x + half) +
               "," + N(base) + " Z\" fill=\"" + Colour(m.colour) + "\"/>\n";
        svg += Text(m.labelX, m.labelY, m.label, m.colour, s, "start");
    }
    svg += "</svg>\n";
    return svg;
}
