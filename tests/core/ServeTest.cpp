// The elevation API without HTTP: reading requests, and the answers'
// shapes and heights against the points' own lookup.
#include <gtest/gtest.h>

#include <wx/filename.h>

#include "TestSupport.h"
#include "points/PointHeights.h"
#include "points/PointsJob.h"
#include "serve/ElevationApi.h"

// Drives the request parser and the elevation API inside the test process. The first two tests
// hand QueryParser location lists, form fields and JSON bodies, then compare the values read or
// the start of the refusal message. The last two write a tile into a temporary folder, build an
// ElevationApi over it and pass requests to Handle, together with the lookups made by that same
// api. One lookups object serves every Handle call of its test, so later answers also show that
// earlier requests left it usable.
TEST(ServeQueryTest, LocationListsAndPolylines)
{
    struct Case
    {
        // The encoded polyline contains a '|' of its own, the character that also separates
        // coordinate pairs, so the parser can't simply split on it. The shortened polyline ends
        // after the second point's latitude step, leaving a latitude without its longitude.
        const char* text;
        std::vector<WayPoint> places;   // empty: refused
        // Only the start of the message is compared, so an entry may stop early, as "Invalid
        // location 1: longitude" does.
        const char* problem;
    } cases[] = {
        {"45.5,6.5|-33.9,18.4", {{45.5, 6.5}, {-33.9, 18.4}}, ""},
        {" 45.5 , 6.5 |+1,-2", {{45.5, 6.5}, {1, -2}}, ""},
        {"45.5,200", {{45.5, 200}}, ""},   // wrapped by the lookup, as points wraps it
        // Google's own example.
        {"_p~iF~ps|U_ulLnnqC_mqNvxq`@", {{38.5, -120.2}, {40.7, -120.95}, {43.252, -126.453}}, ""},
        {"45.5", {}, "Unable to parse location '45.5' in position 1."},
        {"45.5,6.5|x,1", {}, "Unable to parse location 'x,1' in position 2."},
        {"91,6.5", {}, "Invalid location 1: latitude must be between -90 and 90."},
        {"45,541", {}, "Invalid location 1: longitude"},
        {"", {}, "No locations provided."},
        {"_p~iF~ps|U_ulL", {}, "Invalid locations: neither lat,lon pairs nor an encoded polyline."},
        {"\x7f\x7f", {}, "Invalid locations"},
        {"~~~~~~~~~~~~~~~", {}, "Invalid locations"},   // a number that never ends
    };
    for (const Case& c : cases)
    {
        std::vector<WayPoint> places;
        std::string problem;
        const bool read = QueryParser::ParseLocations(c.text, places, problem);
        EXPECT_EQ(read, !c.places.empty()) << c.text << ": " << problem;
        if (!read)
        {
            // Searching backwards from position 0 can match only at the very start, which makes
            // this a prefix test. An accepted case that is wrongly refused has an empty text here
            // and would pass, so the check on the return value above is the one that catches it.
            EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << c.text << ": " << problem;
            continue;
        }
        // The sizes must agree before the loop, which indexes both lists with one counter.
        ASSERT_EQ(places.size(), c.places.size()) << c.text;
        for (std::size_t k = 0; k < places.size(); ++k)
        {
            // A polyline stores steps in units of 0.00001 degrees that are added up and scaled, so
            // the result may differ in the last bits. This comparison allows four units in the
            // last place.
            EXPECT_DOUBLE_EQ(places[k].latitude, c.places[k].latitude) << c.text;
            EXPECT_DOUBLE_EQ(places[k].longitude, c.places[k].longitude) << c.text;
        }
    }
}

TEST(ServeQueryTest, FieldsFormsAndJsonBodiesSayWhatIsWrong)
{
    std::map<std::string, std::string> fields;
    std::string problem;
    // Covers escaped and plain separators in one value, an empty piece between two '&', and a name
    // with no '=' after it, which still has to appear as a field.
    ASSERT_TRUE(QueryParser::ParseForm("locations=45.5%2C6.5%7C1,2&interpolation=cubic&&x", fields, problem));
    EXPECT_EQ(fields["locations"], "45.5,6.5|1,2");
    EXPECT_EQ(fields["interpolation"], "cubic");
    EXPECT_EQ(fields.count("x"), 1u);
    // An escape needs two hex digits, and here the text ends after the first.
    EXPECT_FALSE(QueryParser::ParseForm("locations=%2", fields, problem));

    ElevationQuery q;
    struct Case
    {
        // Byte positions in the messages count from 0: in the body with 1e999, the two opening
        // brackets sit at 13 and 14, 45.5 fills 15 to 18, the comma is 19 and the number starts at
        // 20.
        const char* json;
        const char* problem;   // empty: read
    } cases[] = {
        {R"({"locations":"45.5,6.5","interpolation":"nearest","nodata_value":-9999,"samples":"3"})", ""},
        {R"({"locations":[[45.5,6.5],{"lat":1,"lng":2},{"lat":"3","lon":4}]})", ""},
        {R"({"locations":"45.5,6.5")", "Invalid JSON at byte"},
        {R"([1,2])", "Invalid JSON: the body must be an object."},
        {R"({"locations":"45.5,6.5","samples":2.5})", "Invalid samples '2.5'"},
        {R"({"locations":"45.5,6.5","samples":[3]})", "Invalid JSON: 'samples' must be a string or a number."},
        {R"({"locations":[[45.5,1e999]]})", "Invalid JSON at byte 20: Number too big to be stored in double."},
        {R"({"locations":[[45.5]]})", "Invalid location in position 1."},
        {R"({"locations":"45.5,6.5","nodata_value":"none"})", "Invalid nodata_value 'none'"},
        {R"({"interpolation":"cubic"})", "No locations provided."},
        {R"({"locations":"1,1|1,1|1,1|1,1"})", "Too many locations provided (4), the limit is 3."},
        {R"({"locations":"1,1","samples":4})", "Invalid samples '4': a whole number from 2 to 3."},
    };
    for (const Case& c : cases)
    {
        // The 3 is the limit for both locations and samples, so four places or samples of 4 are
        // one too many, while the first two cases sit exactly on it.
        const bool read = QueryParser::FromJson(c.json, 3, q, problem);
        EXPECT_EQ(read, *c.problem == '\0') << c.json << ": " << problem;
        if (!read)
        {
            EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << c.json << ": " << problem;
        }
    }
    // The loop left q holding whatever the last cases wrote, so the first case is read again
    // before its values are checked. These checks pick cases by index, so new entries belong after
    // the first two.
    ASSERT_TRUE(QueryParser::FromJson(cases[0].json, 3, q, problem));
    EXPECT_EQ(q.interpolation, Interpolation::Nearest);
    EXPECT_EQ(q.noData, ElevationQuery::NoData::Number);
    EXPECT_EQ(q.noDataValue, -9999);
    EXPECT_EQ(q.samples, 3u);
    ASSERT_TRUE(QueryParser::FromJson(cases[1].json, 3, q, problem));
    ASSERT_EQ(q.locations.size(), 3u);
    // The third place gives its latitude as the string "3" and spells the other key "lon"; both
    // have to be read like plain numbers under "lng".
    EXPECT_EQ(q.locations[2].latitude, 3);
    EXPECT_EQ(q.locations[2].longitude, 4);
    // Numbers to the last bit, as the location list's text reads them.
    ASSERT_TRUE(QueryParser::FromOpenElevationJson(R"({"locations":[{"latitude":45.123456789012345,"longitude":0.1}]})",
                                                   q, problem));
    // Exact equality on purpose: the number parsed from JSON must be the same double the C++
    // compiler makes of the same digits.
    EXPECT_EQ(q.locations[0].latitude, 45.123456789012345);
    EXPECT_EQ(q.locations[0].longitude, 0.1);
    // The Open-Elevation reader wants the long key names, so the "lat" and "lng" pair that
    // FromJson accepts is refused here.
    EXPECT_FALSE(QueryParser::FromOpenElevationJson(R"({"locations":[{"lat":1,"lng":2}]})", q, problem));
    EXPECT_EQ(problem, "Invalid location in position 1: it needs a latitude and a longitude.");
}

TEST(ServeApiTest, AnswersHoldThePointsHeightsInEachShape)
{
    TempDir dir;
    ASSERT_TRUE(wxFileName::Mkdir(dir.File("tiles")));
    // The hole at row 600, column 600 is the middle of the 1201 by 1201 grid, which is exactly
    // 45.5, 6.5. The other heights rise evenly from 100 to 4900, so a wrong row or column changes
    // the answer.
    ASSERT_TRUE(WriteTile(dir.File("tiles/N45E006.hgt"), 1201,
                          [](int i, int j) { return i == 600 && j == 600 ? -32768 : 100 + i * 3 + j; }));
    const ElevationApi api({{"srtm", dir.File("tiles")}}, ElevationApi::Options());
    auto lookups = api.NewLookups();
    // The interpolation must match the one in the query below, or the two heights aren't
    // comparable.
    PointHeights heights(dir.File("tiles"), Interpolation::Cubic);
    PointsReport report;
    const auto h = heights.Lookup(45.1234, 6.5678, report);
    ASSERT_TRUE(h);

    ApiRequest r;
    r.method = "GET";
    r.path = "/v1/srtm";
    r.query = "locations=45.1234,6.5678|45.5,6.5|44.5,6.5&interpolation=cubic";
    ApiAnswer a = api.Handle(r, *lookups);
    EXPECT_EQ(a.status, 200);
    // The whole body is compared, which fixes key order and spacing too. The second place falls on
    // the hole and the third in a tile the folder doesn't have; both must give null and still keep
    // their place in the results.
    EXPECT_EQ(a.body, "{\"results\":[{\"dataset\":\"srtm\",\"elevation\":" + std::to_string(static_cast<int>(*h)) +
                          ",\"location\":{\"lat\":45.1234,\"lng\":6.5678}},"
                          "{\"dataset\":\"srtm\",\"elevation\":null,\"location\":{\"lat\":45.5,\"lng\":6.5}},"
                          "{\"dataset\":\"srtm\",\"elevation\":null,\"location\":{\"lat\":44.5,\"lng\":6.5}}],"
                          "\"status\":\"OK\"}");

    r.path = "/api/v1/lookup";
    r.query = "locations=45.5,6.5";
    a = api.Handle(r, *lookups);
    // The same hole that gave null under /v1 gives 0 in this shape, which also has no dataset and
    // no status.
    EXPECT_EQ(a.body, "{\"results\":[{\"latitude\":45.5,\"longitude\":6.5,\"elevation\":0}]}");

    for (const auto& [method, path, status] : {std::tuple<const char*, const char*, int>{"DELETE", "/v1/srtm", 405},
                                               {"GET", "/v2/srtm", 404},
                                               {"PUT", "/health", 405},
                                               {"GET", "/v1/", 404}})
    {
        // The query from the lookup above is still set and valid, so only the method or the path
        // can cause the refusal.
        r.method = method;
        r.path = path;
        a = api.Handle(r, *lookups);
        EXPECT_EQ(a.status, status) << method << " " << path;
        EXPECT_NE(a.body.find("\"status\":\"INVALID_REQUEST\""), std::string::npos) << a.body;
    }
    EXPECT_EQ(ElevationApi::BodyCap("/api/v1/lookup"), std::size_t(10) << 20);
    EXPECT_EQ(ElevationApi::BodyCap("/v1/srtm"), std::size_t(1) << 20);
    EXPECT_EQ(ElevationApi::ErrorBody("a \"quoted\"\nline"),
              "{\"error\":\"a \\\"quoted\\\"\\u000aline\",\"status\":\"INVALID_REQUEST\"}");
    // Whatever bytes a client sent, the error is valid UTF-8: a stray byte,
    // a character cut short at the end, an overlong form and a surrogate
    // each become U+FFFD; a whole character stays as it is.
    const std::pair<std::string, std::string> texts[] = {
        {"/\xff", "/\\ufffd"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
        {"caf\xc3", "caf\\ufffd"},
        {"\xc0\xaf", "\\ufffd\\ufffd"},
        {"\xed\xa0\x80", "\\ufffd\\ufffd\\ufffd"},
        {"\xf0\x9f\x8c\x8b", "\xf0\x9f\x8c\x8b"},
    };
    for (const auto& [text, escaped] : texts)
        EXPECT_EQ(ElevationApi::ErrorBody(text), "{\"error\":\"" + escaped + "\",\"status\":\"INVALID_REQUEST\"}")
            << text;
}

TEST(ServeApiTest, HostileRequestsAreRefusedWithoutHarm)
{
    // A body nested far deeper than any answer's shape once overflowed the
    // stack of the parser's recursion and ended the server; a dataset named
    // thousands of times held a worker for seconds.
    TempDir dir;
    ASSERT_TRUE(wxFileName::Mkdir(dir.File("tiles")));
    ASSERT_TRUE(WriteTile(dir.File("tiles/N45E006.hgt"), 1201, [](int, int) { return 100; }));
    // Both names lead to the same folder, so a request for the two together is valid and each
    // finds the height 100.
    const ElevationApi api({{"srtm", dir.File("tiles")}, {"more", dir.File("tiles")}}, ElevationApi::Options());
    auto lookups = api.NewLookups();
    // One name plus 5,000 repeats gives the 5,001 of the table.
    std::string repeated = "/v1/srtm";
    for (int k = 0; k < 5000; ++k)
        repeated += ",srtm";
    // With one bracket per byte, the 33rd level opens at byte 32, the position the message must
    // give. The object version below uses five bytes a level, so its position differs and the
    // table leaves it out.
    const std::string deep(200000, '[');
    const std::string deepObject = [] {
        std::string body;
        for (int k = 0; k < 100000; ++k)
            body += "{\"a\":";
        return body;
    }();
    struct Case
    {
        const char* what;
        const char* method;
        std::string path, contentType, body;
        int status;
        const char* error;   // the start of the error's text; empty: answered
    } cases[] = {
        {"200,000 [ to Open-Elevation", "POST", "/api/v1/lookup", "application/json", deep, 400,
         "Invalid JSON at byte 32: nested more than 32 levels deep."},
        {"200,000 [ to Open Topo Data", "POST", "/v1/srtm", "application/json", deep, 400,
         "Invalid JSON at byte 32: nested more than 32 levels deep."},
        {"100,000 objects deep", "POST", "/v1/srtm", "application/json", deepObject, 400, "Invalid JSON at byte "},
        {"brackets inside a string are text", "POST", "/v1/srtm", "application/json",
         "{\"locations\":\"45.5,6.5\",\"x\":\"" + std::string(100, '[') + "\"}", 200, ""},
        {"the deepest shape answered", "POST", "/api/v1/lookup", "application/json",
         R"({"locations":[{"latitude":45.5,"longitude":6.5}]})", 200, ""},
        {"a dataset named twice", "GET", "/v1/srtm,srtm", "", "", 400, "Duplicate dataset names provided."},
        {"a dataset named 5,001 times", "GET", repeated, "", "", 400, "Duplicate dataset names provided."},
        {"two datasets, each once", "GET", "/v1/srtm,more", "", "", 200, ""},
    };
    for (const Case& c : cases)
    {
        ApiRequest r;
        r.method = c.method;
        r.path = c.path;
        // POST cases get no query, so their places can come only from the body.
        r.query = c.method == std::string("GET") ? "locations=45.5,6.5" : "";
        r.contentType = c.contentType;
        r.body = c.body;
        const ApiAnswer a = api.Handle(r, *lookups);
        EXPECT_EQ(a.status, c.status) << c.what << ": " << a.body.substr(0, 200);
        // An answered case is recognised by 100, the height everywhere in the tile. The expected
        // error text is matched against the escaped body, so it must not contain characters that
        // JSON escapes.
        const std::string expected = *c.error ? std::string("{\"error\":\"") + c.error : std::string("100");
        EXPECT_NE(a.body.find(expected), std::string::npos) << c.what << ": " << a.body.substr(0, 200);
    }
}
