// A GPX file with heights set on its points, rewritten in place as expat
// reads it.
#include "points/GpxHeights.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include <expat.h>

#include "export/TextSink.h"
#include "points/PointHeights.h"
#include "points/PointsJob.h"

namespace
{
// Between a namespace and a local name in the names expat hands over.
constexpr char kNamespaceSeparator = '\x01';

bool IsGpxNamespace(std::string_view uri)
{
    return uri.empty() || uri == "http://www.topografix.com/GPX/1/1" || uri == "http://www.topografix.com/GPX/1/0";
}

// "uri\x01local" or "local": the local name, and whether it is GPX's.
std::string_view LocalName(const char* name, bool& gpx)
{
    const std::string_view full(name);
    const std::size_t at = full.rfind(kNamespaceSeparator);
    if (at == std::string_view::npos)
    {
        gpx = true;
        return full;
    }
    gpx = IsGpxNamespace(full.substr(0, at));
    return full.substr(at + 1);
}

bool ParseDouble(std::string_view text, double& value)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    return PointHeights::ReadNumber(text.data(), text.data() + text.size(), value);
}

bool AllBlank(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

struct Edit
{
    std::size_t at;       ///< absolute offset in the input
    std::size_t remove;   ///< input bytes replaced
    std::string insert;
};

// Climb and descent along a sequence of heights.
struct Climb
{
    bool started = false;
    double last = 0;

    void Add(double height, double& climb, double& descent)
    {
        if (started)
        {
            climb += std::max(0.0, height - last);
            descent += std::max(0.0, last - height);
        }
        started = true;
        last = height;
    }
};
}

struct GpxHeights::Point
{
    bool active = false;
    int depth = 0;
    std::string qname;   ///< its name as written: trkpt, gpx:trkpt
    bool track = false;
    bool coordinates = false;
    double latitude = 0, longitude = 0;
    unsigned long line = 0;
    std::size_t tagStart = 0, tagEnd = 0;
    bool selfClosing = false;
    bool sawChild = false;
    std::size_t firstChildAt = 0;
    bool ele = false, eleSelfClosing = false, inEle = false;
    std::size_t eleTagStart = 0, eleTagEnd = 0, eleContentEnd = 0;
    std::string eleText;
    std::size_t end = 0;   ///< just after the point's end tag
};

struct GpxHeights::Parser
{
    GpxHeights* self = nullptr;
    XML_Parser xml = nullptr;
    int depth = 0;
    bool rootSeen = false;
    Point point;
    /// Points read whole and waiting to be looked up as a batch, each
    /// prefetched as it ends; their bytes are still held.
    std::vector<Point> finished;
    std::vector<Edit> edits;
    std::size_t safeUpTo = 0;   ///< input before this offset has been through a handler
    Climb before, after;

    std::string_view Raw(std::size_t at, std::size_t count) const
    {
        return std::string_view(self->m_held).substr(at - self->m_heldFrom, count);
    }
    void Stop(const wxString& why)
    {
        if (self->m_problem.empty())
            self->m_problem = why;
        XML_StopParser(xml, XML_FALSE);
    }

    static void XMLCALL Start(void* data, const XML_Char* name, const XML_Char** attributes)
    {
        static_cast<Parser*>(data)->OnStart(name, attributes);
    }
    static void XMLCALL End(void* data, const XML_Char* name) { static_cast<Parser*>(data)->OnEnd(name); }
    static void XMLCALL Text(void* data, const XML_Char* text, int length)
    {
        Parser* p = static_cast<Parser*>(data);
        if (p->point.inEle)
            p->point.eleText.append(text, static_cast<std::size_t>(length));
    }

    void OnStart(const XML_Char* name, const XML_Char** attributes)
    {
        ++depth;
        const std::size_t at = static_cast<std::size_t>(XML_GetCurrentByteIndex(xml));
        const std::size_t count = static_cast<std::size_t>(XML_GetCurrentByteCount(xml));
        bool gpx = false;
        const std::string_view local = LocalName(name, gpx);
        if (depth == 1)
        {
            rootSeen = true;
            if (!gpx || local != "gpx")
                return Stop("not a GPX file: its root element is <" + wxString::FromUTF8(local.data(), local.size()) +
                            ">");
        }
        const std::string_view raw = Raw(at, count);
        const bool selfClosing = raw.size() >= 2 && raw.substr(raw.size() - 2) == "/>";
        if (point.active && depth == point.depth + 1)
        {
            if (!point.sawChild)
            {
                point.sawChild = true;
                point.firstChildAt = at;
            }
            if (gpx && local == "ele" && !point.ele)
            {
                point.ele = true;
                point.eleSelfClosing = selfClosing;
                point.inEle = !selfClosing;
                point.eleTagStart = at;
                point.eleTagEnd = at + count;
            }
        }
        else if (!point.active && gpx && (local == "wpt" || local == "rtept" || local == "trkpt"))
        {
            point = Point();
            point.active = true;
            point.depth = depth;
            point.track = local == "trkpt";
            point.line = static_cast<unsigned long>(XML_GetCurrentLineNumber(xml));
            point.tagStart = at;
            point.tagEnd = at + count;
            point.selfClosing = selfClosing;
            const std::size_t nameEnd = raw.find_first_of(" \t\r\n/>", 1);
            point.qname = std::string(raw.substr(1, nameEnd - 1));
            bool haveLatitude = false, haveLongitude = false;
            for (const XML_Char** a = attributes; a && a[0]; a += 2)
            {
                const std::string_view attribute(a[0]);
                if (attribute == "lat")
                    haveLatitude = ParseDouble(a[1], point.latitude);
                else if (attribute == "lon")
                    haveLongitude = ParseDouble(a[1], point.longitude);
            }
            point.coordinates = haveLatitude && haveLongitude && point.latitude >= -90 && point.latitude <= 90 &&
                                point.longitude >= -180 && point.longitude <= 540;
        }
        else if (gpx && local == "trkseg")
        {
            FinishPoints();   // the climb so far belongs to the segment before
            before = Climb();
            after = Climb();
        }
        if (!point.active)
            safeUpTo = at + count;
    }

    void OnEnd(const XML_Char*)
    {
        const std::size_t at = static_cast<std::size_t>(XML_GetCurrentByteIndex(xml));
        const std::size_t count = static_cast<std::size_t>(XML_GetCurrentByteCount(xml));
        if (point.active && depth == point.depth + 1 && point.inEle)
        {
            point.inEle = false;
            point.eleContentEnd = at;
        }
        if (point.active && depth == point.depth)
        {
            point.end = point.selfClosing ? point.tagEnd : at + count;
            point.active = false;
            safeUpTo = point.end;
            if (point.coordinates)
                self->m_heights.Prefetch(point.latitude, point.longitude);
            finished.push_back(std::move(point));
            if (finished.size() == PointHeights::kBatch)
                FinishPoints();
        }
        else if (!point.active && count > 0)
            safeUpTo = at + count;
        --depth;
    }

    // The points read whole, in order: each one's height, edit and counts,
    // and the input up to its end written.
    void FinishPoints()
    {
        for (const Point& each : finished)
        {
            FinishPoint(each);
            self->Flush(each.end);
            edits.clear();
        }
        finished.clear();
    }

    void FinishPoint(const Point& point)
    {
        PointsReport& report = self->m_report;
        ++report.points;
        double existing = 0;
        const bool hadHeight = point.ele && ParseDouble(point.eleText, existing);
        bool haveAfter = hadHeight;
        double afterHeight = existing;
        if (point.ele && !self->m_overwrite)
            ++report.kept;
        else if (!point.coordinates)
        {
            ++report.unreadable;
            if (report.unreadableLines.size() < PointsReport::kUnreadableNamed)
                report.unreadableLines.push_back(point.line);
        }
        else
        {
            int height = 0;
            switch (self->m_heights.At(point.latitude, point.longitude, height))
            {
            case PointHeights::Outcome::Height:
                ++report.heights;
                SetHeight(point, height);
                haveAfter = true;
                afterHeight = height;
                break;
            case PointHeights::Outcome::NoData:
                ++report.noData;
                break;
            case PointHeights::Outcome::MissingTile:
                ++report.inMissingTiles;
                break;
            }
        }
        if (point.track)
        {
            report.hasTrack = true;
            if (hadHeight)
                before.Add(existing, report.climbBefore, report.descentBefore);
            if (haveAfter)
                after.Add(afterHeight, report.climbAfter, report.descentAfter);
        }
    }

    void SetHeight(const Point& point, int height)
    {
        const std::string value = std::to_string(height);
        const std::size_t colon = point.qname.find(':');
        const std::string ele = (colon == std::string::npos ? std::string() : point.qname.substr(0, colon + 1)) + "ele";
        const std::string element = "<" + ele + ">" + value + "</" + ele + ">";
        if (point.ele && !point.eleSelfClosing)
            edits.push_back({point.eleTagEnd, point.eleContentEnd - point.eleTagEnd, value});
        else if (point.ele)
            edits.push_back({point.eleTagStart, point.eleTagEnd - point.eleTagStart, element});
        else if (point.selfClosing)
            edits.push_back({point.tagEnd - 2, 2, ">" + element + "</" + point.qname + ">"});
        else
        {
            // Indented as the point's next child is.
            std::string indent;
            if (point.sawChild)
            {
                const std::string_view between = Raw(point.tagEnd, point.firstChildAt - point.tagEnd);
                if (AllBlank(between))
                    indent = std::string(between);
            }
            edits.push_back({point.tagEnd, 0, indent + element});
        }
    }
};

GpxHeights::GpxHeights(PointHeights& heights, TextSink& out, PointsReport& report, bool overwrite)
    : m_heights(heights), m_out(out), m_report(report), m_overwrite(overwrite)
{
    Parser* state = new Parser;
    state->self = this;
    state->xml = XML_ParserCreateNS(nullptr, kNamespaceSeparator);
    XML_SetUserData(state->xml, state);
    XML_SetElementHandler(state->xml, &Parser::Start, &Parser::End);
    XML_SetCharacterDataHandler(state->xml, &Parser::Text);
    m_parser = state;
}

GpxHeights::~GpxHeights()
{
    Parser* state = static_cast<Parser*>(m_parser);
    XML_ParserFree(state->xml);
    delete state;
}

bool GpxHeights::Feed(const char* data, std::size_t size)
{
    if (!m_problem.empty())
        return false;
    if (!m_checkedStart && size > 0)
    {
        // Heights are written as ASCII, which a 16-bit encoding cannot take.
        const unsigned char a = static_cast<unsigned char>(data[0]);
        const unsigned char b = size > 1 ? static_cast<unsigned char>(data[1]) : 1;
        if ((a == 0xFE && b == 0xFF) || (a == 0xFF && b == 0xFE) || a == 0 || b == 0)
        {
            m_problem = "a GPX file in UTF-16 cannot be rewritten here; save it as UTF-8 first";
            return false;
        }
        m_checkedStart = true;
    }
    return Parse(data, size, false);
}

bool GpxHeights::Finish()
{
    if (!m_problem.empty())
        return false;
    if (!Parse(nullptr, 0, true))
        return false;
    if (!static_cast<Parser*>(m_parser)->rootSeen)
    {
        m_problem = "not a GPX file: it holds no element";
        return false;
    }
    Flush(m_fed);
    return true;
}

bool GpxHeights::Parse(const char* data, std::size_t size, bool last)
{
    Parser* state = static_cast<Parser*>(m_parser);
    m_held.append(data, size);
    m_fed += size;
    if (XML_Parse(state->xml, data, static_cast<int>(size), last ? XML_TRUE : XML_FALSE) == XML_STATUS_ERROR)
    {
        if (m_problem.empty())
            m_problem = wxString::Format("not well-formed XML at line %lu, column %lu: %s",
                                         static_cast<unsigned long>(XML_GetCurrentLineNumber(state->xml)),
                                         static_cast<unsigned long>(XML_GetCurrentColumnNumber(state->xml)) + 1,
                                         XML_ErrorString(XML_GetErrorCode(state->xml)));
        return false;
    }
    if (!m_problem.empty())
        return false;
    state->FinishPoints();
    // What the handlers have passed and no point holds back goes out now,
    // and the bytes written are dropped, once a chunk.
    Flush(state->point.active ? std::min(state->point.tagStart, state->safeUpTo) : state->safeUpTo);
    m_held.erase(0, m_written - m_heldFrom);
    m_heldFrom = m_written;
    return true;
}

void GpxHeights::Flush(std::size_t upTo)
{
    if (upTo <= m_written)
        return;
    Parser* state = static_cast<Parser*>(m_parser);
    std::size_t from = m_written;
    for (const Edit& edit : state->edits)
    {
        if (edit.at < from || edit.at >= upTo)
            continue;
        m_out.Bytes(m_held.data() + (from - m_heldFrom), edit.at - from);
        m_out.Bytes(edit.insert.data(), edit.insert.size());
        from = edit.at + edit.remove;
    }
    if (upTo > from)
        m_out.Bytes(m_held.data() + (from - m_heldFrom), upTo - from);
    m_written = upTo;
}
