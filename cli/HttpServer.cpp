// The elevation API over HTTP, with GNU libmicrohttpd.
#include "HttpServer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "MhdLibrary.h"

struct HttpServer::Request
{
    std::string body;
    std::size_t cap = 0;
    bool tooLarge = false;
    int status = 0;
    std::size_t bytes = 0;
    std::string query;    ///< the query string, put back together once
    std::string line;     ///< the request line, for the log
    std::string client;
    std::size_t dropped = 0;   ///< body bytes received
};

struct HttpServer::Watched
{
    int fd = -1;
    sockaddr_storage peer = {};   ///< to be sure, when it is cut, that the socket is still this connection's
    socklen_t peerLength = 0;
    /// When the header now awaited began to be awaited (steady clock, ns),
    /// and whether one is awaited: set by the connection's own callbacks,
    /// read by the watch.
    std::atomic<std::int64_t> since{0};
    std::atomic<bool> waiting{true};
    bool cut = false;   ///< under the server's m_watchLock
};

namespace
{
// Loaded by HttpServer::Start before any callback can run.
const MhdLibrary* g_mhd = nullptr;
const MhdLibrary& Mhd()
{
    return *g_mhd;
}

// A decoded query field put back in a query string's form.
void Encode(std::string& out, const char* text)
{
    static const char kHex[] = "0123456789ABCDEF";
    for (const char* c = text; *c; ++c)
    {
        const unsigned char u = static_cast<unsigned char>(*c);
        if (u <= ' ' || u >= 0x7F || u == '%' || u == '&' || u == '=' || u == '+' || u == '#')
        {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
        else
            out += *c;
    }
}

// The request's path as a client sends it: the library hands it over
// decoded, and the log takes it encoded again, so that no byte of it can
// break a log line (a line feed starting a forged line) or reach the
// operator's terminal as a control sequence.
std::string PathForLog(const char* path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(std::strlen(path) + 8);
    for (const char* c = path; *c; ++c)
    {
        const unsigned char u = static_cast<unsigned char>(*c);
        if (u <= ' ' || u >= 0x7F || u == '%' || u == '"' || u == '\\' || u == '?' || u == '#')
        {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
        else
            out += *c;
    }
    return out;
}

MHD_Result AddField(void* cls, MHD_ValueKind, const char* key, const char* value)
{
    std::string& query = *static_cast<std::string*>(cls);
    if (!query.empty())
        query += '&';
    Encode(query, key);
    if (value)
    {
        query += '=';
        Encode(query, value);
    }
    return MHD_YES;
}

std::string ClientOf(MHD_Connection* connection)
{
    const MHD_ConnectionInfo* info = Mhd().get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!info || !info->client_addr)
        return "-";
    char text[INET6_ADDRSTRLEN] = "-";
    const sockaddr* a = info->client_addr;
    if (a->sa_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, text, sizeof text);
    else if (a->sa_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr, text, sizeof text);
    return text;
}

MHD_Result Respond(HttpServer& server, HttpServer::Request& r, MHD_Connection* connection, int status,
                   const std::string& body)
{
    MHD_Response* response =
        Mhd().create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
    if (!response)
        return MHD_NO;
    Mhd().add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "application/json");
    const std::string& cors = server.Current().cors;
    if (!cors.empty())
    {
        Mhd().add_response_header(response, MHD_HTTP_HEADER_ACCESS_CONTROL_ALLOW_ORIGIN, cors.c_str());
        if (cors != "*")
            Mhd().add_response_header(response, MHD_HTTP_HEADER_VARY, "Origin");
    }
    if (server.closing.load())
        Mhd().add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    r.status = status;
    r.bytes = body.size();
    const MHD_Result queued = Mhd().queue_response(connection, static_cast<unsigned>(status), response);
    Mhd().destroy_response(response);
    return queued;
}

// More body than this is not read to be dropped: the answer goes at once.
constexpr std::size_t kMostDropped = std::size_t(64) << 20;

MHD_Result TooLarge(HttpServer& server, HttpServer::Request& r, MHD_Connection* connection)
{
    return Respond(server, r, connection, MHD_HTTP_CONTENT_TOO_LARGE,
                   ElevationApi::ErrorBody("The body is larger than " + std::to_string(r.cap >> 20) + " MB."));
}

MHD_Result Preflight(HttpServer& server, HttpServer::Request& r, MHD_Connection* connection)
{
    MHD_Response* response = Mhd().create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
    if (!response)
        return MHD_NO;
    Mhd().add_response_header(response, MHD_HTTP_HEADER_ACCESS_CONTROL_ALLOW_ORIGIN, server.Current().cors.c_str());
    Mhd().add_response_header(response, "Access-Control-Allow-Methods", "GET, POST, OPTIONS");
    Mhd().add_response_header(response, "Access-Control-Allow-Headers", "Content-Type");
    Mhd().add_response_header(response, "Access-Control-Max-Age", "86400");
    if (server.Current().cors != "*")
        Mhd().add_response_header(response, MHD_HTTP_HEADER_VARY, "Origin");
    r.status = MHD_HTTP_NO_CONTENT;
    const MHD_Result queued = Mhd().queue_response(connection, MHD_HTTP_NO_CONTENT, response);
    Mhd().destroy_response(response);
    return queued;
}

HttpServer::Watched* WatchedOf(MHD_Connection* connection)
{
    const MHD_ConnectionInfo* info = Mhd().get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? static_cast<HttpServer::Watched*>(info->socket_context) : nullptr;
}

// The header is whole, or the next one is awaited from now.
void Awaiting(HttpServer& server, MHD_Connection* connection, bool header)
{
    if (HttpServer::Watched* w = WatchedOf(connection))
        server.Await(*w, header);
}

MHD_Result Answer(HttpServer& server, MHD_Connection* connection, const char* url, const char* method,
                  const char* version, const char* upload, size_t* uploadSize, void** state)
{
    auto* r = static_cast<HttpServer::Request*>(*state);
    if (!r)
    {
        // The headers are in: what the request is, and whether its body may come.
        Awaiting(server, connection, false);
        r = new HttpServer::Request;
        *state = r;
        server.inFlight.fetch_add(1);
        r->cap = ElevationApi::BodyCap(url);
        Mhd().get_connection_values(connection, MHD_GET_ARGUMENT_KIND, &AddField, &r->query);
        // The access log's line, unless the log is off (--quiet).
        if (!server.Current().quiet)
        {
            r->line = PathForLog(method) + " " + PathForLog(url) + (r->query.empty() ? "" : "?" + r->query) + " " +
                      PathForLog(version);
            r->client = ClientOf(connection);
        }
        // A body too large is read and dropped, so that the client, which
        // sends it before it reads, gets the answer; one larger still than
        // is worth reading is answered at once, and the connection closes.
        const char* length = Mhd().lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
        if (length && std::strtoull(length, nullptr, 10) > r->cap)
        {
            r->tooLarge = true;
            if (std::strtoull(length, nullptr, 10) > kMostDropped)
                return TooLarge(server, *r, connection);
        }
        return MHD_YES;
    }
    if (*uploadSize > 0)
    {
        r->dropped += *uploadSize;
        if (!r->tooLarge && r->body.size() + *uploadSize <= r->cap)
            r->body.append(upload, *uploadSize);
        else if (!r->tooLarge)
        {
            r->tooLarge = true;
            std::string().swap(r->body);
        }
        *uploadSize = 0;
        if (r->tooLarge && r->dropped > kMostDropped && r->status == 0)
            return TooLarge(server, *r, connection);
        return MHD_YES;
    }
    if (r->tooLarge)
        return r->status ? MHD_YES : TooLarge(server, *r, connection);
    if (std::strcmp(method, "OPTIONS") == 0)
    {
        if (!server.Current().cors.empty())
            return Preflight(server, *r, connection);
        return Respond(server, *r, connection, MHD_HTTP_METHOD_NOT_ALLOWED,
                       ElevationApi::ErrorBody("OPTIONS is answered only when the server is run with --cors."));
    }
    // Each thread of the pool keeps its own lookups from request to request.
    thread_local ElevationApi::LookupsPtr lookups;
    thread_local const ElevationApi* lookupsOf = nullptr;
    if (!lookups || lookupsOf != &server.Api())
    {
        lookups = server.Api().NewLookups();
        lookupsOf = &server.Api();
    }
    ApiRequest request;
    request.method = method;
    request.path = url;
    request.query = std::move(r->query);
    if (const char* type = Mhd().lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_TYPE))
        request.contentType = type;
    request.body = r->body;
    request.stop = &server.abandon;
    const ApiAnswer answer = server.Api().Handle(request, *lookups);
    return Respond(server, *r, connection, answer.status, answer.body);
}

MHD_Result Access(void* cls, MHD_Connection* connection, const char* url, const char* method, const char* version,
                  const char* upload, size_t* uploadSize, void** state)
{
    HttpServer& server = *static_cast<HttpServer*>(cls);
    // The pool's threads report as the program's main thread does.
    thread_local wxLog* reportsTo = nullptr;
    if (reportsTo != server.Log())
    {
        wxLog::SetThreadActiveTarget(server.Log());
        reportsTo = server.Log();
    }
    // Nothing thrown in here may unwind through the library's C frames: a
    // request that cannot be answered (no memory left, say) closes its
    // connection, and the server goes on.
    try
    {
        return Answer(server, connection, url, method, version, upload, uploadSize, state);
    }
    catch (...)
    {
        return MHD_NO;
    }
}

void Completed(void* cls, MHD_Connection* connection, void** state, MHD_RequestTerminationCode)
{
    HttpServer& server = *static_cast<HttpServer*>(cls);
    std::unique_ptr<HttpServer::Request> r(static_cast<HttpServer::Request*>(*state));
    *state = nullptr;
    if (!r)
        return;
    Awaiting(server, connection, true);   // kept alive: the next request's header
    if (!server.Current().quiet && !r->line.empty())
    try
    {
        // The common log format, one write for the line, so that lines of
        // the pool's threads never interleave.
        char when[64];
        const std::time_t now = std::time(nullptr);
        std::tm utc;
        gmtime_r(&now, &utc);
        std::strftime(when, sizeof when, "%d/%b/%Y:%H:%M:%S +0000", &utc);
        std::string line = r->client + " - - [" + when + "] \"" + r->line + "\" " +
                           (r->status ? std::to_string(r->status) : std::string("-")) + " " + std::to_string(r->bytes) + "\n";
        const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
        (void)written;
    }
    catch (...)
    {
        // No memory for the line: the request goes unlogged, not the server.
    }
    server.inFlight.fetch_sub(1);
}

void Quiet(void*, const char*, va_list)
{
    // The library's own complaints (a client that went away) are no news.
}

// A connection opens or closes: watched in between. The library calls the
// close before it closes the socket, so that a socket cut by the watch is
// never another connection's that took its number.
void Connection(void* cls, MHD_Connection* connection, void** socketContext, MHD_ConnectionNotificationCode code)
{
    HttpServer& server = *static_cast<HttpServer*>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED)
    {
        auto* w = new (std::nothrow) HttpServer::Watched;
        const MHD_ConnectionInfo* info = Mhd().get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        if (!w || !info)
        {
            delete w;
            return;
        }
        w->fd = info->connect_fd;
        w->peerLength = sizeof w->peer;
        if (::getpeername(w->fd, reinterpret_cast<sockaddr*>(&w->peer), &w->peerLength) != 0)
            w->peerLength = 0;
        *socketContext = w;
        server.Watch(w);
    }
    else if (auto* w = static_cast<HttpServer::Watched*>(*socketContext))
    {
        server.Unwatch(w);
        delete w;
        *socketContext = nullptr;
    }
}

// The same peer still on `w`'s socket.
bool SamePeer(const HttpServer::Watched& w)
{
    sockaddr_storage now = {};
    socklen_t length = sizeof now;
    return w.peerLength > 0 && ::getpeername(w.fd, reinterpret_cast<sockaddr*>(&now), &length) == 0 &&
           length == w.peerLength && std::memcmp(&now, &w.peer, length) == 0;
}

// Connections at once that the process may have: its limit of open files
// raised as far as it may go, with room kept for the tiles and the rest.
unsigned ConnectionRoom(unsigned most)
{
    constexpr rlim_t kOtherFiles = 256;
    rlimit files = {};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0)
        return most;
    const rlim_t wanted = most + kOtherFiles;
    if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur < wanted)
    {
        files.rlim_cur = files.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, files.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &files);
        ::getrlimit(RLIMIT_NOFILE, &files);
    }
    if (files.rlim_cur == RLIM_INFINITY || files.rlim_cur >= wanted)
        return most;
    return static_cast<unsigned>(std::max<rlim_t>(64, files.rlim_cur > kOtherFiles ? files.rlim_cur - kOtherFiles : 0));
}
}

namespace
{
std::int64_t Now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}

void HttpServer::Watch(Watched* w)
{
    w->since.store(Now(), std::memory_order_relaxed);
    std::lock_guard<std::mutex> hold(m_watchLock);
    m_watched.insert(w);
}

void HttpServer::Unwatch(Watched* w)
{
    std::lock_guard<std::mutex> hold(m_watchLock);
    m_watched.erase(w);
}

void HttpServer::Await(Watched& w, bool header)
{
    // The connection's own thread, without the watch's lock: a request
    // costs two stores.
    if (header)
        w.since.store(Now(), std::memory_order_relaxed);
    w.waiting.store(header, std::memory_order_release);
}

void HttpServer::WatchHeaders()
{
    std::unique_lock<std::mutex> hold(m_watchLock);
    std::vector<Watched*> waiting;
    while (m_watching)
    {
        m_watchWake.wait_for(hold, std::chrono::milliseconds(200));
        if (!m_watching)
            break;
        const std::int64_t now = Now();
        // Crowded, a header gets a second; nearly full, those awaited
        // longest go until a quarter of the room is free again.
        const std::size_t open = m_watched.size();
        const bool crowded = open > m_limit / 4 * 3;
        const std::int64_t deadline = (crowded ? 1 : std::int64_t(m_settings.timeoutSeconds)) * 1000000000;
        std::size_t over = open > m_limit / 8 * 7 ? open - m_limit / 4 * 3 : 0;
        waiting.clear();
        const auto cut = [&](Watched* w) {
            if (!w->waiting.load(std::memory_order_acquire))
                return;   // its header came whole meanwhile
            w->cut = true;
            if (SamePeer(*w))
                ::shutdown(w->fd, SHUT_RDWR);   // the library sees the end, and closes it
            m_cut.fetch_add(1);
            if (over > 0)
                --over;
        };
        for (Watched* w : m_watched)
            if (w->waiting.load(std::memory_order_acquire) && !w->cut)
            {
                if (now - w->since.load(std::memory_order_relaxed) > deadline)
                    cut(w);
                else if (over > 0)
                    waiting.push_back(w);
            }
        std::sort(waiting.begin(), waiting.end(), [](const Watched* a, const Watched* b) {
            return a->since.load(std::memory_order_relaxed) < b->since.load(std::memory_order_relaxed);
        });
        for (std::size_t k = 0; k < waiting.size() && over > 0; ++k)
            cut(waiting[k]);
    }
}

HttpServer::~HttpServer()
{
    StopWatching();
    if (m_daemon && g_mhd)
        Mhd().stop_daemon(m_daemon);
}

void HttpServer::StopWatching()
{
    {
        std::lock_guard<std::mutex> hold(m_watchLock);
        m_watching = false;
    }
    m_watchWake.notify_all();
    if (m_watchdog.joinable())
        m_watchdog.join();
}

bool HttpServer::Start(const Settings& settings, std::string& problem)
{
    m_log = wxLog::GetActiveTarget();
    m_settings = settings;
    g_mhd = MhdLibrary::Get(problem);
    if (!g_mhd)
        return false;
    addrinfo hints = {};
    hints.ai_flags = AI_NUMERICHOST | AI_PASSIVE;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(settings.address.c_str(), nullptr, &hints, &found) != 0 || !found)
    {
        problem = "'" + settings.address + "' is not an IP address";
        return false;
    }
    sockaddr_storage address = {};
    std::memcpy(&address, found->ai_addr, found->ai_addrlen);
    const bool six = found->ai_family == AF_INET6;
    ::freeaddrinfo(found);
    if (six)
        reinterpret_cast<sockaddr_in6*>(&address)->sin6_port = htons(settings.port);
    else
        reinterpret_cast<sockaddr_in*>(&address)->sin_port = htons(settings.port);

    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ITC | MHD_USE_TURBO | MHD_USE_ERROR_LOG;
    if (six)
        flags |= MHD_USE_IPv6;
    m_limit = ConnectionRoom(kMostConnections);
    errno = 0;
    // The library's own logger first: the options after it are read with
    // it in place (a pool of one thread is otherwise a printed warning).
    m_daemon = Mhd().start_daemon(flags, settings.port, nullptr, nullptr, &Access, this,
                                MHD_OPTION_EXTERNAL_LOGGER, &Quiet, nullptr,
                                MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&address),
                                MHD_OPTION_THREAD_POOL_SIZE, static_cast<unsigned>(std::max(1u, settings.threads)),
                                MHD_OPTION_CONNECTION_TIMEOUT, settings.timeoutSeconds,
                                MHD_OPTION_CONNECTION_MEMORY_LIMIT, kHeaderMemory,
                                MHD_OPTION_CONNECTION_LIMIT, m_limit,
                                MHD_OPTION_PER_IP_CONNECTION_LIMIT, settings.perClient,
                                MHD_OPTION_NOTIFY_COMPLETED, &Completed, this,
                                MHD_OPTION_NOTIFY_CONNECTION, &Connection, this,
                                MHD_OPTION_END);
    if (!m_daemon)
    {
        const int error = errno;
        problem = "cannot listen on " + settings.address + ":" + std::to_string(settings.port) +
                  (error ? std::string(": ") + std::strerror(error) : std::string());
        return false;
    }
    const MHD_DaemonInfo* info = Mhd().get_daemon_info(m_daemon, MHD_DAEMON_INFO_BIND_PORT);
    m_port = info ? info->port : settings.port;
    m_watching = true;
    m_watchdog = std::thread([this] { WatchHeaders(); });
    return true;
}

void HttpServer::Stop(int graceMs)
{
    if (!m_daemon)
        return;
    closing.store(true);
    const MHD_socket listening = Mhd().quiesce_daemon(m_daemon);
    if (listening != MHD_INVALID_SOCKET)
        ::close(listening);
    // The requests in flight finish within the grace, or are answered
    // 503 at their next point; a request still sending its body then is
    // closed with the rest.
    const auto waitFor = [this](std::chrono::milliseconds most) {
        const auto until = std::chrono::steady_clock::now() + most;
        while (inFlight.load() > 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    waitFor(std::chrono::milliseconds(graceMs));
    abandon.store(true);
    waitFor(std::chrono::milliseconds(2000));
    StopWatching();
    Mhd().stop_daemon(m_daemon);
    m_daemon = nullptr;
}
