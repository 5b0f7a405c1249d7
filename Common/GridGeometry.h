#ifndef KV_GRID_GEOMETRY_H
#define KV_GRID_GEOMETRY_H

#include <algorithm>
#include <cmath>

/// Rows and columns of a latitude/longitude grid sampled at one resolution,
/// north to south and west to east from the top-left corner.
struct GridGeometry
{
    /// False when a setting is NaN or infinite, or a count would not fit a
    /// 32-bit signed integer; such a grid is never exported.
    bool fits = false;
    int rows = 0;
    int columns = 0;
    double top, left, resolution;

    GridGeometry(double topLatitude, double bottomLatitude, double leftLongitude,
                 double rightLongitude, double gridResolution)
        : top(topLatitude), left(leftLongitude), resolution(gridResolution)
    {
        if (!std::isfinite(topLatitude) || !std::isfinite(bottomLatitude) ||
            !std::isfinite(leftLongitude) || !std::isfinite(rightLongitude) ||
            !std::isfinite(gridResolution))
            return;
        fits = true;
        if (!(gridResolution > 0))
            return;   // an ordinary invalid grid, refused as such by its caller
        const double qRows = std::fabs(topLatitude - bottomLatitude) / gridResolution;
        const double qColumns = std::fabs(rightLongitude - leftLongitude) / gridResolution;
        if (!(qRows <= kLargestQuotient && qColumns <= kLargestQuotient))
        {
            fits = false;
            return;
        }
        rows = RoundHalfUp(qRows) + 1;
        columns = RoundHalfUp(qColumns) + 1;
    }

    /// Latitude of row i, computed from the index, never south of the pole.
    double Latitude(int i) const { return std::max(-90.0, top - static_cast<double>(i) * resolution); }
    /// Longitude of column j, computed from the index.
    double Longitude(int j) const { return static_cast<double>(j) * resolution + left; }

private:
    // The largest quotient whose rounded count plus one is still an int.
    static constexpr double kLargestQuotient = 2147483645.0;

    static int RoundHalfUp(double q)
    {
        const double f = std::floor(q);
        return static_cast<int>(f) + (q - f >= 0.5 ? 1 : 0);
    }
};

#endif
