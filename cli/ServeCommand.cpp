// kestrome-cli serve: a local elevation API in the shapes existing clients speak.
#include <chrono>
#include <set>
#include <thread>

#include "CliOptions.h"
#include "CliSignals.h"
#include "HttpServer.h"
#include "Stderr.h"
#include "tiles/HGTList.h"

namespace
{
// The operation name handed to HGTList::CheckFolder along with each folder, so that the check
// knows which command asked.
const char* const kOperation = "kestrome-cli serve";

// Numbers are declared as strings too, because Run reads them through WholeNumber, which is given
// each option's own range and wording. The parameter may be repeated, one dataset each, and the
// wxCMD_LINE_NONE entry must stay last, since it ends the table.
const wxCmdLineEntryDesc kOptions[] = {
    {wxCMD_LINE_OPTION, nullptr, "listen", "ADDRESS:PORT", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "max-locations", "locations a request", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "cors", "the allowed origin", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "threads", "threads", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "tile-memory", "megabytes of tiles", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "per-client", "connections from one address", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "grace", "seconds for requests in flight at SIGTERM", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, "q", "quiet", "no log lines", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_PARAM, nullptr, nullptr, "NAME=FOLDER", wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_MULTIPLE},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
};

// Compares plain ASCII ranges instead of calling isalnum, so the locale has no say. Run passes the
// name's UTF-8 bytes one at a time, and a letter such as é is refused because its bytes lie
// outside these ranges.
bool NameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
}

// "127.0.0.1:5000", "[::1]:8080", "0.0.0.0:0".
bool ReadListen(const wxString& text, std::string& address, long& port)
{
    // Splits at the last colon, since an IPv6 address has colons of its own: "[::1]:8080" gives
    // "[::1]" and 8080, and then loses its brackets. The outputs may already be changed when the
    // result is false, so a caller must not use them then.
    const std::string s(text.utf8_str());
    const std::size_t colon = s.rfind(':');
    if (colon == std::string::npos || colon + 1 == s.size())
        return false;
    address = s.substr(0, colon);
    // The size test comes first because front() and back() may not be called on an empty string,
    // which is what ":5000" leaves here.
    if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
        address = address.substr(1, address.size() - 2);
    char* end = nullptr;
    // A number too large for a long comes back from strtol as LONG_MAX and so fails the range test
    // below; "80x" fails because `end` stops at the x. Port 0 passes.
    port = std::strtol(s.c_str() + colon + 1, &end, 10);
    return !address.empty() && *end == '\0' && port >= 0 && port <= 65535;
}

// Reads and checks the whole command line before anything listens, then waits for a signal on this
// thread. A wrong command line ends in Usage, a folder or a listener that fails in Failed, and a
// stop by signal in Ok.
ExitStatus Run(CliOptions& options)
{
    std::vector<ElevationApi::Dataset> datasets;
    std::set<std::string> names;
    for (std::size_t k = 0; k < options.ParamCount(); ++k)
    {
        // Only the first '=' divides, so "alps=/data/a=b" is the dataset "alps" in the folder
        // "/data/a=b".
        const wxString param = options.Param(k);
        const std::string name(param.BeforeFirst('=').utf8_str());
        const wxString folder = param.AfterFirst('=');
        if (!param.Contains("=") || name.empty() || folder.empty())
            return options.UsageError("'" + param + "' is not NAME=FOLDER");
        // A request puts the name in its URL path, with commas between fallbacks, so a '/' or ','
        // within a name would make that path ambiguous.
        for (const char c : name)
            if (!NameCharacter(c))
                return options.UsageError("the dataset name '" + wxString::FromUTF8(name) +
                                          "' may hold only letters, digits, '_', '-' and '.'");
        // The comparison is by exact bytes: "alps" and "Alps" are two datasets.
        if (!names.insert(name).second)
            return options.UsageError("the dataset name '" + wxString::FromUTF8(name) + "' is given twice");
        if (!HGTList::CheckFolder(kOperation, folder))
            return ExitStatus::Failed;
        // Command-line order is kept, and it matters: the help promises Open-Elevation clients the
        // first dataset.
        datasets.push_back({name, folder});
    }
    if (datasets.empty())
        return options.UsageError("at least one NAME=FOLDER is needed");

    HttpServer::Settings settings;
    wxString listen = "127.0.0.1:5000";
    options.Value("listen", listen);
    long port = 0;
    if (!ReadListen(listen, settings.address, port))
        return options.UsageError("--listen takes ADDRESS:PORT, such as 127.0.0.1:5000 or [::1]:5000, not '" + listen + "'");
    // ReadListen has already held the port to 0..65535, so the cast keeps its value.
    settings.port = static_cast<std::uint16_t>(port);
    ElevationApi::Options api;
    // The default comes from ElevationApi::Options and is also written out in the help below;
    // change both together.
    long most = static_cast<long>(api.maxLocations);
    if (!options.WholeNumber("max-locations", 1, 1000000, most, "locations"))
        return ExitStatus::Usage;
    api.maxLocations = static_cast<std::size_t>(most);
    // hardware_concurrency() may return 0 when the count is unknown, and the server needs at least
    // one thread.
    long threads = std::max(1u, std::thread::hardware_concurrency());
    if (!options.WholeNumber("threads", 1, 1024, threads, "threads"))
        return ExitStatus::Usage;
    settings.threads = static_cast<unsigned>(threads);
    // The option counts megabytes and the setting bytes: 134217728 >> 20 is 128, and 128 << 20 is
    // 134217728 again.
    long megabytes = static_cast<long>(api.tileMemory >> 20);
    if (!options.WholeNumber("tile-memory", 1, 1000000, megabytes, "megabytes, a whole number"))
        return ExitStatus::Usage;
    // Widened before the shift, because long may have 32 bits: 4096 << 20 is already 2^32.
    api.tileMemory = static_cast<std::size_t>(megabytes) << 20;
    wxString cors;
    if (options.Value("cors", cors))
    {
        // An allow-origin header carries a single origin, so lists are refused, and a line break
        // would end the header early. Without the option settings.cors keeps its default.
        if (cors.empty() || cors.find_first_of(" \t\r\n,") != wxString::npos)
            return options.UsageError("--cors takes one origin, such as https://example.org, or *");
        settings.cors = std::string(cors.utf8_str());
    }
    settings.quiet = options.Has("quiet");
    // Here 0 is a valid value meaning no limit, so the range starts there and not at 1.
    long perClient = settings.perClient;
    if (!options.WholeNumber("per-client", 0, HttpServer::kMostConnections, perClient, "connections (0: no limit)"))
        return ExitStatus::Usage;
    settings.perClient = static_cast<unsigned>(perClient);
    long grace = 5;
    if (!options.WholeNumber("grace", 0, 3600, grace, "seconds"))
        return ExitStatus::Usage;

    // Declared before the server and therefore destroyed after it, so the datasets outlive
    // whatever the server still does with them while it is torn down.
    const ElevationApi elevation(datasets, api);
    HttpServer server(elevation);
    std::string problem;
    if (!server.Start(settings, problem))
    {
        Stderr::Line("Error: " + problem);
        return ExitStatus::Failed;
    }
    std::string list;
    for (const ElevationApi::Dataset& d : datasets)
        list += (list.empty() ? "" : ", ") + d.name;
    const std::string host = settings.address.find(':') != std::string::npos ? "[" + settings.address + "]"
                                                                              : settings.address;
    // The port is asked of the server and not taken from the settings, because --listen may give
    // port 0, for which the system picks one. The line is written even with --quiet.
    Stderr::Line("serving " + list + " at http://" + host + ":" + std::to_string(server.Port()) + "/ with " +
                 std::to_string(settings.threads) + (settings.threads == 1 ? " thread" : " threads"));
    // Until SIGTERM or SIGINT: then the requests in flight are finished, or
    // answered 503 when they take longer than the grace.
    while (CliSignals::Received() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Seconds to milliseconds: the default 5 becomes 5000, and the largest grace, 3600, becomes
    // 3600000, which fits an int.
    server.Stop(static_cast<int>(grace) * 1000);
    Stderr::Line("stopped");
    return ExitStatus::Ok;
}
}

// A const at namespace scope is private to its source file unless it was first declared extern;
// without this line other files could not link to the command.
extern const CliCommand kServeCommand;
// The defaults quoted in this help are plain text, not taken from the settings, so a changed
// default must be changed here as well.
const CliCommand kServeCommand = {
    "serve",
    "answer heights over HTTP, as Open Topo Data and Open-Elevation do",
    "NAME=FOLDER [NAME=FOLDER...] [--listen=ADDRESS:PORT]\t[--max-locations=N] [--cors=ORIGIN] [--threads=N] [-q]",
    "Serves the heights of the tiles in each FOLDER under its NAME, over HTTP, in the\n"
    "two shapes that existing clients speak, with the heights 'kestrome-cli points'\n"
    "gives at the same places (float products keep their decimals):\n"
    "  GET or POST /v1/NAME[,FALLBACK...]   Open Topo Data: locations=lat,lon|lat,lon\n"
    "            or an encoded polyline, interpolation=nearest|bilinear|cubic,\n"
    "            nodata_value=null|nan|INTEGER, samples=N; a POST takes the same fields\n"
    "            as JSON or as a form. A point with no height in NAME is looked up in\n"
    "            the next dataset.\n"
    "  GET /api/v1/lookup?locations=lat,lon|...  and  POST /api/v1/lookup with\n"
    "            {\"locations\":[{\"latitude\":..,\"longitude\":..}]}: Open-Elevation, from\n"
    "            the first dataset; no height is 0.\n"
    "  GET /health   200 while the server answers; GET /datasets: the names.\n"
    "A request names a dataset, never a path. Errors are JSON with status 400 (413 for\n"
    "a body over 1 MB, or 10 MB for Open-Elevation). Tiles added to a folder while it\n"
    "runs are found at the next request that needs them. One line a request goes to\n"
    "standard error in the common log format. A connection whose request header is\n"
    "not whole 10 seconds after it began is closed (after 1 second while the server\n"
    "is crowded), so that clients which drip their headers cannot hold it.\n"
    "SIGTERM or SIGINT stops taking connections, lets the requests in flight finish\n"
    "within the grace, answers those still at work then with 503 (\"The server is\n"
    "stopping\"), and ends it with exit status 0, as a service should stop (the\n"
    "other commands' 130 and 143 mean a cancelled job). Exit status 1: it could not\n"
    "listen or a folder is missing; 2: the command line was wrong.\n"
    "\n"
    "      --listen=ADDRESS:PORT   where to listen (127.0.0.1:5000: this machine only;\n"
    "                         0.0.0.0:5000 for every network, [::1]:5000 for IPv6)\n"
    "      --max-locations=N  Open Topo Data's locations (and samples) a request (100)\n"
    "      --cors=ORIGIN      allow browsers on ORIGIN (or *) to ask, and answer their\n"
    "                         preflight OPTIONS requests; without it, no CORS headers\n"
    "      --threads=N        threads that answer (one per core by default)\n"
    "      --tile-memory=MB   megabytes of tiles kept per dataset, all threads together (128)\n"
    "      --per-client=N     connections at once from one client address (64; 0: no\n"
    "                         limit, for a server behind a proxy that is its only client)\n"
    "      --grace=SECONDS    how long requests in flight may take to finish at SIGTERM (5)\n"
    "  -q, --quiet            no log lines\n"
    "  -h, --help             show this help and exit\n",
    kNoOptionGroup,
    kOptions,
    &Run,
};
