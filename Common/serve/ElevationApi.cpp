// The elevation API: routes, lookups and JSON answers, whatever carries them.
#include "serve/ElevationApi.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <map>


#include "files/FormatNumber.h"
#include "points/PointHeights.h"
#include "points/PointsJob.h"

namespace
{
// The length of the UTF-8 character at the start of `text`, or 0 when its
// bytes are not one (a stray byte, a character cut short, an overlong form).
std::size_t Utf8Length(std::string_view text)
{
    const unsigned char c = static_cast<unsigned char>(text[0]);
    const std::size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || n > text.size() || (n == 2 && c < 0xC2) || (n == 4 && c > 0xF4))
        return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80)
            return 0;
    const unsigned char d = static_cast<unsigned char>(n > 1 ? text[1] : 0);
    if ((n == 3 && c == 0xE0 && d < 0xA0) || (n == 3 && c == 0xED && d >= 0xA0) || (n == 4 && c == 0xF0 && d < 0x90) ||
        (n == 4 && c == 0xF4 && d >= 0x90))
        return 0;   // overlong, a surrogate, or past U+10FFFF
    return n;
}

// A JSON string: quotes and backslashes escaped, control bytes as \u00XX,
// and any byte that is not part of a UTF-8 character (a client's %FF, a
// character cut by a limit on length) as U+FFFD, so the answer is always
// valid UTF-8.
void Escaped(std::string& out, std::string_view text)
{
    out += '"';
    while (!text.empty())
    {
        // A run of plain printable ASCII, the whole of most texts, at once.
        std::size_t plain = 0;
        while (plain < text.size() && text[plain] >= 0x20 && text[plain] < 0x7f && text[plain] != '"' &&
               text[plain] != '\\')
            ++plain;
        if (plain > 0)
        {
            out.append(text.data(), plain);
            text.remove_prefix(plain);
            continue;
        }
        const char c = text[0];
        const std::size_t n = Utf8Length(text);
        if (n == 0)
        {
            out += "\\ufffd";
            text.remove_prefix(1);
            continue;
        }
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += c;
        }
        else if (static_cast<unsigned char>(c) < 0x20)
        {
            char u[8];
            std::snprintf(u, sizeof u, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
            out += u;
        }
        else
            out.append(text.data(), n);
        text.remove_prefix(n);
    }
    out += '"';
}

void Number(std::string& out, double value)
{
    char buffer[kFormatNumberBufferSize];
    out.append(buffer, FormatShortestTo(buffer, value));
}

void Height(std::string& out, double metres)
{
    char buffer[kHeightRoom];
    out.append(buffer, FormatHeightTo(buffer, metres));
}

ApiAnswer Error(int status, const std::string& error)
{
    return {status, ElevationApi::ErrorBody(error)};
}

// A request that the server, stopping, no longer finishes: the client may
// ask again (another instance, or this one started again).
ApiAnswer Stopping()
{
    return {503, "{\"error\":\"The server is stopping: ask again.\",\"status\":\"SERVER_ERROR\"}"};
}

bool StartsWith(std::string_view text, std::string_view start)
{
    return text.substr(0, start.size()) == start;
}
}

/// One thread's samplers, per dataset and interpolation, kept from request
/// to request: cheap to keep, since the tiles are the dataset's store's and
/// a sampler lets go of the ones it read at the end of each request (the
/// store keeps what its budget allows).
class ElevationApi::Lookups
{
public:
    explicit Lookups(const ElevationApi& api) : m_api(api), m_heights(api.m_datasets.size()) {}

    /// The heights of `queries` in dataset `d`; a point in a tile the folder
    /// lacks is asked again once the folder has changed (a tile fetched
    /// into it since), over the folder listed again. False when `stop` was
    /// set on the way.
    bool Heights(std::size_t d, Interpolation interpolation, std::vector<PointHeights::Query>& queries,
                 const std::atomic<bool>* stop)
    {
        TileStore& store = *m_api.m_stores[d];
        PointHeights& heights = Get(d, interpolation);
        PointsReport report;
        const bool done = heights.LookupAll(queries, report, stop);
        if (done && report.inMissingTiles > 0 && store.RefreshIfChanged())
        {
            std::vector<PointHeights::Query> again;
            std::vector<std::size_t> which;
            for (std::size_t k = 0; k < queries.size(); ++k)
                if (!queries[k].height)
                {
                    again.push_back(queries[k]);
                    which.push_back(k);
                }
            PointsReport second;
            heights.LookupAll(again, second, stop);
            for (std::size_t k = 0; k < again.size(); ++k)
                queries[which[k]].height = again[k].height;
        }
        heights.Tiles().LetGoTiles();
        return done && !(stop && stop->load(std::memory_order_relaxed));
    }

private:
    PointHeights& Get(std::size_t d, Interpolation interpolation)
    {
        const std::size_t mode = interpolation == Interpolation::Nearest    ? 0
                                 : interpolation == Interpolation::Bilinear ? 1
                                                                            : 2;
        std::unique_ptr<PointHeights>& h = m_heights[d][mode];
        if (!h)
            h = std::make_unique<PointHeights>(m_api.m_stores[d], interpolation);
        return *h;
    }

    const ElevationApi& m_api;
    std::vector<std::array<std::unique_ptr<PointHeights>, 3>> m_heights;
};

ElevationApi::ElevationApi(std::vector<Dataset> datasets, Options options)
    : m_datasets(std::move(datasets)), m_options(options)
{
    for (const Dataset& d : m_datasets)
    {
        m_stores.push_back(std::make_shared<TileStore>(d.folder));
        m_stores.back()->SetMemoryBudget(m_options.tileMemory);
    }
}

ElevationApi::~ElevationApi() = default;

ElevationApi::LookupsPtr ElevationApi::NewLookups() const
{
    return LookupsPtr(new Lookups(*this));
}

void ElevationApi::LookupsDeleter::operator()(Lookups* lookups) const
{
    delete lookups;
}

std::size_t ElevationApi::BodyCap(std::string_view path)
{
    return StartsWith(path, "/api/v1/lookup") ? kOpenElevationBodyCap : kTopoBodyCap;
}

std::string ElevationApi::ErrorBody(const std::string& error)
{
    std::string body = "{\"error\":";
    Escaped(body, error);
    body += ",\"status\":\"INVALID_REQUEST\"}";
    return body;
}

int ElevationApi::Find(std::string_view name) const
{
    for (std::size_t k = 0; k < m_datasets.size(); ++k)
        if (m_datasets[k].name == name)
            return static_cast<int>(k);
    return -1;
}

ApiAnswer ElevationApi::Handle(const ApiRequest& request, Lookups& lookups) const
{
    try
    {
        if (request.stop && request.stop->load(std::memory_order_relaxed))
            return Stopping();
        const std::string& path = request.path;
        const bool get = request.method == "GET" || request.method == "HEAD";
        const bool post = request.method == "POST";
        if (path == "/health")
            return get ? ApiAnswer{200, "{\"status\":\"OK\"}"} : Error(405, "Use GET for /health.");
        if (path == "/datasets")
        {
            if (!get)
                return Error(405, "Use GET for /datasets.");
            std::string body = "{\"results\":[";
            for (std::size_t k = 0; k < m_datasets.size(); ++k)
            {
                body += k ? ",{\"name\":" : "{\"name\":";
                Escaped(body, m_datasets[k].name);
                body += "}";
            }
            body += "],\"status\":\"OK\"}";
            return {200, body};
        }
        if (path == "/api/v1/lookup")
        {
            if (!get && !post)
                return Error(405, "Use GET or POST for /api/v1/lookup.");
            return OpenElevation(request, lookups);
        }
        if (StartsWith(path, "/v1/") && path.size() > 4)
        {
            if (!get && !post)
                return Error(405, "Use GET or POST for " + path.substr(0, 128) + ".");
            return TopoData(request, std::string_view(path).substr(4), lookups);
        }
        return Error(404, "No such endpoint: " + path.substr(0, 128) + ". Try /v1/<dataset>, /api/v1/lookup, "
                          "/datasets or /health.");
    }
    catch (const std::bad_alloc&)
    {
        return Error(503, "Out of memory: try fewer locations.");
    }
    catch (const std::exception& e)
    {
        return Error(500, std::string("Server error: ") + e.what());
    }
}

ApiAnswer ElevationApi::TopoData(const ApiRequest& request, std::string_view names, Lookups& lookups) const
{
    // The datasets, first to last fallback: names only, each one given.
    std::vector<std::size_t> order;
    while (!names.empty())
    {
        const std::size_t comma = std::min(names.find(','), names.size());
        const std::string name(names.substr(0, comma));
        names.remove_prefix(std::min(comma + 1, names.size()));
        const int d = Find(name);
        if (d < 0)
            return Error(400, "Dataset '" + name.substr(0, 128) + "' not in config.");
        // Each dataset once: the fallbacks are then no longer than the
        // datasets served, and a request's work is bounded by them.
        if (std::find(order.begin(), order.end(), static_cast<std::size_t>(d)) != order.end())
            return Error(400, "Duplicate dataset names provided.");
        order.push_back(static_cast<std::size_t>(d));
    }
    if (order.empty())
        return Error(400, "No dataset named.");

    ElevationQuery query;
    std::string problem;
    std::map<std::string, std::string> fields;
    bool read = false;
    if (request.method == "POST")
    {
        const bool json = StartsWith(request.contentType, "application/json") ||
                          (request.contentType.empty() && !request.body.empty() && request.body.front() == '{');
        read = json ? QueryParser::FromJson(request.body, m_options.maxLocations, query, problem)
                    : QueryParser::ParseForm(request.body, fields, problem) &&
                          QueryParser::FromFields(fields, m_options.maxLocations, query, problem);
    }
    else
        read = QueryParser::ParseForm(request.query, fields, problem) &&
               QueryParser::FromFields(fields, m_options.maxLocations, query, problem);
    if (!read)
        return Error(400, problem);

    std::vector<WayPoint> places = query.locations;
    if (query.samples > 0)
    {
        const Profile path = Profile::Spread(query.locations, query.samples);
        places.clear();
        for (const ProfilePoint& p : path.points)
            places.push_back({p.latitude, p.longitude});
    }
    std::vector<std::optional<double>> heights(places.size());
    std::vector<std::size_t> answeredBy(places.size(), order.back());
    std::vector<PointHeights::Query> queries;
    std::vector<std::size_t> which;
    for (std::size_t k = 0; k < places.size(); ++k)
        which.push_back(k);
    for (const std::size_t d : order)
    {
        if (which.empty())
            break;
        queries.clear();
        for (const std::size_t k : which)
            queries.push_back({places[k].latitude, places[k].longitude, std::nullopt});
        if (!lookups.Heights(d, query.interpolation, queries, request.stop))
            return Stopping();
        std::vector<std::size_t> left;
        for (std::size_t q = 0; q < which.size(); ++q)
        {
            if (queries[q].height)
            {
                heights[which[q]] = queries[q].height;
                answeredBy[which[q]] = d;
            }
            else
                left.push_back(which[q]);
        }
        which.swap(left);
    }

    return TopoAnswer(query, places, heights, answeredBy);
}

ApiAnswer ElevationApi::TopoAnswer(const ElevationQuery& query, const std::vector<WayPoint>& places,
                                   const std::vector<std::optional<double>>& heights,
                                   const std::vector<std::size_t>& answeredBy) const
{
    // A point with no height gets what the query asked for.
    const auto elevation = [&](std::string& out, std::size_t k) {
        if (heights[k])
            Height(out, *heights[k]);
        else if (query.noData == ElevationQuery::NoData::NaN)
            out += "NaN";
        else if (query.noData == ElevationQuery::NoData::Number)
            out += std::to_string(query.noDataValue);
        else
            out += "null";
    };
    std::string body;
    body.reserve(places.size() * 128 + 48);
    if (query.geojson)
    {
        // Open Topo Data's GeoJSON: Point features, [longitude, latitude,
        // elevation], the dataset as a property; keys in its order.
        body += "{\"features\":[";
        for (std::size_t k = 0; k < places.size(); ++k)
        {
            body += k ? ",{\"geometry\":{\"coordinates\":[" : "{\"geometry\":{\"coordinates\":[";
            Number(body, places[k].longitude);
            body += ',';
            Number(body, places[k].latitude);
            body += ',';
            elevation(body, k);
            body += "],\"type\":\"Point\"},\"properties\":{\"dataset\":";
            Escaped(body, m_datasets[answeredBy[k]].name);
            body += "},\"type\":\"Feature\"}";
        }
        body += "],\"type\":\"FeatureCollection\"}";
        return {200, body};
    }
    body += "{\"results\":[";
    for (std::size_t k = 0; k < places.size(); ++k)
    {
        body += k ? ",{\"dataset\":" : "{\"dataset\":";
        Escaped(body, m_datasets[answeredBy[k]].name);
        body += ",\"elevation\":";
        elevation(body, k);
        body += ",\"location\":{\"lat\":";
        Number(body, places[k].latitude);
        body += ",\"lng\":";
        Number(body, places[k].longitude);
        body += "}}";
    }
    body += "],\"status\":\"OK\"}";
    return {200, body};
}

ApiAnswer ElevationApi::OpenElevation(const ApiRequest& request, Lookups& lookups) const
{
    if (m_datasets.empty())
        return Error(400, "No dataset to serve.");
    ElevationQuery query;
    std::string problem;
    // The query string's fields, for both methods: the locations of a GET,
    // and interpolation= of either.
    std::map<std::string, std::string> fields;
    if (!QueryParser::ParseForm(request.query, fields, problem))
        return Error(400, problem);
    bool read = false;
    if (request.method == "POST")
        read = QueryParser::FromOpenElevationJson(request.body, query, problem);
    else if (!fields.count("locations"))
        problem = "No locations provided.";
    else
        read = QueryParser::ParseLocations(fields["locations"], query.locations, problem);
    if (!read)
        return Error(400, problem);
    // The nearest sample, as Open-Elevation answers, unless asked otherwise.
    Interpolation interpolation = Interpolation::Nearest;
    if (fields.count("interpolation") &&
        !QueryParser::ReadInterpolation(fields["interpolation"], interpolation, problem))
        return Error(400, problem);
    std::vector<PointHeights::Query> queries;
    queries.reserve(query.locations.size());
    for (const WayPoint& p : query.locations)
        queries.push_back({p.latitude, p.longitude, std::nullopt});
    if (!lookups.Heights(0, interpolation, queries, request.stop))
        return Stopping();
    std::string body;
    body.reserve(queries.size() * 64 + 16);
    body += "{\"results\":[";
    for (std::size_t k = 0; k < queries.size(); ++k)
    {
        body += k ? ",{\"latitude\":" : "{\"latitude\":";
        Number(body, queries[k].latitude);
        body += ",\"longitude\":";
        Number(body, queries[k].longitude);
        body += ",\"elevation\":";
        // As Open-Elevation answers a point it has no height for.
        Height(body, queries[k].height ? *queries[k].height : 0.0);
        body += "}";
    }
    body += "]}";
    return {200, body};
}
