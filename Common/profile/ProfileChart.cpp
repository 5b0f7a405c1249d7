// A profile's picture: its layout, and the picture drawn pixel by pixel.
#include "profile/ProfileChart.h"

#include <algorithm>
#include <cmath>

#include "files/FormatNumber.h"
#include "profile/ProfileStyle.h"
#include "relief/TextFont.h"

namespace
{
// 1, 2 or 5 times a power of ten: the smallest at least `rough`.
double NiceStep(double rough)
{
    // Negated so that NaN is caught too, along with zero and less.
    if (!(rough > 0))
        return 1;
    // For 38 the power is 10: 10 and 20 are too small, so 50 is returned; 70 runs on to 100. The
    // slack below lets a value that rounding has pushed a hair over 50 still give 50.
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= rough * (1 - 1e-9))
            return m * power;
    return 10 * power;
}

std::string Fixed(double x, int precision)
{
    char buffer[kFormatNumberBufferSize];
    return std::string(buffer, FormatFixedTo(buffer, x, 0, precision));
}

std::vector<double> Ticks(double from, double to, double step)
{
    std::vector<double> ticks;
    // Ticks are whole multiples of `step`, counted rather than summed, so that rounding errors do
    // not build up. The slack keeps a line that falls on either end: 80 to 220 by 20 runs k from 4
    // to 11. `step` must be above zero.
    for (double k = std::ceil(from / step - 1e-9); k * step <= to + step * 1e-9; ++k)
        ticks.push_back(k * step + 0.0);   // never -0
    return ticks;
}
}

ProfileChart ProfileChart::For(const Profile& profile, int width, int height, int scale)
{
    // The order matters: the height range and step make the height labels, the widest label sets
    // the left edge, and the width left over decides the distance step.
    ProfileChart c;
    c.width = std::clamp(width, kMinSize, kMaxSize);
    c.height = std::clamp(height, kMinSize, kMaxSize);
    // A picture 400 high gets scale 2; one 1000 high is held at 4.
    c.scale = scale > 0 ? scale : std::clamp(static_cast<int>(std::lround(c.height / 200.0)), 1, 4);
    const int s = c.scale;
    const int letter = TextFont::Height(s), pad = 6 * s;

    // Heights: the lowest and highest, a little room above and below, then
    // out to the grid lines round them.
    const ProfileSummary& summary = profile.summary;
    double low = 0, high = 100;
    if (summary.hasHeights)
    {
        // The summary must be up to date with the points: both indices have to name points that
        // have heights.
        low = *profile.points[summary.lowest].height;
        high = *profile.points[summary.highest].height;
        // A nearly flat way is widened to 10 m, which also keeps Y() from dividing by zero: 120 to
        // 122 becomes 116 to 126, then 115.5 to 126.5 with the room added.
        if (high - low < 10)
        {
            const double middle = (low + high) / 2;
            low = middle - 5;
            high = middle + 5;
        }
        const double room = (high - low) * 0.05;
        low -= room;
        high += room;
    }
    c.top = pad + letter + pad + letter + s * 4;   // the title, then the height axis' title
    c.bottom = c.height - (pad + letter + s * 4 + letter + s * 4);   // tick labels, then the distance axis' title
    // One row for each five letter heights, but at least two. With 5 rows, 115.5 to 126.5 asks for
    // 2.2 m a row, gets a step of 5 and widens to 115 and 130.
    const int rows = std::max(2, (c.bottom - c.top) / (letter * 5));
    c.heightStep = NiceStep((high - low) / rows);
    c.lowHeight = std::floor(low / c.heightStep) * c.heightStep;
    c.highHeight = std::ceil(high / c.heightStep) * c.heightStep;

    // The labels of the height axis set the plot's left edge.
    int widest = 0;
    for (const double h : c.HeightTicks())
        widest = std::max(widest, TextFont::Width(HeightLabel(h), s));
    c.left = pad + widest + s * 4;
    // Half a label stays free, as distance labels are centred on their lines and one may stand at
    // the right edge.
    c.right = c.width - pad - TextFont::Width("00.0", s) / 2;

    c.fromDistance = 0;
    // At least a metre, so that X() has a span to divide by when the way has no length.
    c.toDistance = std::max(summary.length, 1.0);
    const int columns = std::max(2, (c.right - c.left) / (TextFont::Width("0000000", s) + 6 * s));
    c.distanceStep = NiceStep(c.toDistance / columns);
    // The decimals that show the step in km: one for 500 m, two for 50 m, none from 1000 m up. The
    // small subtraction keeps 100 m at one if the logarithm comes out just over 1.
    c.distanceDecimals = std::max(0, static_cast<int>(std::ceil(-std::log10(c.distanceStep / 1000) - 1e-9)));
    return c;
}

std::vector<double> ProfileChart::DistanceTicks() const
{
    return Ticks(fromDistance, toDistance, distanceStep);
}

std::vector<double> ProfileChart::HeightTicks() const
{
    return Ticks(lowHeight, highHeight, heightStep);
}

std::string ProfileChart::DistanceLabel(double metres) const
{
    return Fixed(metres / 1000, distanceDecimals);
}

std::string ProfileChart::HeightLabel(double metres)
{
    return Fixed(metres, 0);
}

std::vector<double> BreakDistances(const Profile& profile)
{
    std::vector<double> at;
    // The first point is passed over: no way ends before it.
    for (std::size_t k = 1; k < profile.points.size(); ++k)
        if (profile.points[k].startsWay)
            at.push_back(profile.points[k].distance);
    return at;
}

std::vector<std::size_t> DrawnPoints(const Profile& profile, const ProfileChart& chart)
{
    const std::vector<ProfilePoint>& points = profile.points;
    std::vector<std::size_t> drawn;
    drawn.reserve(std::min<std::size_t>(points.size(), static_cast<std::size_t>(chart.width) * 4 + 16));
    std::size_t k = 0;
    while (k < points.size())
    {
        if (!points[k].height)
        {
            // A stretch without heights is reduced to its first point, enough to break the line.
            if (drawn.empty() || points[drawn.back()].height)
                drawn.push_back(k);
            ++k;
            continue;
        }
        // A run of points with heights in one pixel column, within one way.
        const long column = std::lround(std::floor(chart.X(points[k].distance)));
        std::size_t first = k, lowest = k, highest = k, last = k;
        // `k` moves on before the test, so a point that starts a way can open a run but not join
        // one already open.
        for (++k; k < points.size() && points[k].height && !points[k].startsWay &&
                  std::lround(std::floor(chart.X(points[k].distance))) == column;
             ++k)
        {
            last = k;
            if (*points[k].height < *points[lowest].height)
                lowest = k;
            if (*points[k].height > *points[highest].height)
                highest = k;
        }
        // Ascending indices, so that the line does not run backwards; equal ones are neighbours
        // and the test below drops them. Heights 5, 9, 2, 4, 6 at points 10 to 14 keep 10, 11, 12
        // and 14.
        std::size_t run[4] = {first, std::min(lowest, highest), std::max(lowest, highest), last};
        for (const std::size_t r : run)
            if (drawn.empty() || drawn.back() != r)
                drawn.push_back(r);
    }
    return drawn;
}

namespace
{
void Blend(RgbImage& image, int x, int y, std::uint32_t rgb, double alpha)
{
    if (!image.Contains(x, y) || alpha <= 0)
        return;
    alpha = std::min(1.0, alpha);
    std::uint8_t* p = image.At(x, y);
    for (int c = 0; c < 3; ++c)
    {
        const double to = (rgb >> (16 - 8 * c)) & 0xFF;
        p[c] = static_cast<std::uint8_t>(std::lround(p[c] + (to - p[c]) * alpha));
    }
}

void FillRect(RgbImage& image, int x0, int y0, int x1, int y1, std::uint32_t rgb)
{
    for (int y = std::max(0, y0); y < std::min(image.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(image.width, x1); ++x)
            image.Set(x, y, rgb);
}

// Lines drawn smooth: each pixel's cover is its distance from the nearest
// segment, kept at its greatest, then laid on the picture once, so that
// segments meeting at a point do not darken it twice.
class Strokes
{
public:
    Strokes(int width, int height, double lineWidth)
        : m_width(width), m_height(height), m_half(lineWidth / 2), m_cover(static_cast<std::size_t>(width) * height, 0.0f)
    {
    }
    void Segment(double x0, double y0, double x1, double y1)
    {
        // Cover ends half a pixel outside the line's edge, so a box this much larger than the
        // segment holds every pixel it can touch.
        const double reach = m_half + 1;
        const int xa = std::max(0, static_cast<int>(std::floor(std::min(x0, x1) - reach)));
        const int xb = std::min(m_width - 1, static_cast<int>(std::ceil(std::max(x0, x1) + reach)));
        const int ya = std::max(0, static_cast<int>(std::floor(std::min(y0, y1) - reach)));
        const int yb = std::min(m_height - 1, static_cast<int>(std::ceil(std::max(y0, y1) + reach)));
        const double dx = x1 - x0, dy = y1 - y0, length2 = dx * dx + dy * dy;
        for (int y = ya; y <= yb; ++y)
            for (int x = xa; x <= xb; ++x)
            {
                const double px = x + 0.5 - x0, py = y + 0.5 - y0;
                // How far along the segment its nearest point to the pixel's centre lies, from 0
                // to 1. A segment of no length counts as its start point, which draws a dot.
                const double t = length2 > 0 ? std::clamp((px * dx + py * dy) / length2, 0.0, 1.0) : 0.0;
                const double ex = px - t * dx, ey = py - t * dy;
                const double cover = m_half + 0.5 - std::sqrt(ex * ex + ey * ey);
                float& c = m_cover[static_cast<std::size_t>(y) * m_width + x];
                c = std::max(c, static_cast<float>(std::min(1.0, cover)));
            }
    }
    // To be called once, after the last Segment(): the cover is not cleared, so a second call
    // would blend the line again.
    void LayOn(RgbImage& image, std::uint32_t rgb) const
    {
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                if (const float c = m_cover[static_cast<std::size_t>(y) * m_width + x]; c > 0)
                    Blend(image, x, y, rgb, c);
    }

private:
    int m_width, m_height;
    double m_half;
    std::vector<float> m_cover;
};

void Triangle(RgbImage& image, double x, double y, double size, bool up, std::uint32_t rgb)
{
    // Its tip at (x, y), pointing at the point it marks.
    for (int row = 0; row < static_cast<int>(size); ++row)
    {
        const double half = (row + 0.5) * 0.6;
        const int py = static_cast<int>(std::lround(up ? y + row : y - row - 1));
        for (int px = static_cast<int>(std::floor(x - half)); px <= static_cast<int>(std::ceil(x + half)); ++px)
        {
            // The part of the pixel's width that lies within the row. It is negative for pixels
            // wholly outside, which Blend() ignores.
            const double inside = std::min(px + 1.0, x + half) - std::max(static_cast<double>(px), x - half);
            Blend(image, px, py, rgb, inside);
        }
    }
}
}

RgbImage DrawProfile(const Profile& profile, const ProfileChart& chart)
{
    using namespace ProfileStyle;
    // What is drawn later covers what came before: grid, ground, line, breaks, axes and text, and
    // the markers last.
    RgbImage image(chart.width, chart.height);
    const int s = chart.scale;
    FillRect(image, 0, 0, chart.width, chart.height, kBackground);
    FillRect(image, chart.left, chart.top, chart.right, chart.bottom, kPlot);
    for (const double d : chart.DistanceTicks())
        FillRect(image, static_cast<int>(std::lround(chart.X(d))), chart.top, static_cast<int>(std::lround(chart.X(d))) + 1,
                 chart.bottom, kGrid);
    for (const double h : chart.HeightTicks())
        FillRect(image, chart.left, static_cast<int>(std::lround(chart.Y(h))), chart.right,
                 static_cast<int>(std::lround(chart.Y(h))) + 1, kGrid);

    // The ground under the line, a pixel column at a time, its top edge
    // smoothed; none where there is no height.
    for (int x = chart.left; x < chart.right; ++x)
    {
        // Taken at the middle of the pixel column.
        const std::optional<double> h = profile.HeightAt(chart.Distance(x + 0.5));
        if (!h)
            continue;
        const double top = std::clamp(chart.Y(*h), static_cast<double>(chart.top), static_cast<double>(chart.bottom));
        const int full = static_cast<int>(std::ceil(top));
        // The row that the edge cuts is blended by the part below it: an edge at 120.3 gives row
        // 120 a cover of 0.7, and solid ground starts at 121.
        Blend(image, x, full - 1, kGround, full - top);
        for (int y = full; y < chart.bottom; ++y)
            Blend(image, x, y, kGround, 1);
    }

    Strokes line(chart.width, chart.height, 1 + 0.6 * s);
    const std::vector<std::size_t> drawn = DrawnPoints(profile, chart);
    for (std::size_t k = 1; k < drawn.size(); ++k)
    {
        const ProfilePoint& a = profile.points[drawn[k - 1]];
        const ProfilePoint& b = profile.points[drawn[k]];
        // Only `b` is asked whether it starts a way; `a` may well be the first point of the way
        // being drawn.
        if (a.height && b.height && !b.startsWay)
            line.Segment(chart.X(a.distance), chart.Y(*a.height), chart.X(b.distance), chart.Y(*b.height));
    }
    line.LayOn(image, kLine);
    // Where one way ends and the next starts: a dashed line across the plot.
    for (const double d : BreakDistances(profile))
    {
        const int x = static_cast<int>(std::lround(chart.X(d)));
        // Dashes of four parts to gaps of three: at scale 2, 8 pixels drawn and 6 left out.
        for (int y = chart.top; y < chart.bottom; y += 7 * s)
            FillRect(image, x, y, x + s, std::min(chart.bottom, y + 4 * s), kAxis);
    }

    // The axes, their labels and titles.
    FillRect(image, chart.left, chart.top, chart.left + 1, chart.bottom + 1, kAxis);
    // The row just under the plot, as `bottom` is not part of it; the upright axis goes one pixel
    // further down to fill the corner.
    FillRect(image, chart.left, chart.bottom, chart.right, chart.bottom + 1, kAxis);
    const int letter = TextFont::Height(s);
    for (const double d : chart.DistanceTicks())
    {
        const std::string label = chart.DistanceLabel(d);
        const int x = static_cast<int>(std::lround(chart.X(d))) - TextFont::Width(label, s) / 2;
        TextFont::Draw(image, x, chart.bottom + s * 4, label, kText, s);
    }
    for (const double h : chart.HeightTicks())
    {
        const std::string label = ProfileChart::HeightLabel(h);
        TextFont::Draw(image, chart.left - s * 4 - TextFont::Width(label, s),
                         static_cast<int>(std::lround(chart.Y(h))) - letter / 2, label, kText, s);
    }
    TextFont::Draw(image, chart.right - TextFont::Width(ProfileChart::kDistanceTitle, s),
                     chart.height - 6 * s - letter, ProfileChart::kDistanceTitle, kText, s);
    TextFont::Draw(image, chart.left - TextFont::Width("0", s), chart.top - s * 4 - letter,
                     ProfileChart::kHeightTitle, kText, s);
    const std::string title = profile.Title();
    TextFont::Draw(image, (chart.width - TextFont::Width(title, s)) / 2, 6 * s, title, kTitle, s);

    // The lowest and highest points, marked and labelled.
    for (const Marker& m : Markers(profile, chart))
    {
        // The lowest point's triangle points up from below it, the highest's down from above.
        Triangle(image, m.x, m.y, 5.0 * s, m.lowest, m.colour);
        TextFont::Draw(image, static_cast<int>(m.labelX), static_cast<int>(m.labelY), m.label, m.colour, s);
    }
    return image;
}
