#ifndef KV_PROFILE_STYLE_H
#define KV_PROFILE_STYLE_H

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "files/FormatNumber.h"
#include "profile/ProfileChart.h"
#include "relief/BitmapFont.h"

/// The colours of a profile's picture, and where its marks go: what the
/// PNG and the SVG share.
namespace ProfileStyle
{
constexpr std::uint32_t kBackground = 0xFFFFFF;
constexpr std::uint32_t kPlot = 0xF6F8FA;
constexpr std::uint32_t kGrid = 0xDCE2E8;
constexpr std::uint32_t kGround = 0xC9DDB8;
constexpr std::uint32_t kLine = 0x2E6B36;
constexpr std::uint32_t kAxis = 0x59626B;
constexpr std::uint32_t kText = 0x3A4148;
constexpr std::uint32_t kTitle = 0x1C2228;
constexpr std::uint32_t kLowest = 0x1F5FBF;
constexpr std::uint32_t kHighest = 0xC0392B;

/// The lowest or the highest point: its place, and its label's.
struct Marker
{
    bool lowest;
    double x, y;             ///< the point
    double labelX, labelY;   ///< the label's top left
    std::string label;       ///< "highest 2345 m"
    std::uint32_t colour;
};

/// The lowest point's marker below it and the highest's above, each label
/// beside its mark and kept inside the plot.
inline std::vector<Marker> Markers(const Profile& profile, const ProfileChart& chart)
{
    std::vector<Marker> markers;
    if (!profile.summary.hasHeights)
        return markers;
    const int s = chart.scale;
    const int letter = BitmapFont::kGlyphHeight * s;
    for (const bool lowest : {true, false})
    {
        const ProfilePoint& p = profile.points[lowest ? profile.summary.lowest : profile.summary.highest];
        char buffer[kFormatNumberBufferSize];
        Marker m{lowest, chart.X(p.distance), chart.Y(*p.height), 0, 0,
                 std::string(lowest ? "lowest " : "highest ") +
                     std::string(buffer, FormatFixedTo(buffer, *p.height, 0, 0)) + " m",
                 lowest ? kLowest : kHighest};
        const int width = BitmapFont::Width(m.label, s);
        // To the right of the mark, or to its left where the plot ends first.
        m.labelX = m.x + 4.0 * s + width <= chart.right - 2 * s ? m.x + 4.0 * s : m.x - 4.0 * s - width;
        m.labelX = std::max(m.labelX, static_cast<double>(chart.left + 2 * s));
        // Beside the mark, away from the line: under the lowest, over the highest.
        m.labelY = lowest ? std::min(m.y + 2.0 * s, static_cast<double>(chart.bottom - letter - 2 * s))
                          : std::max(m.y - 2.0 * s - letter, static_cast<double>(chart.top + 2 * s));
        markers.push_back(m);
    }
    return markers;
}
}

#endif
