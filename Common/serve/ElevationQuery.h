#ifndef KV_ELEVATION_QUERY_H
#define KV_ELEVATION_QUERY_H

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "profile/Profile.h"
#include "tiles/Interpolation.h"

/// One request for heights, in either of the two shapes the elevation API
/// servers speak, once read: where, and how to answer.
struct ElevationQuery
{
    std::vector<WayPoint> locations;
    Interpolation interpolation = Interpolation::Bilinear;
    /// What a point with no height gets: null, NaN, or a number.
    enum class NoData
    {
        Null,
        NaN,
        Number,
    } noData = NoData::Null;
    long noDataValue = 0;
    /// Points spread evenly along the path through the locations (0: the
    /// locations themselves).
    std::size_t samples = 0;
    /// The answer as a GeoJSON FeatureCollection (format=geojson) instead
    /// of the plain results.
    bool geojson = false;
};

/// Reading requests: the query string, a form or JSON body, the location
/// lists and Google's encoded polylines. Every refusal says why in words
/// that go back to the client.
namespace QueryParser
{
/// A query string's or a form body's fields, percent-decoded ("+" is a
/// blank); false for a broken escape.
bool ParseForm(std::string_view text, std::map<std::string, std::string>& fields, std::string& problem);

/// "lat,lon|lat,lon|..." (blanks around numbers allowed; an empty last
/// one after a trailing "|" is dropped) or, when the text is not made of
/// numbers, a Google encoded polyline. A latitude beyond ±90 or a
/// longitude beyond ±540 is refused.
bool ParseLocations(std::string_view text, std::vector<WayPoint>& locations, std::string& problem);
/// "nearest", "bilinear" or "cubic"; false, saying so, for anything else.
bool ReadInterpolation(const std::string& text, Interpolation& interpolation, std::string& problem);
/// A Google encoded polyline (precision 1e-5).
bool DecodePolyline(std::string_view text, std::vector<WayPoint>& locations, std::string& problem);

/// The Open Topo Data fields (locations, interpolation, nodata_value,
/// samples) into `query`; at most `maxLocations` locations (and samples).
bool FromFields(const std::map<std::string, std::string>& fields, std::size_t maxLocations, ElevationQuery& query,
                std::string& problem);
/// The same fields in a JSON object (strings, or numbers where a number
/// goes).
bool FromJson(std::string_view body, std::size_t maxLocations, ElevationQuery& query, std::string& problem);
/// Open-Elevation's body: {"locations":[{"latitude":..,"longitude":..},...]}.
bool FromOpenElevationJson(std::string_view body, ElevationQuery& query, std::string& problem);
}

#endif
