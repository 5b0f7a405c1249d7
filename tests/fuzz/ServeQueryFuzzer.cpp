// Fuzzing what the elevation API reads from clients: location lists,
// polylines, query strings and forms, and JSON bodies of both shapes, then
// the answer made from them.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "serve/ElevationApi.h"

namespace
{
void CheckPlaces(const std::vector<WayPoint>& places)
{
    for (const WayPoint& p : places)
        FuzzSupport::Check(std::isfinite(p.latitude) && std::fabs(p.latitude) <= 90 && std::isfinite(p.longitude) &&
                               std::fabs(p.longitude) <= 540,
                           "places read are on the globe");
}

// Balanced quotes and brackets outside strings: a rough check that an
// answer is one JSON value.
bool LooksLikeJson(const std::string& body)
{
    // One counter serves both kinds of bracket, so it shows that they close, not that each closes
    // its own kind.
    int depth = 0;
    bool inString = false;
    for (std::size_t k = 0; k < body.size(); ++k)
    {
        const char c = body[k];
        if (inString)
        {
            // Skipping the escaped character keeps the \" in "a\"b" from ending the string. The
            // cast below matters where char is signed: bytes of UTF-8 text from 0x80 up would
            // otherwise be negative and pass for control characters.
            if (c == '\\')
                ++k;
            else if (c == '"')
                inString = false;
            else if (static_cast<unsigned char>(c) < 0x20)
                return false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '{' || c == '[')
            ++depth;
        else if (c == '}' || c == ']')
            --depth;
        // Checked at every step, since "}{" would come back to a depth of 0 by the end.
        if (depth < 0)
            return false;
    }
    return depth == 0 && !inString;
}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzSupport::Start();
    if (size < 1)
        return 0;
    const unsigned what = data[0] % 6;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string problem;
    ElevationQuery query;
    bool read = false;
    switch (what)
    {
    case 0:
        read = QueryParser::ParseLocations(input, query.locations, problem);
        break;
    case 1:
        read = QueryParser::DecodePolyline(input, query.locations, problem);
        break;
    case 2:
    {
        std::map<std::string, std::string> fields;
        // Fields are read only from a form that parsed, so a refusal by either step reaches the
        // check after the switch.
        read = QueryParser::ParseForm(input, fields, problem) && QueryParser::FromFields(fields, 100, query, problem);
        break;
    }
    case 3:
        read = QueryParser::FromJson(input, 100, query, problem);
        break;
    case 4:
        read = QueryParser::FromOpenElevationJson(input, query, problem);
        break;
    default:
    {
        // A whole request, answered from a folder with no tiles: the
        // answer is JSON whatever was asked.
        static const ElevationApi api({{"a", "/nonexistent-kestrome-fuzz"}, {"b", "/"}}, ElevationApi::Options());
        static auto lookups = api.NewLookups();
        // The first line break parts path from query: "/x\na=1" asks for path "/x" with query
        // "a=1". The body repeats the query, so both places a request can carry its parameters
        // hold the same bytes.
        const std::size_t cut = input.find('\n');
        ApiRequest request;
        request.method = input.size() % 2 ? "POST" : "GET";
        request.path = cut == std::string::npos ? input : input.substr(0, cut);
        request.query = cut == std::string::npos ? std::string() : input.substr(cut + 1);
        request.body = request.query;
        const ApiAnswer answer = api.Handle(request, *lookups);
        FuzzSupport::Check(answer.status >= 200 && answer.status < 600, "an HTTP status");
        FuzzSupport::Check(LooksLikeJson(answer.body), "a JSON answer");
        // Returns here because this case never sets read or problem, which the check after the
        // switch would take for a refusal without a reason.
        return 0;
    }
    }
    FuzzSupport::Check(read || !problem.empty(), "a refusal says why");
    if (read)
    {
        CheckPlaces(query.locations);
        // Only cases 2 and 3 hand the parser the limit of 100; the others are called without one
        // and so are exempt.
        FuzzSupport::Check(what == 1 || what == 4 || query.locations.size() <= 100 || what == 0,
                           "no more locations than the limit");
    }
    // Made after accepted input too, with problem as the parser left it.
    FuzzSupport::Check(LooksLikeJson(ElevationApi::ErrorBody(problem)), "an error's JSON");
    return 0;
}
