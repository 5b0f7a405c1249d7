// The places of a way: typed, from a GPX file's tracks and routes, or from
// a table of points.
#include "profile/Profile.h"

#include <cerrno>
#include <memory>
#include <string>

#include <unistd.h>

#include <expat.h>

#include "files/TextSink.h"
#include "files/kvLog.h"
#include "files/kvwxFileCommon.h"
#include "points/Coordinates.h"
#include "points/CsvHeights.h"
#include "points/GpxNames.h"
#include "points/PointHeights.h"
#include "points/PointsJob.h"

// Turns typed text or a file into the list of points a way is made of, with the reason in words
// when a place cannot be used. Typed text is cut at semicolons and commas here. A file is read in
// chunks by one loop, which hands them to an expat parser for GPX or to the points table's reader
// for other kinds, and both gather points in memory. A mark on a point tells where a separate way
// starts. Problems are kept until reading has ended, then logged once and turned into the outcome.
bool WayInput::ParseLine(const wxString& text, std::vector<WayPoint>& way, wxString& problem)
{
    way.clear();
    const std::string all(text.utf8_str());
    std::size_t from = 0;
    for (std::size_t place = 1;; ++place)
    {
        // Without a further semicolon find gives npos, which the minimum turns into the text's
        // end. For "50,14;51,15" the first place ends at 5, the second runs from 6 to 11, and 11
        // being the size ends the loop.
        const std::size_t end = std::min(all.find(';', from), all.size());
        const std::string_view one(all.data() + from, end - from);
        const std::size_t comma = one.find(',');
        WayPoint p{};
        // The test for a missing comma has to come first, since the substr calls rely on its
        // position. Empty text fails here as place 1, and "50,14;" as place 2, because the piece
        // after a last semicolon is read too.
        if (comma == std::string_view::npos ||
            !Coordinates::Read(one.substr(0, comma), p.latitude, Coordinates::kCellBlanks) ||
            !Coordinates::Read(one.substr(comma + 1), p.longitude, Coordinates::kCellBlanks))
        {
            problem = wxString::Format("place %zu, '%s', is not LAT,LON", place, wxString::FromUTF8(one.data(), one.size()));
            return false;
        }
        if (!Coordinates::OnGlobe(p.latitude, p.longitude))
        {
            problem = wxString::Format("place %zu, '%s', is off the globe (latitudes -90 to 90, longitudes -540 to 540)",
                                       place, wxString::FromUTF8(one.data(), one.size()));
            return false;
        }
        way.push_back(p);
        if (end == all.size())
            return true;
        from = end + 1;
    }
}

namespace
{
// One read's worth, 1 MiB; it must stay within an int, as XML_Parse takes its length as one.
constexpr std::size_t kChunk = std::size_t(1) << 20;

// A GPX file's track points, segment by segment, and its route points,
// route by route: the first point of each segment or route after the first
// starts a way of its own.
struct GpxWay
{
    XML_Parser xml = nullptr;
    std::exception_ptr thrown;   ///< what a handler met, thrown again after XML_Parse
    int depth = 0;
    bool rootSeen = false;
    std::vector<WayPoint> track, route;
    // Each stays set until a point of its kind is stored, so an empty segment adds no break of its
    // own.
    bool trackWayStarts = false, routeWayStarts = false;   ///< a <trk>, <trkseg> or <rte> began
    wxString problem;   ///< a point that cannot be placed, or no GPX
    bool refused = false;

    GpxWay()
    {
        // With namespaces on, expat hands over element names as URI, separator and local name,
        // which OnStart takes apart again.
        xml = XML_ParserCreateNS(nullptr, GpxNames::kNamespaceSeparator);
        XML_SetUserData(xml, this);
        XML_SetElementHandler(xml, &Start, &End);
    }
    ~GpxWay() { XML_ParserFree(xml); }
    GpxWay(const GpxWay&) = delete;
    GpxWay& operator=(const GpxWay&) = delete;

    // Expat is C code that an exception must not unwind through, so what OnStart throws is held in
    // `thrown` until Feed is back out of the parser.
    static void XMLCALL Start(void* data, const XML_Char* name, const XML_Char** attributes)
    {
        GpxWay* w = static_cast<GpxWay*>(data);
        GpxNames::Guarded(w->xml, w->thrown, [&] { w->OnStart(name, attributes); });
    }
    // Only a decrement, which cannot throw, so it needs no guard.
    static void XMLCALL End(void* data, const XML_Char*) { --static_cast<GpxWay*>(data)->depth; }

    // Ends the parse for good: XML_FALSE makes the stop final, and XML_Parse then returns an
    // error. `why` must not be empty, as Feed tells a stop from malformed XML by `problem` being
    // set.
    void Stop(const wxString& why, bool refuse)
    {
        problem = why;
        refused = refuse;
        XML_StopParser(xml, XML_FALSE);
    }

    void OnStart(const XML_Char* name, const XML_Char** attributes)
    {
        ++depth;
        bool gpx = false;
        const std::string_view local = GpxNames::LocalName(name, gpx);
        // The depth was raised just above, so 1 means the root element.
        if (depth == 1)
        {
            rootSeen = true;
            if (!gpx || local != "gpx")
                Stop("not a GPX file: its root element is <" + wxString::FromUTF8(local.data(), local.size()) + ">",
                     false);
            return;
        }
        // A track and its first segment set the same flag, so together they start one way, not
        // two.
        if (gpx && (local == "trk" || local == "trkseg"))
            trackWayStarts = true;
        else if (gpx && local == "rte")
            routeWayStarts = true;
        if (!gpx || (local != "trkpt" && local != "rtept"))
            return;
        WayPoint p{};
        bool haveLatitude = false, haveLongitude = false;
        // Expat lists attributes as name, value, name, value, ending with a null pointer, hence
        // the step of two.
        for (const XML_Char** a = attributes; a && a[0]; a += 2)
        {
            if (std::string_view(a[0]) == "lat")
                haveLatitude = Coordinates::Read(a[1], p.latitude, Coordinates::kXmlBlanks);
            else if (std::string_view(a[0]) == "lon")
                haveLongitude = Coordinates::Read(a[1], p.longitude, Coordinates::kXmlBlanks);
        }
        const bool readable = haveLatitude && haveLongitude;
        if (readable && Coordinates::OnGlobe(p.latitude, p.longitude))
        {
            const bool inTrack = local == "trkpt";
            std::vector<WayPoint>& points = inTrack ? track : route;
            bool& starts = inTrack ? trackWayStarts : routeWayStarts;
            // The very first point is left unmarked, having nothing before it to be parted from.
            // With segments of 3 and 2 points, only the point at index 3 is marked.
            p.startsWay = starts && !points.empty();
            starts = false;
            points.push_back(p);
            return;
        }
        // The line is asked of expat only here: it counts the lines of
        // everything since the last time it was asked.
        const unsigned long line = static_cast<unsigned long>(XML_GetCurrentLineNumber(xml));
        const wxString element(local.data(), local.size());
        Stop(readable ? wxString::Format("line %lu: a <%s> off the globe", line, element)
                      : wxString::Format("line %lu: a <%s> whose position cannot be read", line, element),
             true);
    }

    // Passes one chunk to expat; false tells ReadAll to read no further. An error gets expat's own
    // wording only when no handler has already given a reason, as a handler's stop shows up here
    // as an error too.
    bool Feed(const char* data, std::size_t size, bool last)
    {
        if (XML_Parse(xml, data, static_cast<int>(size), last ? XML_TRUE : XML_FALSE) == XML_STATUS_ERROR &&
            problem.empty())
            problem = wxString::Format("not well-formed XML at line %lu, column %lu: %s",
                                       static_cast<unsigned long>(XML_GetCurrentLineNumber(xml)),
                                       static_cast<unsigned long>(XML_GetCurrentColumnNumber(xml)) + 1,
                                       XML_ErrorString(XML_GetErrorCode(xml)));
        // Done before the result is looked at, so a handler's exception reaches the caller rather
        // than passing for bad XML.
        GpxNames::Rethrow(thrown);
        if (last && problem.empty() && !rootSeen)
            problem = "not a GPX file: it holds no element";
        return problem.empty();
    }
};

// Reads `fd` to its end (closing it unless it is the standard input),
// handing each chunk to `feed`, which says false to stop; false, reported,
// when a read fails.
template <class Feed>
bool ReadAll(int fd, const wxString& path, Feed feed)
{
    std::unique_ptr<char[]> buffer(new char[kChunk]);
    bool ok = true;
    for (;;)
    {
        const ssize_t n = ::read(fd, buffer.get(), kChunk);
        // A signal interrupted the read before any data came; the same read is simply tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            kvFileCommon::FileReadErrorMessage(path);
            ok = false;
            break;
        }
        // The end of input is handed on as well, as an empty chunk flagged last, so that the
        // parser can finish. A feed that stops early still leaves `ok` true: its reason is in the
        // parser's own state, not a read error.
        if (!feed(buffer.get(), static_cast<std::size_t>(n), n == 0) || n == 0)
            break;
    }
    if (fd != STDIN_FILENO)
        ::close(fd);
    return ok;
}
}

// Refused means the input was understood but holds a point that cannot be placed; Failed covers
// the rest, from a file that does not open to one that does not parse.
WayInput::Outcome WayInput::ReadFile(const char* operation, const wxString& path, std::vector<WayPoint>& way,
                                     Ways ways)
{
    way.clear();
    const int fd = path == "-" ? STDIN_FILENO : kvFileCommon::OpenRegularFile(path);
    if (fd < 0)
        return Outcome::Failed;
    const wxString name = path == "-" ? wxString("standard input") : path;
    wxString problem;
    bool refused = false;
    if (PointsJob::KindOf(path) == PointsJob::Kind::Gpx)
    {
        GpxWay gpx;
        if (!ReadAll(fd, path, [&](const char* data, std::size_t size, bool last) { return gpx.Feed(data, size, last); }))
            return Outcome::Failed;
        problem = gpx.problem;
        refused = gpx.refused;
        // Tracks win when there is at least one track point. This has to be settled before the
        // track is moved out below.
        if (ways == Ways::Auto)
            ways = gpx.track.empty() ? Ways::Routes : Ways::Tracks;
        if (ways != Ways::Routes)
            way = std::move(gpx.track);
        if (ways == Ways::Routes || ways == Ways::All)
        {
            // The first route point carries no mark of its own, so without this the track's last
            // point would run on into the route.
            if (!way.empty() && !gpx.route.empty())
                gpx.route.front().startsWay = true;
            way.insert(way.end(), gpx.route.begin(), gpx.route.end());
        }
        // Asking for all ways of a file without points is no error and gives an empty way.
        if (problem.empty() && way.empty() && (ways == Ways::Tracks || ways == Ways::Routes))
            problem = ways == Ways::Tracks ? "it holds no track point" : "it holds no route point";
    }
    else
    {
        // The points' own reader, collecting the points instead of adding
        // heights: the same columns, separators and numbers.
        PointHeights heights(wxString(), Interpolation::Bilinear);
        TextSink nowhere;
        PointsReport report;
        std::vector<CsvHeights::Position> positions;
        CsvHeights table(heights, nowhere, report, false);
        // Has to be set before the first chunk is fed, so that every row is collected.
        table.CollectInto(&positions);
        // The last chunk is empty, so nothing is lost by calling Finish in place of Feed.
        const bool read = ReadAll(fd, path, [&](const char* data, std::size_t size, bool last) {
            return last ? table.Finish() : table.Feed(data, size);
        });
        if (!read)
            return Outcome::Failed;
        problem = table.Problem();
        // A problem with the table as a whole goes first; single unreadable points count only when
        // there is none, and the first line noted is named.
        if (problem.empty() && report.unreadable > 0)
        {
            refused = true;
            problem = report.unreadableLines.empty()
                          ? wxString("a point whose position cannot be read")
                          : wxString::Format("line %zu: a point whose position cannot be read, or off the globe",
                                             report.unreadableLines.front());
        }
        way.reserve(positions.size());
        for (const CsvHeights::Position& p : positions)
            way.push_back({p.latitude, p.longitude});
    }
    // When a problem is reported, `way` may still hold the points read before it, so callers must
    // go by the outcome and not by whether the list is empty.
    if (problem.empty())
        return Outcome::Read;
    KV_LOG_ERROR(operation)("Error: %s: %s", name, problem);
    return refused ? Outcome::Refused : Outcome::Failed;
}
