#ifndef KV_GRADIENT_H
#define KV_GRADIENT_H

#include <cmath>

/// The slope of the ground at a sample, from the 3 x 3 samples around it,
/// and what is made of it: light and shade, slope, aspect. The preview's
/// shading and the relief products are these functions.
namespace Terrain
{
/// The WGS 84 ellipsoid's semi-major axis and squared eccentricity.
constexpr double kSemiMajor = 6378137.0;
constexpr double kEccentricity2 = 6.69437999014e-3;

/// Metres on the ground between two rows `degrees` of latitude apart at
/// `latitude`: the meridional radius of curvature.
inline double MetresNorth(double latitude, double degrees)
{
    const double s = std::sin(latitude * M_PI / 180);
    const double w = 1 - kEccentricity2 * s * s;
    return kSemiMajor * (1 - kEccentricity2) / (w * std::sqrt(w)) * degrees * M_PI / 180;
}

/// Metres on the ground between two columns `degrees` of longitude apart
/// at `latitude`: the prime vertical's radius times the cosine.
inline double MetresEast(double latitude, double degrees)
{
    const double phi = latitude * M_PI / 180;
    const double s = std::sin(phi);
    return kSemiMajor / std::sqrt(1 - kEccentricity2 * s * s) * std::cos(phi) * degrees * M_PI / 180;
}

/// Metres of rise a metre east and a metre north.
struct Gradient
{
    double east = 0, north = 0;
};

/// The window of heights around a sample, north-west first, row by row:
///   w[0] w[1] w[2]      (north)
///   w[3] w[4] w[5]
///   w[6] w[7] w[8]      (south)
/// A neighbour that is not there (NaN: a void, a missing tile, beyond the
/// area) is made from the samples that are, so that a plane stays a plane:
/// the centre's height carried on across it by the neighbour opposite
/// when that one is there (2 x centre - opposite); else, for a side, the
/// centre's own, and for a corner, the plane through the centre and the
/// two sides next to it. False when the centre itself is not there.
inline bool FillWindow(double w[9])
{
    if (std::isnan(w[4]))
        return false;
    bool there[9];
    for (int k = 0; k < 9; ++k)
        there[k] = !std::isnan(w[k]);
    for (int k : {1, 3, 5, 7})
        if (!there[k])
            w[k] = there[8 - k] ? 2 * w[4] - w[8 - k] : w[4];
    // Each corner's two sides: north-west's north and west, and so on.
    static const int kSides[4][3] = {{0, 1, 3}, {2, 1, 5}, {6, 7, 3}, {8, 7, 5}};
    for (const auto& corner : kSides)
    {
        const int k = corner[0];
        if (!there[k])
            w[k] = there[8 - k] ? 2 * w[4] - w[8 - k] : w[corner[1]] + w[corner[2]] - w[4];
    }
    return true;
}

/// Horn's weighted differences over a full window, each multiplied by its
/// scale: HornScales's, made once a row.
inline Gradient Horn(const double w[9], const Gradient& scales)
{
    Gradient g;
    g.east = ((w[2] + 2 * w[5] + w[8]) - (w[0] + 2 * w[3] + w[6])) * scales.east;
    g.north = ((w[0] + 2 * w[1] + w[2]) - (w[6] + 2 * w[7] + w[8])) * scales.north;
    return g;
}

/// The scales of Horn's differences for columns `east` metres apart and
/// rows `north` metres apart, heights multiplied by `z`.
inline Gradient HornScales(double east, double north, double z = 1)
{
    return Gradient{z / (8 * east), z / (8 * north)};
}

/// Horn's gradient of a full window with those cells.
inline Gradient Horn(const double w[9], double east, double north, double z = 1)
{
    return Horn(w, HornScales(east, north, z));
}

/// Light from `azimuth` degrees clockwise from north, `altitude` degrees
/// above the horizon.
class Light
{
public:
    Light(double azimuth = 315, double altitude = 45)
    {
        const double a = azimuth * M_PI / 180, h = altitude * M_PI / 180;
        m_up = std::sin(h);
        m_east = std::sin(a) * std::cos(h);
        m_north = std::cos(a) * std::cos(h);
    }
    /// The cosine of the angle between the light and the ground's normal:
    /// its sine of the altitude on flat ground, 1 facing the light, 0 or
    /// less in shadow. One square root a sample, no trigonometry.
    double Lit(const Gradient& g) const
    {
        return (m_up - g.east * m_east - g.north * m_north) / std::sqrt(1 + g.east * g.east + g.north * g.north);
    }
    double Up() const { return m_up; }

private:
    double m_up, m_east, m_north;
};

/// Light from four sides at once, south-west round to north (225, 270, 315
/// and 360 degrees), each weighing as much as the slope runs towards or
/// away from it (the square of the gradient's part in its direction), a
/// light in whose shadow a sample lies counting as dark: slopes that one
/// light from the north-west grazes, and shows as flat, stand out.
class MultidirectionalLight
{
public:
    explicit MultidirectionalLight(double altitude = 45)
        : m_lights{Light(225, altitude), Light(270, altitude), Light(315, altitude), Light(360, altitude)}
    {
    }
    double Lit(const Gradient& g) const
    {
        const double squared = g.east * g.east + g.north * g.north;
        if (squared == 0)
            return m_lights[0].Up();
        // Each light's direction's (east, north) parts, and its weight.
        static const double kHalf = std::sqrt(0.5);
        const double along[4] = {-kHalf * (g.east + g.north), -g.east, kHalf * (g.north - g.east), g.north};
        double sum = 0, weights = 0;
        for (int k = 0; k < 4; ++k)
        {
            const double weight = along[k] * along[k];
            sum += weight * std::fmax(0.0, m_lights[k].Lit(g));
            weights += weight;
        }
        return sum / weights;
    }

private:
    Light m_lights[4];
};

/// A hillshade's grey level: 1 in shadow up to 255 facing the light (0 is
/// kept for no data).
inline double HillshadeLevel(double lit)
{
    return lit <= 0 ? 1 : 1 + 254 * lit;
}

/// The steepest slope, in degrees from flat.
inline double SlopeDegrees(const Gradient& g)
{
    return std::atan(std::sqrt(g.east * g.east + g.north * g.north)) * (180 / M_PI);
}

/// The same as a percentage: 100 for 45 degrees.
inline double SlopePercent(const Gradient& g)
{
    return 100 * std::sqrt(g.east * g.east + g.north * g.north);
}

/// The direction the slope faces (downhill), in degrees clockwise from
/// north, from 0 up to 360; -1 for flat ground, which faces nowhere.
inline double AspectDegrees(const Gradient& g)
{
    if (g.east == 0 && g.north == 0)
        return -1;
    const double degrees = std::atan2(-g.east, -g.north) * (180 / M_PI);
    return degrees < 0 ? degrees + 360 : degrees;
}
}

#endif
