// Where a picture's pixels lie on the globe.
#include "relief/Relief.h"

#include <algorithm>
#include <cmath>

// Relates a picture's size in pixels to its edges in degrees, and builds views that keep ground
// shapes true. A degree of longitude shrinks with the cosine of the latitude, so the scale and the
// height from Of both use the cosine at the middle latitude, held at 0.05 or more so that views
// near a pole stay finite. AroundGrid adds a margin and passes through Of; Filling fits an
// existing view into other pixel dimensions.
double ReliefView::MetresPerPixel() const
{
    const double middle = (north + south) / 2 * M_PI / 180;
    return (east - west) / width * kMetresPerDegree * std::max(0.05, std::cos(middle));
}

bool ReliefView::IsValid() const
{
    return width > 0 && height > 0 && std::isfinite(north) && std::isfinite(south) && std::isfinite(west) &&
           std::isfinite(east) && north > south && east > west;
}

ReliefView ReliefView::Of(double north, double south, double west, double east, int width)
{
    ReliefView view;
    view.north = north;
    view.south = south;
    view.west = west;
    view.east = east;
    view.width = std::max(1, width);
    const double middle = (north + south) / 2 * M_PI / 180;
    const double shape = (north - south) / ((east - west) * std::max(0.05, std::cos(middle)));
    // One degree square centred on latitude 60 has a shape of 2, so a width of 400 gives a height
    // of 800. The shape is capped at 8 to bound the picture's memory.
    view.height = static_cast<int>(std::lround(std::min(8.0, std::max(0.0, shape)) * view.width));
    view.height = std::max(1, view.height);
    return view;
}

ReliefView ReliefView::AroundGrid(const GridGeometry& grid, int width)
{
    const double span = std::max(grid.top - grid.bottom, grid.right - grid.left);
    const double margin = std::max(0.02, 0.15 * span);
    return Of(std::min(90.0, grid.top + margin), std::max(-90.0, grid.bottom - margin), grid.left - margin,
              grid.right + margin, width);
}

ReliefView ReliefView::Filling(int fillWidth, int fillHeight) const
{
    ReliefView v = *this;
    v.width = std::max(1, fillWidth);
    v.height = std::max(1, fillHeight);
    // Degrees a pixel, grown alike both ways until all of this view fits.
    const double grow = std::max(double(width) / v.width, double(height) / v.height);
    // A view of 100 x 100 pixels put into 200 x 100 has a grow of 1: the degrees per pixel stay
    // and the longitude span doubles.
    const double perX = (east - west) / width * grow, perY = (north - south) / height * grow;
    const double middleLatitude = (north + south) / 2, middleLongitude = (east + west) / 2;
    v.north = middleLatitude + perY * v.height / 2;
    // Within the poles where the span allows it.
    if (v.north > 90)
        v.north = std::max(90.0, north);
    v.south = v.north - perY * v.height;
    if (v.south < -90 && v.north - (-90 - v.south) >= north)
    {
        v.north -= -90 - v.south;
        v.south = -90;
    }
    v.west = middleLongitude - perX * v.width / 2;
    v.east = v.west + perX * v.width;
    return v;
}
