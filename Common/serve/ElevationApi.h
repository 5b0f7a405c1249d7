#ifndef KV_ELEVATION_API_H
#define KV_ELEVATION_API_H

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <time.h>

#include <wx/string.h>

#include "serve/ElevationQuery.h"
#include "tiles/TileStore.h"

/// A request as the HTTP server hands it over.
struct ApiRequest
{
    std::string method;        ///< GET, POST, OPTIONS, ...
    std::string path;          ///< without the query string
    std::string query;         ///< after the "?", still percent-encoded
    std::string contentType;   ///< of a POST's body
    std::string_view body;
    /// Set when the server stops: a request still at work ends with 503.
    const std::atomic<bool>* stop = nullptr;
};

/// The answer: a status and a JSON body.
struct ApiAnswer
{
    int status = 200;
    std::string body;
};

/// The elevation API that `kestrome-cli serve` speaks: Open Topo Data's
/// shape (/v1/<dataset>[,<fallback>...]), Open-Elevation's
/// (/api/v1/lookup), /health and /datasets. A dataset is a name for a
/// folder of tiles; a request names datasets only, never a path. The
/// answers hold the heights `kestrome-cli points` gives at the same places.
/// One instance serves every thread; each thread brings its own Lookups.
class ElevationApi
{
public:
    struct Dataset
    {
        std::string name;
        wxString folder;
    };
    struct Options
    {
        std::size_t maxLocations = 100;
        /// Tile samples kept in memory per dataset, whatever the threads.
        std::size_t tileMemory = std::size_t(128) << 20;
    };
    /// Open Topo Data's bodies up to 1 MB; Open-Elevation's, which have no
    /// limit on locations, up to 10 MB.
    static constexpr std::size_t kTopoBodyCap = std::size_t(1) << 20;
    static constexpr std::size_t kOpenElevationBodyCap = std::size_t(10) << 20;

    ElevationApi(std::vector<Dataset> datasets, Options options);
    ~ElevationApi();

    /// What one thread keeps from request to request.
    class Lookups;
    struct LookupsDeleter
    {
        void operator()(Lookups* lookups) const;
    };
    using LookupsPtr = std::unique_ptr<Lookups, LookupsDeleter>;
    LookupsPtr NewLookups() const;

    /// The most body a request to `path` may carry.
    static std::size_t BodyCap(std::string_view path);
    /// Answers `request`. Never throws for anything a client sends. One
    /// whose `stop` is set, before or while it looks heights up, is
    /// answered 503 ("The server is stopping").
    ApiAnswer Handle(const ApiRequest& request, Lookups& lookups) const;

    /// An error's JSON: {"error": ..., "status": "INVALID_REQUEST"}.
    static std::string ErrorBody(const std::string& error);
    const std::vector<Dataset>& Datasets() const { return m_datasets; }

private:
    ApiAnswer TopoData(const ApiRequest& request, std::string_view names, Lookups& lookups) const;
    ApiAnswer OpenElevation(const ApiRequest& request, Lookups& lookups) const;
    /// Open Topo Data's answer (plain or GeoJSON) for the heights found,
    /// each with the dataset that answered it.
    ApiAnswer TopoAnswer(const ElevationQuery& query, const std::vector<WayPoint>& places,
                         const std::vector<std::optional<double>>& heights,
                         const std::vector<std::size_t>& answeredBy) const;
    /// The index of the dataset called `name`, or -1.
    int Find(std::string_view name) const;

    std::vector<Dataset> m_datasets;
    Options m_options;
    /// Each dataset's tiles, shared by every thread.
    std::vector<std::shared_ptr<TileStore>> m_stores;
};

#endif
