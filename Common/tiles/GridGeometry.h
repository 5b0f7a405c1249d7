#ifndef KV_GRID_GEOMETRY_H
#define KV_GRID_GEOMETRY_H

#include <algorithm>
#include <cmath>

#include <wx/string.h>

#include "tiles/TileCoordinates.h"

/// How the reports name the five settings: the window's boxes, or the
/// command line's options.
struct GridNames
{
    const char* top;
    const char* bottom;
    const char* left;
    const char* right;
    const char* resolution;
};
constexpr GridNames kGridBoxNames = {"Top", "Bottom", "Left", "Right", "Resolution"};
constexpr GridNames kGridOptionNames = {"--top", "--bottom", "--left", "--right", "--resolution"};

/// Rows and columns of a latitude/longitude grid sampled at one resolution,
/// north to south and west to east from the top-left corner, and whether
/// the settings make a grid that may be exported at all.
struct GridGeometry
{
    double top = 0, bottom = 0, left = 0, right = 0, resolution = 0;
    /// The step between columns, when it is not `resolution`: a tile's own
    /// lattice whose cells are wider than high (Copernicus above 50 degrees).
    double columnStep = 0;
    /// Counts: roundHalfUp(span / resolution) + 1; 0 when the grid does not fit.
    int rows = 0;
    int columns = 0;

    GridGeometry() = default;
    GridGeometry(double topLatitude, double bottomLatitude, double leftLongitude,
                 double rightLongitude, double gridResolution);
    /// A grid whose columns are `longitudeStep` apart and rows `latitudeStep`.
    GridGeometry(double topLatitude, double bottomLatitude, double leftLongitude, double rightLongitude,
                 double latitudeStep, double longitudeStep);

    /// The step between columns.
    double LongitudeStep() const { return columnStep > 0 ? columnStep : resolution; }
    /// Rows and columns one step apart.
    bool SquareCells() const { return LongitudeStep() == resolution; }

    /// Every setting is a finite number.
    bool IsFinite() const;
    /// Top above bottom and right east of left, strictly.
    bool HasArea() const { return top > bottom && right > left; }
    /// A resolution above 0.
    bool HasStep() const { return resolution > 0; }
    /// Rows span at most 180 degrees of latitude and columns at most 360 of
    /// longitude: a grid larger than the globe is a typing error.
    bool WithinGlobe() const { return std::fabs(top - bottom) <= 180 && std::fabs(right - left) <= 360; }
    /// Every bound is a place on the globe: latitudes from -90 to 90, and
    /// longitudes from -540 to 540, which the tile set wraps onto the globe.
    bool OnTheGlobe() const
    {
        return LatitudeOnGlobe(top) && LatitudeOnGlobe(bottom) && LongitudeOnGlobe(left) && LongitudeOnGlobe(right);
    }
    /// The counts fit a 32-bit signed integer.
    bool Fits() const { return rows > 0 && columns > 0; }
    /// All of the above: a grid the program exports.
    bool IsValid() const { return IsFinite() && HasArea() && HasStep() && WithinGlobe() && Fits(); }

    /// Why the grid cannot be exported, one line naming the settings
    /// ("Top (44) must be north of Bottom (45)."); empty when it can.
    wxString Problem(const GridNames& names = kGridBoxNames) const;
    /// Logs "Error: Invalid grid coordinate settings." and the problem on a
    /// second line, naming `operation`, and returns false when the grid is
    /// not valid; true otherwise.
    bool CheckValid(const char* operation, const GridNames& names = kGridBoxNames) const;
    /// The report itself, with `why` as its second line.
    static void ReportInvalid(const char* operation, const wxString& why);

    /// Latitude of row i, computed from the index, never south of the pole.
    double Latitude(int i) const { return std::max(-90.0, top - static_cast<double>(i) * resolution); }
    /// Longitude of column j, computed from the index.
    double Longitude(int j) const { return static_cast<double>(j) * LongitudeStep() + left; }
};

#endif
