#ifndef KV_HTTP_SERVER_H
#define KV_HTTP_SERVER_H

#include <atomic>
#include <cstdint>
#include <string>

#include <wx/log.h>

#include "serve/ElevationApi.h"

struct MHD_Daemon;

/// The elevation API over HTTP/1.1 with GNU libmicrohttpd: a pool of
/// threads on epoll, keep-alive, limits on headers and bodies, a timeout
/// for idle or slow clients, CORS when asked, one log line a request.
class HttpServer
{
public:
    struct Settings
    {
        std::string address = "127.0.0.1";   ///< numeric IPv4 or IPv6
        std::uint16_t port = 5000;            ///< 0: any free port
        unsigned threads = 1;
        std::string cors;                     ///< the allowed origin; empty: no CORS
        bool quiet = false;                   ///< no log lines
        unsigned timeoutSeconds = 10;         ///< an idle or slow connection is closed after
    };
    /// Bytes of a connection's request line and headers (and its read
    /// buffer): a longer one is refused by the library.
    static constexpr std::size_t kHeaderMemory = std::size_t(64) << 10;
    static constexpr unsigned kMostConnections = 4096;

    explicit HttpServer(const ElevationApi& api) : m_api(api) {}
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    /// Listens and serves; false, with `problem`, when it cannot.
    bool Start(const Settings& settings, std::string& problem);
    /// The port listened on (the one chosen for port 0).
    std::uint16_t Port() const { return m_port; }
    /// Stops taking connections, lets the requests in flight finish (for
    /// at most `graceMs`), then closes everything.
    void Stop(int graceMs);

    // What the library's callbacks reach.
    struct Request;
    const ElevationApi& Api() const { return m_api; }
    const Settings& Current() const { return m_settings; }
    std::atomic<int> inFlight{0};
    /// The log target of the thread that started the server, for the pool's threads.
    wxLog* Log() const { return m_log; }
    std::atomic<bool> closing{false};

private:
    const ElevationApi& m_api;
    Settings m_settings;
    MHD_Daemon* m_daemon = nullptr;
    std::uint16_t m_port = 0;
    wxLog* m_log = nullptr;
};

#endif
