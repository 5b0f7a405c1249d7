// Reading elevation requests: query strings, forms, JSON bodies, location
// lists and encoded polylines.
#include "serve/ElevationQuery.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "points/Coordinates.h"

namespace
{
// The value of one hexadecimal digit in either case, 0 to 15, or -1 for any other character.
// Decode uses the -1 to tell a broken escape from a digit.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Undoes percent encoding in one key or value. ParseForm splits the text first and calls this on
// the pieces, so an encoded "&" or "=" ends up as data and does not cut a field in two. `out`
// holds a partial result when this returns false.
bool Decode(std::string_view text, std::string& out, std::string& problem)
{
    out.clear();
    out.reserve(text.size());
    for (std::size_t k = 0; k < text.size(); ++k)
    {
        const char c = text[k];
        if (c == '+')
            out += ' ';
        else if (c != '%')
            out += c;
        else
        {
            // The bound needs both digits present: "%4" at the end of the text is refused without
            // reading past it. `low` is looked up only once `high` is a digit, so the same bound
            // covers it. For "%2C", high is 2 and low is 12, which gives 44, a comma.
            const int high = k + 2 < text.size() ? HexValue(text[k + 1]) : -1;
            const int low = high >= 0 ? HexValue(text[k + 2]) : -1;
            if (low < 0)
            {
                problem = "A broken percent escape in the query.";
                return false;
            }
            out += static_cast<char>(high * 16 + low);
            k += 2;
        }
    }
    return true;
}

// The range check that both location lists and polylines and Open-Elevation bodies go through.
// `index` counts from 0, while the message counts from 1.
bool OnGlobe(const WayPoint& p, std::size_t index, std::string& problem)
{
    // Written as "not within" instead of "beyond", because a NaN compares false with everything:
    // this form refuses it, where `> 90` would let it through.
    if (!(std::fabs(p.latitude) <= 90))
    {
        problem = "Invalid location " + std::to_string(index + 1) + ": latitude must be between -90 and 90.";
        return false;
    }
    if (!(std::fabs(p.longitude) <= 540))
    {
        problem = "Invalid location " + std::to_string(index + 1) + ": longitude must be between -180 and 180.";
        return false;
    }
    return true;
}

// Reads a whole number, sign allowed, with blanks around it trimmed off. An empty text or one
// longer than 18 characters is refused before the conversion. `value` may be overwritten even when
// the result is false, so callers use it only on success.
bool WholeNumber(std::string_view text, long& value)
{
    const std::string s(Coordinates::Trim(text, Coordinates::kCellBlanks));
    if (s.empty() || s.size() > 18)
        return false;
    char* end = nullptr;
    value = std::strtol(s.c_str(), &end, 10);
    // strtol stops at the first character it can't use, so the text counts as a number only if the
    // conversion reached its end: "12" passes, "12m" and "1.5" do not.
    return end == s.c_str() + s.size();
}

// Runs on a list already parsed, so the message can give the real count. A list of exactly
// `maxLocations` passes.
bool Limit(const ElevationQuery& query, std::size_t maxLocations, std::string& problem)
{
    if (query.locations.size() > maxLocations)
    {
        problem = "Too many locations provided (" + std::to_string(query.locations.size()) + "), the limit is " +
                  std::to_string(maxLocations) + ".";
        return false;
    }
    return true;
}
}

bool QueryParser::ParseForm(std::string_view text, std::map<std::string, std::string>& fields, std::string& problem)
{
    fields.clear();
    while (!text.empty())
    {
        // Taking the smaller of the position and the size turns "not found" into "the end of the
        // text", so the last pair needs no case of its own. "a=1&&b" gives a = "1", skips the
        // empty pair, and gives b an empty value.
        const std::size_t amp = std::min(text.find('&'), text.size());
        const std::string_view pair = text.substr(0, amp);
        text.remove_prefix(std::min(amp + 1, text.size()));
        if (pair.empty())
            continue;
        // Only the first "=" separates key from value; later ones belong to the value.
        const std::size_t eq = std::min(pair.find('='), pair.size());
        std::string key, value;
        if (!Decode(pair.substr(0, eq), key, problem) ||
            !Decode(eq < pair.size() ? pair.substr(eq + 1) : std::string_view(), value, problem))
            return false;
        fields[key] = value;   // the last of a field given twice, as a query string is read
    }
    return true;
}

// Each number in the text is a difference from the previous point, so `latitude` and `longitude`
// are running totals in units of 1e-5 degrees, and one wrong character shifts every point after
// it. An empty text gives an empty list and true; ParseLocations refuses that case before it calls
// this.
bool QueryParser::DecodePolyline(std::string_view text, std::vector<WayPoint>& locations, std::string& problem)
{
    locations.clear();
    long long latitude = 0, longitude = 0;
    std::size_t k = 0;
    // One number: five bits a character, least significant first, each
    // character but the last with 0x20 set, all offset by 63.
    const auto next = [&](long long& value) {
        unsigned long long result = 0;
        int shift = 0;
        for (;;)
        {
            // Stops a number that runs off the end of the text, and one that goes on for more than
            // 13 characters, before the shift could reach the 64 bits of `result`.
            if (k >= text.size() || shift > 60)
                return false;
            const int c = static_cast<unsigned char>(text[k++]) - 63;
            if (c < 0 || c > 63)
                return false;
            result |= static_cast<unsigned long long>(c & 0x1F) << shift;
            shift += 5;
            if (c < 0x20)
                break;
        }
        // The lowest bit carries the sign and the rest the size, with negative values stored
        // inverted. "A" is 65 - 63 = 2, which is even and gives 1; "@" is 64 - 63 = 1, which is
        // odd and gives ~0 = -1. "A@" is therefore the point 0.00001, -0.00001.
        const long long delta = (result & 1) ? ~static_cast<long long>(result >> 1) : static_cast<long long>(result >> 1);
        value += delta;
        return true;
    };
    while (k < text.size())
    {
        // The latitude must be read first, as both calls advance the same `k`. A text that ends
        // after a latitude fails on the second call, so half a point is never added.
        if (!next(latitude) || !next(longitude))
        {
            problem = "Invalid locations: neither lat,lon pairs nor an encoded polyline.";
            return false;
        }
        const WayPoint p{static_cast<double>(latitude) / 1e5, static_cast<double>(longitude) / 1e5};
        if (!OnGlobe(p, locations.size(), problem))
            return false;
        locations.push_back(p);
    }
    return true;
}

bool QueryParser::ParseLocations(std::string_view text, std::vector<WayPoint>& locations, std::string& problem)
{
    locations.clear();
    text = Coordinates::Trim(text, Coordinates::kXmlBlanks);
    if (text.empty())
    {
        problem = "No locations provided.";
        return false;
    }
    // A polyline's characters are '?' and above: it never holds a digit.
    if (text.find_first_of("0123456789") == std::string_view::npos)
        return DecodePolyline(text, locations, problem);
    for (;;)
    {
        // Without another "|" this is the size of the text, which marks the last location further
        // down. An empty piece in the middle, as in "1,2||3,4", has no comma and is refused as
        // position 2.
        const std::size_t bar = std::min(text.find('|'), text.size());
        const std::string_view one = text.substr(0, bar);
        const std::size_t comma = one.find(',');
        WayPoint p{};
        if (comma == std::string_view::npos || !Coordinates::Read(one.substr(0, comma), p.latitude, Coordinates::kCellBlanks) ||
            !Coordinates::Read(one.substr(comma + 1), p.longitude, Coordinates::kCellBlanks))
        {
            // The client's text is quoted back cut to 64 characters, so a long piece can't blow up
            // the answer.
            problem = "Unable to parse location '" + std::string(one.substr(0, 64)) + "' in position " +
                      std::to_string(locations.size() + 1) + ".";
            return false;
        }
        if (!OnGlobe(p, locations.size(), problem))
            return false;
        locations.push_back(p);
        if (bar == text.size())
            return true;
        text.remove_prefix(bar + 1);
        // A trailing "|" ends the list, as clients that join with it leave one.
        if (Coordinates::Trim(text, Coordinates::kXmlBlanks).empty())
            return true;
    }
}

// The names must match exactly, in lower case. `interpolation` keeps its earlier value when the
// name is refused.
bool QueryParser::ReadInterpolation(const std::string& text, Interpolation& interpolation, std::string& problem)
{
    if (text == "nearest")
        interpolation = Interpolation::Nearest;
    else if (text == "bilinear")
        interpolation = Interpolation::Bilinear;
    else if (text == "cubic")
        interpolation = Interpolation::Cubic;
    else
    {
        problem = "Invalid interpolation '" + text.substr(0, 64) + "': use nearest, bilinear or cubic.";
        return false;
    }
    return true;
}

// The one place where the fields get their meaning: FromJson turns its body into the same map and
// ends here too. Only `locations` is required; the other fields keep ElevationQuery's defaults
// when absent, and unknown names are ignored. After a false result `query` may be half filled and
// must not be used.
bool QueryParser::FromFields(const std::map<std::string, std::string>& fields, std::size_t maxLocations,
                             ElevationQuery& query, std::string& problem)
{
    query = ElevationQuery();
    const auto field = [&fields](const char* name) -> const std::string* {
        const auto it = fields.find(name);
        return it == fields.end() ? nullptr : &it->second;
    };
    const std::string* locations = field("locations");
    if (!locations)
    {
        problem = "No locations provided.";
        return false;
    }
    if (!ParseLocations(*locations, query.locations, problem) || !Limit(query, maxLocations, problem))
        return false;
    if (const std::string* interpolation = field("interpolation"))
        if (!ReadInterpolation(*interpolation, query.interpolation, problem))
            return false;
    if (const std::string* noData = field("nodata_value"))
    {
        // The words are tried before the number, and a number goes straight into `noDataValue`;
        // "-9999" gives Number with -9999, while "-9999.5" is refused.
        if (*noData == "null")
            query.noData = ElevationQuery::NoData::Null;
        else if (*noData == "nan" || *noData == "NaN")
            query.noData = ElevationQuery::NoData::NaN;
        else if (WholeNumber(*noData, query.noDataValue))
            query.noData = ElevationQuery::NoData::Number;
        else
        {
            problem = "Invalid nodata_value '" + noData->substr(0, 64) + "': use null, nan or an integer.";
            return false;
        }
    }
    if (const std::string* format = field("format"))
    {
        if (*format != "json" && *format != "geojson")
        {
            problem = "Format must be 'json' or 'geojson'.";
            return false;
        }
        query.geojson = *format == "geojson";
    }
    if (const std::string* samples = field("samples"))
    {
        long n = 0;
        // The order matters: `n < 2` is tested before the cast, as a negative number would turn
        // into a huge unsigned one. With a limit of 100, 2 and 100 pass, 1 and 101 do not.
        if (!WholeNumber(*samples, n) || n < 2 || static_cast<std::size_t>(n) > maxLocations)
        {
            problem = "Invalid samples '" + samples->substr(0, 64) + "': a whole number from 2 to " +
                      std::to_string(maxLocations) + ".";
            return false;
        }
        query.samples = static_cast<std::size_t>(n);
    }
    return true;
}

namespace
{
// The answers' shapes nest three deep ({"locations": [{"latitude": ...}]});
// a body nested deeper than this is refused before it is parsed.
constexpr int kDeepestJson = 32;

// Only meaningful after a parse that failed, as it reads the error the document has kept.
std::string ParseProblem(const rapidjson::Document& document)
{
    return std::string("Invalid JSON at byte ") + std::to_string(document.GetErrorOffset()) + ": " +
           rapidjson::GetParseError_En(document.GetParseError());
}

// The byte where `body` opens its array or object deeper than `deepest`,
// or -1: strings are passed over, escapes within them too.
long TooDeep(std::string_view body, int deepest)
{
    // Counts brackets without checking that they match. A closing one too many leaves the depth at
    // 0, and the malformed text is left for the parser to report.
    int depth = 0;
    bool inString = false;
    for (std::size_t k = 0; k < body.size(); ++k)
    {
        const char c = body[k];
        if (inString)
        {
            // Skips the character after a backslash, so an escaped quote does not end the string
            // and the brackets after it are not counted.
            if (c == '\\')
                ++k;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            // The depth is raised before the test: with a limit of 32, the 32nd open bracket
            // passes and the 33rd is reported.
            if (++depth > deepest)
                return static_cast<long>(k);
        }
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
    }
    return -1;
}

// Parses `body` into `document` with the parser's own stack, not the
// program's, and nothing nested deeper than the answers need.
bool ParseBody(std::string_view body, rapidjson::Document& document, std::string& problem)
{
    // Has to come before the parse, so that a body nested too deep never becomes a document.
    const long deep = TooDeep(body, kDeepestJson);
    if (deep >= 0)
    {
        problem = "Invalid JSON at byte " + std::to_string(deep) + ": nested more than " +
                  std::to_string(kDeepestJson) + " levels deep.";
        return false;
    }
    document.Parse<rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseIterativeFlag>(body.data(), body.size());
    if (!document.HasParseError())
        return true;
    problem = ParseProblem(document);
    return false;
}

// Numbers are handed over as their text (kParseNumbersAsStringsFlag) and
// read here as a location list's are: to the same double, whatever the
// digits, with none of the parser's own conversions.

// A JSON value as the form field it stands for: a string or a number as
// its text, null as "null".
bool AsField(const rapidjson::Value& value, std::string& text)
{
    // Numbers pass here as well, since the parser delivers them as strings: 5 and "5" become the
    // same field. True, false, arrays and objects are refused.
    if (value.IsString())
        text.assign(value.GetString(), value.GetStringLength());
    else if (value.IsNull())
        text = "null";
    else
        return false;
    return true;
}

// A coordinate may be a number or a quoted number, as both arrive as strings. The range is not
// checked here; that is left to OnGlobe later on.
bool AsCoordinate(const rapidjson::Value& value, double& number)
{
    return value.IsString() && Coordinates::Read(std::string_view(value.GetString(), value.GetStringLength()), number,
                                                 Coordinates::kCellBlanks);
}
}

// Rewrites the object as form fields and passes them to FromFields, so a JSON body follows the
// same rules and limits as a query string. `locations` is the one field that may be an array; as a
// string it takes the ordinary path and may be a polyline. A name given twice keeps its last
// value.
bool QueryParser::FromJson(std::string_view body, std::size_t maxLocations, ElevationQuery& query,
                           std::string& problem)
{
    rapidjson::Document document;
    if (!ParseBody(body, document, problem))
        return false;
    if (!document.IsObject())
    {
        problem = "Invalid JSON: the body must be an object.";
        return false;
    }
    std::map<std::string, std::string> fields;
    for (const auto& member : document.GetObject())
    {
        const std::string name(member.name.GetString(), member.name.GetStringLength());
        if (name == "locations" && member.value.IsArray())
        {
            // A list of [lat, lon] pairs or {"lat":..,"lng":..} objects, as
            // clients that build JSON write them.
            std::string text;
            std::size_t position = 0;
            for (const auto& item : member.value.GetArray())
            {
                ++position;
                double lat = 0, lon = 0;
                bool read = false;
                // The HasMember tests must come before the brackets, because RapidJSON asserts on
                // a member that isn't there. A pair is latitude first, so [46.5, 8] lies at
                // latitude 46.5. When an object has both "lng" and "lon", "lng" is used.
                if (item.IsArray() && item.Size() == 2)
                    read = AsCoordinate(item[0], lat) && AsCoordinate(item[1], lon);
                else if (item.IsObject() && item.HasMember("lat") && (item.HasMember("lng") || item.HasMember("lon")))
                    read = AsCoordinate(item["lat"], lat) && AsCoordinate(item.HasMember("lng") ? item["lng"] : item["lon"], lon);
                if (!read)
                {
                    problem = "Invalid location in position " + std::to_string(position) + ".";
                    return false;
                }
                if (!text.empty())
                    text += '|';
                char buffer[64];
                // 17 significant digits are enough to tell any double from its neighbours, so
                // going through text loses nothing. Each number takes at most 24 characters, so
                // two with their comma fit the buffer.
                std::snprintf(buffer, sizeof buffer, "%.17g,%.17g", lat, lon);
                text += buffer;
            }
            // An empty array leaves an empty text here, which ParseLocations answers with "No
            // locations provided."
            fields[name] = text;
            continue;
        }
        std::string text;
        if (!AsField(member.value, text))
        {
            problem = "Invalid JSON: '" + name.substr(0, 64) + "' must be a string or a number.";
            return false;
        }
        fields[name] = text;
    }
    return FromFields(fields, maxLocations, query, problem);
}

// Reads straight into `query`, without the form fields: only `locations` is looked at, and the
// interpolation and the rest keep their defaults. It takes no limit on the number of locations, so
// the caller has to bound the size of the body.
bool QueryParser::FromOpenElevationJson(std::string_view body, ElevationQuery& query, std::string& problem)
{
    query = ElevationQuery();
    rapidjson::Document document;
    if (!ParseBody(body, document, problem))
        return false;
    // The tests run left to right, each making the next one valid: a member can be looked up only
    // in an object, and read only if it exists.
    if (!document.IsObject() || !document.HasMember("locations") || !document["locations"].IsArray())
    {
        problem = "Invalid JSON: the body must be {\"locations\": [{\"latitude\": ..., \"longitude\": ...}, ...]}.";
        return false;
    }
    const auto& list = document["locations"].GetArray();
    query.locations.reserve(list.Size());
    for (const auto& item : list)
    {
        WayPoint p{};
        if (!item.IsObject() || !item.HasMember("latitude") || !item.HasMember("longitude") ||
            !AsCoordinate(item["latitude"], p.latitude) || !AsCoordinate(item["longitude"], p.longitude))
        {
            // Every earlier item has added exactly one location, so the size plus one is this
            // item's position.
            problem = "Invalid location in position " + std::to_string(query.locations.size() + 1) +
                      ": it needs a latitude and a longitude.";
            return false;
        }
        // Checked here because this path does not pass through ParseLocations, which does it for
        // the other requests.
        if (!OnGlobe(p, query.locations.size(), problem))
            return false;
        query.locations.push_back(p);
    }
    if (query.locations.empty())
    {
        problem = "No locations provided.";
        return false;
    }
    return true;
}
