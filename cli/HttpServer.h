#ifndef KV_HTTP_SERVER_H
#define KV_HTTP_SERVER_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <wx/log.h>

#include "serve/ElevationApi.h"

struct MHD_Daemon;

/// The elevation API over HTTP/1.1 with GNU libmicrohttpd: a pool of
/// threads on epoll, keep-alive, limits on headers and bodies, a timeout
/// for idle or slow clients, a deadline for a request's whole header and a
/// limit of connections per client address (so that clients that drip
/// their headers cannot hold every connection), CORS when asked, one log
/// line a request.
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
        unsigned timeoutSeconds = 10;         ///< an idle connection is closed after, and a header not whole
        unsigned perClient = 64;              ///< connections from one address at once (0: no limit)
    };
    /// Bytes of a connection's request line and headers (and its read
    /// buffer): a longer one is refused by the library.
    static constexpr std::size_t kHeaderMemory = std::size_t(64) << 10;
    /// Connections at once, all clients together (fewer when the process
    /// may not open that many files).
    static constexpr unsigned kMostConnections = 16384;

    explicit HttpServer(const ElevationApi& api) : m_api(api) {}
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    /// Listens and serves; false, with `problem`, when it cannot.
    bool Start(const Settings& settings, std::string& problem);
    /// The port listened on (the one chosen for port 0).
    std::uint16_t Port() const { return m_port; }
    /// Stops taking connections and lets the requests in flight finish for
    /// at most `graceMs`; those still at work then are answered 503 ("The
    /// server is stopping"). Then closes everything.
    void Stop(int graceMs);

    // What the library's callbacks reach.
    struct Request;
    const ElevationApi& Api() const { return m_api; }
    const Settings& Current() const { return m_settings; }
    std::atomic<int> inFlight{0};
    /// The log target of the thread that started the server, for the pool's threads.
    wxLog* Log() const { return m_log; }
    std::atomic<bool> closing{false};
    std::atomic<bool> abandon{false};   ///< the grace is over: requests still at work end with 503

    /// A connection, watched from its start until its header is whole.
    struct Watched;
    void Watch(Watched* w);
    void Unwatch(Watched* w);
    /// `w`'s header is whole (false), or the next one is awaited from now (true).
    void Await(Watched& w, bool header);
    /// Connections cut for a header not whole in time, since the start.
    unsigned long Cut() const { return m_cut.load(); }

private:
    /// Every few tenths of a second: cuts the connections whose header is
    /// not whole by its deadline, and when the connections near the limit,
    /// those waiting longest for theirs, so that new clients get in.
    void WatchHeaders();
    void StopWatching();

    const ElevationApi& m_api;
    Settings m_settings;
    MHD_Daemon* m_daemon = nullptr;
    std::uint16_t m_port = 0;
    wxLog* m_log = nullptr;
    unsigned m_limit = kMostConnections;
    std::mutex m_watchLock;
    std::condition_variable m_watchWake;
    std::set<Watched*> m_watched;
    bool m_watching = false;
    std::thread m_watchdog;
    std::atomic<unsigned long> m_cut{0};
};

#endif
