// The rows and columns of a latitude/longitude grid.
#include "tiles/GridGeometry.h"

#include "files/kvLog.h"
#include "tiles/TileCoordinates.h"

namespace
{
// The largest quotient whose rounded count plus one is still an int.
constexpr double kLargestQuotient = 2147483645.0;

}

GridGeometry::GridGeometry(double topLatitude, double bottomLatitude, double leftLongitude,
                           double rightLongitude, double gridResolution)
    : top(topLatitude), bottom(bottomLatitude), left(leftLongitude), right(rightLongitude),
      resolution(gridResolution)
{
    if (!IsFinite() || !HasStep())
        return;
    const double qRows = std::fabs(top - bottom) / resolution;
    const double qColumns = std::fabs(right - left) / resolution;
    if (!(qRows <= kLargestQuotient && qColumns <= kLargestQuotient))
        return;
    rows = RoundHalfUp(qRows) + 1;
    columns = RoundHalfUp(qColumns) + 1;
}

bool GridGeometry::IsFinite() const
{
    return std::isfinite(top) && std::isfinite(bottom) && std::isfinite(left) &&
           std::isfinite(right) && std::isfinite(resolution);
}

bool GridGeometry::CheckValid(const char* operation) const
{
    if (IsValid())
        return true;
    ReportInvalid(operation);
    return false;
}

void GridGeometry::ReportInvalid(const char* operation)
{
    KV_LOG_ERROR(operation)("Error: Invalid grid coordinate settings.");
}
