// The rows and columns of a latitude/longitude grid.
#include "tiles/GridGeometry.h"

#include "files/kvLog.h"
#include "tiles/TileCoordinates.h"

#include <utility>

namespace
{
// The largest quotient whose rounded count plus one is still an int.
constexpr double kLargestQuotient = 2147483645.0;

}

// Both counts stay 0 unless every setting is finite, the step is above 0 and both sides fit, so
// Fits() fails for a grid left uncounted. Swapped bounds are still counted, from the absolute
// span; HasArea() rejects those.
GridGeometry::GridGeometry(double topLatitude, double bottomLatitude, double leftLongitude,
                           double rightLongitude, double gridResolution)
    : top(topLatitude), bottom(bottomLatitude), left(leftLongitude), right(rightLongitude),
      resolution(gridResolution)
{
    if (!IsFinite() || !HasStep())
        return;
    const double qRows = std::fabs(top - bottom) / resolution;
    const double qColumns = std::fabs(right - left) / resolution;
    // Tested before rounding, as a tiny step can give a quotient, even infinity, that no int
    // holds.
    if (!(qRows <= kLargestQuotient && qColumns <= kLargestQuotient))
        return;
    // Both edges are sampled, hence the one more: 45 to 44 at 0.25 is a quotient of 4 and 5 rows.
    rows = RoundHalfUp(qRows) + 1;
    columns = RoundHalfUp(qColumns) + 1;
}

GridGeometry::GridGeometry(double topLatitude, double bottomLatitude, double leftLongitude, double rightLongitude,
                           double latitudeStep, double longitudeStep)
    : GridGeometry(topLatitude, bottomLatitude, leftLongitude, rightLongitude, latitudeStep)
{
    columnStep = longitudeStep;
    // The delegated constructor counted columns with the latitude step; that count is discarded
    // here, so an early return leaves Fits() false.
    columns = 0;
    if (rows == 0 || !(longitudeStep > 0) || !std::isfinite(longitudeStep))
        return;
    const double qColumns = std::fabs(right - left) / longitudeStep;
    if (qColumns <= kLargestQuotient)
        columns = RoundHalfUp(qColumns) + 1;
    else
        rows = 0;
}

bool GridGeometry::IsFinite() const
{
    return std::isfinite(top) && std::isfinite(bottom) && std::isfinite(left) &&
           std::isfinite(right) && std::isfinite(resolution);
}

wxString GridGeometry::Problem(const GridNames& names) const
{
    // FromCDouble writes a decimal point in every locale.
    const auto text = [](double v) { return wxString::FromCDouble(v); };
    const std::pair<double, const char*> settings[] = {
        {top, names.top}, {bottom, names.bottom}, {left, names.left}, {right, names.right},
        {resolution, names.resolution}};
    // Must come first: comparisons with NaN are false, so a NaN bound would otherwise be reported
    // as wrongly placed.
    for (const auto& s : settings)
        if (!std::isfinite(s.first))
            return wxString::Format("%s is not a number.", s.second);
    if (!HasStep())
        return wxString::Format("%s must be greater than 0.", names.resolution);
    if (!(top > bottom))
        return wxString::Format("%s (%s) must be north of %s (%s).", names.top, text(top), names.bottom, text(bottom));
    if (!(right > left))
        return wxString::Format("%s (%s) must be east of %s (%s).", names.right, text(right), names.left, text(left));
    if (!WithinGlobe())
        return "The grid spans more than the globe: at most 180 degrees of latitude and 360 of longitude.";
    // Comes after the step check, since a step of 0 also leaves the counts at 0.
    if (!Fits())
        return wxString::Format("%s (%s) gives more than %.0f points along a side.", names.resolution,
                                text(resolution), kLargestQuotient + 1);
    return wxString();
}

bool GridGeometry::CheckValid(const char* operation, const GridNames& names) const
{
    if (IsValid())
        return true;
    // Problem() tests the same conditions as IsValid(); a condition added to only one would log an
    // empty reason or let the grid through.
    ReportInvalid(operation, Problem(names));
    return false;
}

void GridGeometry::ReportInvalid(const char* operation, const wxString& why)
{
    KV_LOG_ERROR(operation)("Error: Invalid grid coordinate settings.\n%s", why);
}
