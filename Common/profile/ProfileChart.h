#ifndef KV_PROFILE_CHART_H
#define KV_PROFILE_CHART_H

#include <string>
#include <vector>

#include "profile/Profile.h"
#include "relief/RgbImage.h"

/// Where a profile's picture puts things: the plot's rectangle in pixels,
/// the distances and heights it spans, and its grid lines. The PNG, the
/// SVG and the window's picture share one, so that all three look alike
/// and the window can tell what lies under the pointer.
struct ProfileChart
{
    int width = 0, height = 0;
    int scale = 1;   ///< the letters' size (BitmapFont's scale)
    int left = 0, top = 0, right = 0, bottom = 0;   ///< the plot: x in [left, right), y in [top, bottom)
    double fromDistance = 0, toDistance = 1;   ///< metres along the way at left and right
    double lowHeight = 0, highHeight = 1;      ///< metres at bottom and top
    double distanceStep = 1, heightStep = 1;   ///< between two grid lines, metres
    int distanceDecimals = 0;                  ///< of the distance labels, in km

    /// The smallest and largest pictures made.
    static constexpr int kMinSize = 200, kMaxSize = 10000;
    static constexpr int kDefaultWidth = 1000, kDefaultHeight = 400;

    /// The layout of `profile` in a picture `width` x `height` (each within
    /// kMinSize and kMaxSize); `scale` 0 picks the letters' size from the
    /// picture's.
    static ProfileChart For(const Profile& profile, int width, int height, int scale = 0);

    double X(double distance) const { return left + (distance - fromDistance) * (right - left) / (toDistance - fromDistance); }
    double Distance(double x) const { return fromDistance + (x - left) * (toDistance - fromDistance) / (right - left); }
    double Y(double metres) const { return bottom - (metres - lowHeight) * (bottom - top) / (highHeight - lowHeight); }

    /// The grid lines' distances and heights, and their labels.
    std::vector<double> DistanceTicks() const;
    std::vector<double> HeightTicks() const;
    std::string DistanceLabel(double metres) const;
    static std::string HeightLabel(double metres);
    static constexpr const char* kDistanceTitle = "Distance (km)";
    static constexpr const char* kHeightTitle = "Height (m)";
};

/// The profile as a picture: the ground filled under its line, gaps where
/// there is no height, a dashed line where one way ends and the next
/// starts (the line broken there), grid lines, labelled axes, the lowest and highest
/// points marked, and the length, climb and descent as its title.
RgbImage DrawProfile(const Profile& profile, const ProfileChart& chart);

/// The same picture as SVG text.
std::string ProfileSvg(const Profile& profile, const ProfileChart& chart);

/// The points a picture draws: at most a few a pixel column (the first,
/// lowest, highest and last of each), so that a track of millions draws
/// as fast as one of thousands and looks the same. A point without a
/// height stays, to break the line.
std::vector<std::size_t> DrawnPoints(const Profile& profile, const ProfileChart& chart);

/// The distances where a separate way starts.
std::vector<double> BreakDistances(const Profile& profile);

#endif
