// A tile's own lattice, found among the tiles a rectangle meets.
#include "tiles/NativeLattice.h"

#include <cmath>

#include <wx/filename.h>

#include "tiles/TileCoordinates.h"
#include "tiles/TileFolder.h"

namespace
{
// How far from a whole number a count of steps may be and still be one:
// the places come from decimal degrees, and steps from their inverses.
constexpr double kSlack = 1e-6;

bool Whole(double steps)
{
    return std::fabs(steps - std::round(steps)) <= kSlack;
}

// The longitude the nearest turn of the globe from `near` puts `longitude` at.
double Beside(double longitude, double near)
{
    return longitude + 360 * std::round((near - longitude) / 360);
}

// A candidate's rectangle (sample places, edges included) meets the grid's.
bool Meets(double north, double south, double west, double east, double top, double bottom, double left,
           double right)
{
    if (north < bottom || south > top)
        return false;
    for (const double turn : {-360.0, 0.0, 360.0})
        if (west + turn <= right && east + turn >= left)
            return true;
    return false;
}
}

bool NativeLattice::Holds(double latSteps, double lonSteps, double latitude, double longitude) const
{
    return std::fabs(latSteps - latitudeSteps) <= kSlack * latitudeSteps &&
           std::fabs(lonSteps - longitudeSteps) <= kSlack * longitudeSteps &&
           Whole((latitude - latitudeOrigin) * latitudeSteps) &&
           Whole((Beside(longitude, longitudeOrigin) - longitudeOrigin) * longitudeSteps);
}

bool NativeLattice::Snap(double& top, double& bottom, double& left, double& right) const
{
    // Whole steps from the origin, inward; a bound on a sample stays.
    const double north = std::floor((top - latitudeOrigin) * latitudeSteps + kSlack);
    const double south = std::ceil((bottom - latitudeOrigin) * latitudeSteps - kSlack);
    const double leftOrigin = Beside(longitudeOrigin, left);
    const double west = std::ceil((left - leftOrigin) * longitudeSteps - kSlack);
    const double east = std::floor((right - leftOrigin) * longitudeSteps + kSlack);
    if (!(north > south && east > west))
        return false;
    top = latitudeOrigin + north / latitudeSteps;
    bottom = latitudeOrigin + south / latitudeSteps;
    left = leftOrigin + west / longitudeSteps;
    right = leftOrigin + east / longitudeSteps;
    return true;
}

bool FindNativeLattice(const TileFolder& folder, double top, double bottom, double left, double right,
                       NativeLattice& lattice)
{
    bool found = false;
    const auto consider = [&](double latSteps, double lonSteps, double latitude, double longitude,
                              const wxString& source) {
        if (found && (latSteps < lattice.latitudeSteps ||
                      (latSteps == lattice.latitudeSteps && lonSteps <= lattice.longitudeSteps)))
            return;
        lattice = {latSteps, lonSteps, latitude, longitude, source};
        found = true;
    };
    for (const TileFolder::Ranked& t : folder.Tiles())
    {
        int south = 0, west = 0;
        if (!ParseTileName(t.name, south, west) || !Meets(south + 1, south, west, west + 1, top, bottom, left, right))
            continue;
        const double steps = 3600.0 / t.arcSeconds;
        consider(steps, steps, south, west, wxFileName(folder.Find(t.name)).GetFullName());
    }
    for (const TileFolder::Raster& r : folder.Rasters())
    {
        const GeoTiffInfo& info = r.info;
        if (!Meets(info.top, info.Bottom(), info.left, info.Right(), top, bottom, left, right))
            continue;
        consider(info.LatitudeSteps(), info.LongitudeSteps(), info.top, info.left,
                 wxFileName(r.path).GetFullName());
    }
    return found;
}
