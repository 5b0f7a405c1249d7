// A GPX file with heights set on its points, rewritten in place as expat
// reads it.
#include "points/GpxHeights.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include <expat.h>

#include "files/TextSink.h"
#include "points/PointHeights.h"
#include "points/Coordinates.h"
#include "points/GpxNames.h"
#include "points/TrackClimb.h"
#include "points/PointsJob.h"

namespace
{
// The most input held back between two tags, or within a point.
constexpr std::size_t kLongestStretch = std::size_t(16) << 20;

using GpxNames::kNamespaceSeparator;
using GpxNames::LocalName;

// The length of an element's name as written, from the text of its start
// tag: up to the first blank, "/" or ">".
std::size_t NameLength(std::string_view tag)
{
    std::size_t k = 1;
    while (k < tag.size() && tag[k] != ' ' && tag[k] != '\t' && tag[k] != '\r' && tag[k] != '\n' && tag[k] != '/' &&
           tag[k] != '>')
        ++k;
    return k - 1;
}

// Line breaks as XML counts them (LF, CR LF, or CR alone), counted through
// the input as it is written, for the line numbers of the reports.
class LineBreaks
{
public:
    /// The line (from 1) of input offset `at`; `bytes` is indexed by input
    /// offset and holds it, and all before it from the last offset asked.
    unsigned long LineOf(const char* bytes, std::size_t at, std::size_t end)
    {
        CountTo(bytes, at, end);
        return static_cast<unsigned long>(m_breaks + 1);
    }
    /// Counts the breaks before input offset `to`; `bytes` holds the input
    /// up to `end`.
    void CountTo(const char* bytes, std::size_t to, std::size_t end)
    {
        if (to <= m_upTo)
            return;
        const char* const first = bytes + m_upTo;
        const char* const last = bytes + to;
        if (m_pendingCR)
            m_breaks += *first != '\n';   // a CR before a LF is one break with it
        m_pendingCR = false;
        for (const char* c = first; (c = static_cast<const char*>(std::memchr(c, '\n', last - c))); ++c)
            ++m_breaks;
        for (const char* c = first; (c = static_cast<const char*>(std::memchr(c, '\r', last - c))); ++c)
        {
            if (c + 1 < last)
                m_breaks += c[1] != '\n';
            else if (to < end)
                m_breaks += bytes[to] != '\n';
            else
                m_pendingCR = true;   // told by the next byte, when it comes
        }
        m_upTo = to;
    }

private:
    std::size_t m_breaks = 0, m_upTo = 0;
    bool m_pendingCR = false;
};

bool ParseDouble(std::string_view text, double& value)
{
    return Coordinates::Read(text, value, Coordinates::kXmlBlanks);
}

bool AllBlank(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// An edit of the input: bytes replaced by others.
struct Edit
{
    std::size_t at;       ///< offset in the input
    std::size_t remove;   ///< input bytes replaced
    std::string insert;
};
}

struct GpxHeights::Point
{
    bool active = false;
    int depth = 0;
    std::size_t nameLength = 0;   ///< its name as written (trkpt, gpx:trkpt) follows the "<"
    bool track = false;
    bool coordinates = false;
    double latitude = 0, longitude = 0;
    std::size_t tagStart = 0, tagEnd = 0;
    bool selfClosing = false;
    bool sawChild = false;
    std::size_t firstChildAt = 0;   ///< where its first child element starts
    bool ele = false, eleSelfClosing = false, inEle = false;
    std::size_t eleTagStart = 0, eleTagEnd = 0, eleContentEnd = 0;
    std::string eleText;
    std::size_t end = 0;   ///< just after the point's end tag
};

/// What reading one chunk hands to the writing side: the input from one
/// offset to another, the points that end in it, where track segments
/// start among them, and whether the input was refused.
struct GpxHeights::Batch
{
    std::string bytes;
    std::size_t from = 0, upTo = 0;        ///< the input's offsets of bytes' first and past its last
    std::vector<Point> points;
    std::vector<std::size_t> segmentStarts;   ///< a segment starts before points[k] for each k here
    wxString problem;
    bool rootSeen = false;

    /// Empty, its buffers kept for the next chunk.
    void Clear()
    {
        bytes.clear();
        points.clear();
        segmentStarts.clear();
        problem.clear();
    }
};

/// The reading side: expat and what its handlers find. Only ever one
/// chunk at a time, on whichever thread.
struct GpxHeights::Parser
{
    XML_Parser xml = nullptr;
    std::exception_ptr thrown;   ///< what a handler met, thrown again after XML_Parse
    int depth = 0;
    bool rootSeen = false;
    Point point;
    std::size_t safeUpTo = 0;   ///< input before this offset has been through a handler
    std::string held;           ///< input bytes from heldFrom on, not yet handed over
    std::size_t heldFrom = 0;
    std::size_t fed = 0;
    wxString problem;
    Batch* batch = nullptr;     ///< being filled

    std::string_view Raw(std::size_t at, std::size_t count) const
    {
        return std::string_view(held).substr(at - heldFrom, count);
    }
    void Stop(const wxString& why)
    {
        if (problem.empty())
            problem = why;
        XML_StopParser(xml, XML_FALSE);
    }

    static void XMLCALL Start(void* data, const XML_Char* name, const XML_Char** attributes)
    {
        Parser* p = static_cast<Parser*>(data);
        GpxNames::Guarded(p->xml, p->thrown, [&] { p->OnStart(name, attributes); });
    }
    static void XMLCALL End(void* data, const XML_Char* name)
    {
        Parser* p = static_cast<Parser*>(data);
        GpxNames::Guarded(p->xml, p->thrown, [&] { p->OnEnd(name); });
    }
    /// An entity whose text holds markup would put points, or <ele>, where
    /// the input has only a reference: nothing in the input's bytes to give
    /// a height to, or edits inside the reference. Such a document is
    /// refused; entities of plain text (a name, a number) are read as
    /// expat expands them.
    static void XMLCALL Entity(void* data, const XML_Char* name, int parameter, const XML_Char* value, int length,
                               const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
    {
        Parser* p = static_cast<Parser*>(data);
        if (!value || std::string_view(value, static_cast<std::size_t>(length)).find('<') == std::string_view::npos)
            return;
        GpxNames::Guarded(p->xml, p->thrown, [&] {
            p->Stop(wxString::Format("its DOCTYPE declares the entity %s%s, which holds markup: points inside "
                                     "entities cannot be given heights; write them out in the file first",
                                     parameter ? "%" : "", wxString::FromUTF8(name)));
        });
    }
    static void XMLCALL Text(void* data, const XML_Char* text, int length)
    {
        Parser* p = static_cast<Parser*>(data);
        if (p->point.inEle)
            GpxNames::Guarded(p->xml, p->thrown,
                              [&] { p->point.eleText.append(text, static_cast<std::size_t>(length)); });
    }

    /// Only what an edit or a count needs is noted, and the positions
    /// are asked of expat only then: these run for every element of a
    /// track of millions.
    void OnStart(const XML_Char* name, const XML_Char** attributes)
    {
        ++depth;
        bool gpx = false;
        const std::string_view local = LocalName(name, gpx);
        if (depth == 1)
        {
            rootSeen = true;
            if (!gpx || local != "gpx")
                return Stop("not a GPX file: its root element is <" + wxString::FromUTF8(local.data(), local.size()) +
                            ">");
        }
        if (point.active)
        {
            if (depth != point.depth + 1)
            {
                if (gpx && local == "trkseg")
                    batch->segmentStarts.push_back(batch->points.size());
                return;
            }
            if (!point.sawChild)
            {
                point.sawChild = true;
                point.firstChildAt = static_cast<std::size_t>(XML_GetCurrentByteIndex(xml));
            }
            if (gpx && !point.ele && local == "ele")
            {
                const std::size_t at = static_cast<std::size_t>(XML_GetCurrentByteIndex(xml));
                const std::size_t count = static_cast<std::size_t>(XML_GetCurrentByteCount(xml));
                point.ele = true;
                point.eleSelfClosing = SelfClosing(Raw(at, count));
                point.inEle = !point.eleSelfClosing;
                point.eleTagStart = at;
                point.eleTagEnd = at + count;
            }
            return;
        }
        const std::size_t at = static_cast<std::size_t>(XML_GetCurrentByteIndex(xml));
        const std::size_t count = static_cast<std::size_t>(XML_GetCurrentByteCount(xml));
        if (gpx && (local == "wpt" || local == "rtept" || local == "trkpt"))
        {
            const std::string_view raw = Raw(at, count);
            point = Point();
            point.active = true;
            point.depth = depth;
            point.track = local == "trkpt";
            point.tagStart = at;
            point.tagEnd = at + count;
            point.selfClosing = SelfClosing(raw);
            point.nameLength = NameLength(raw);
            bool haveLatitude = false, haveLongitude = false;
            for (const XML_Char** a = attributes; a && a[0]; a += 2)
            {
                const char* const attribute = a[0];
                if (attribute[0] == 'l' && attribute[1] == 'a' && attribute[2] == 't' && attribute[3] == '\0')
                    haveLatitude = ParseDouble(a[1], point.latitude);
                else if (attribute[0] == 'l' && attribute[1] == 'o' && attribute[2] == 'n' && attribute[3] == '\0')
                    haveLongitude = ParseDouble(a[1], point.longitude);
            }
            point.coordinates = haveLatitude && haveLongitude && Coordinates::OnGlobe(point.latitude, point.longitude);
            return;
        }
        if (gpx && local == "trkseg")
            batch->segmentStarts.push_back(batch->points.size());   // the climb so far belongs to the segment before
        safeUpTo = at + count;
    }

    void OnEnd(const XML_Char*)
    {
        if (point.active)
        {
            if (depth == point.depth + 1 && point.inEle)
            {
                point.inEle = false;
                point.eleContentEnd = static_cast<std::size_t>(XML_GetCurrentByteIndex(xml));
            }
            else if (depth == point.depth)
            {
                const std::size_t at = static_cast<std::size_t>(XML_GetCurrentByteIndex(xml));
                const std::size_t count = static_cast<std::size_t>(XML_GetCurrentByteCount(xml));
                point.end = point.selfClosing ? point.tagEnd : at + count;
                point.active = false;
                safeUpTo = point.end;
                batch->points.push_back(std::move(point));
            }
        }
        else if (const std::size_t count = static_cast<std::size_t>(XML_GetCurrentByteCount(xml)))
            safeUpTo = static_cast<std::size_t>(XML_GetCurrentByteIndex(xml)) + count;
        --depth;
    }

    static bool SelfClosing(std::string_view tag) { return tag.size() >= 2 && tag.substr(tag.size() - 2) == "/>"; }

    /// Parses the next bytes of the input (the last of them when `last`)
    /// into `into`, which then holds the input up to where no point holds
    /// bytes back (all of it after the last).
    void Read(const std::string& chunk, bool last, Batch& into)
    {
        batch = &into;
        if (problem.empty())
        {
            held.append(chunk);
            fed += chunk.size();
            if (XML_Parse(xml, chunk.data(), static_cast<int>(chunk.size()), last ? XML_TRUE : XML_FALSE) ==
                    XML_STATUS_ERROR &&
                problem.empty())
                problem = wxString::Format("not well-formed XML at line %lu, column %lu: %s",
                                           static_cast<unsigned long>(XML_GetCurrentLineNumber(xml)),
                                           static_cast<unsigned long>(XML_GetCurrentColumnNumber(xml)) + 1,
                                           XML_ErrorString(XML_GetErrorCode(xml)));
        }
        batch = nullptr;
        GpxNames::Rethrow(thrown);
        const std::size_t upTo = last ? fed : point.active ? std::min(point.tagStart, safeUpTo) : safeUpTo;
        // What is held is what an edit may still need: the input since the
        // last tag, or since the point that is open. No track has megabytes
        // between two tags; past that, the file is refused rather than
        // held, and copied, a chunk at a time.
        if (problem.empty() && fed - upTo > kLongestStretch)
            problem = wxString::Format("more than %zu MB without a tag after byte %zu: not a GPX file that can be "
                                       "rewritten here", kLongestStretch >> 20, upTo);
        into.problem = problem;
        into.rootSeen = rootSeen;
        if (!problem.empty())
            return;
        // The batch takes the bytes before upTo; the rest stays, in the
        // batch's emptied buffer.
        into.from = heldFrom;
        into.upTo = upTo;
        into.bytes.assign(held, upTo - heldFrom, std::string::npos);
        std::swap(held, into.bytes);
        into.bytes.resize(upTo - heldFrom);
        heldFrom = upTo;
    }
};

/// The writing side: heights, edits and counts, on the caller's thread.
struct GpxHeights::Writer
{
    GpxHeights& self;
    std::vector<Edit> edits;
    TrackClimb before, after;
    std::vector<PointHeights::Query> queries;   ///< the heights of the batch being written
    LineBreaks lines;

    /// A batch's points, in order: each one's height, edit and counts, and
    /// the input up to its end written; then the rest of the batch's input.
    void Write(const Batch& batch)
    {
        // The heights the batch's points need first, in whatever order
        // loads the fewest tiles; then the points, in theirs.
        queries.clear();
        for (const Point& point : batch.points)
            if (NeedsHeight(point))
                queries.push_back({point.latitude, point.longitude, std::nullopt});
        self.m_heights.LookupAll(queries, self.m_report);
        next = 0;
        std::size_t segment = 0;
        for (std::size_t k = 0; k < batch.points.size(); ++k)
        {
            for (; segment < batch.segmentStarts.size() && batch.segmentStarts[segment] <= k; ++segment)
                before = after = TrackClimb();
            const Point& point = batch.points[k];
            FinishPoint(batch, point);
            Flush(batch, point.end);
            edits.clear();
        }
        if (segment < batch.segmentStarts.size())
            before = after = TrackClimb();
        Flush(batch, batch.upTo);
        lines.CountTo(batch.bytes.data() - batch.from, batch.upTo, batch.upTo);
    }

    /// Writes the batch's input before offset `upTo`, with the edits that
    /// fall in it.
    void Flush(const Batch& batch, std::size_t upTo)
    {
        std::size_t& written = self.m_written;
        if (upTo <= written)
            return;
        const char* const bytes = batch.bytes.data() - batch.from;   // indexed by input offset
        std::size_t from = written;
        for (const Edit& edit : edits)
        {
            if (edit.at < from || edit.at >= upTo)
                continue;
            self.m_out.Bytes(bytes + from, edit.at - from);
            self.m_out.Bytes(edit.insert.data(), edit.insert.size());
            from = edit.at + edit.remove;
        }
        if (upTo > from)
            self.m_out.Bytes(bytes + from, upTo - from);
        written = upTo;
    }

    /// The point gets the terrain's height: it has coordinates, and no
    /// height to keep.
    bool NeedsHeight(const Point& point) const
    {
        return !(point.ele && !AllBlank(point.eleText) && !self.m_overwrite) && point.coordinates;
    }
    std::size_t next = 0;   ///< the query of the next point that needs a height

    void FinishPoint(const Batch& batch, const Point& point)
    {
        PointsReport& report = self.m_report;
        ++report.points;
        double existing = 0;
        const bool hadHeight = point.ele && ParseDouble(point.eleText, existing);
        bool haveAfter = hadHeight;
        double afterHeight = existing;
        // An empty <ele> (<ele/>, <ele> </ele>) holds no height: it is filled
        // as a missing one is.
        const bool eleHolds = point.ele && !AllBlank(point.eleText);
        if (eleHolds && !self.m_overwrite)
            ++report.kept;
        else if (!point.coordinates)
        {
            ++report.unreadable;
            if (report.unreadableLines.size() < PointsReport::kUnreadableNamed)
                report.unreadableLines.push_back(lines.LineOf(batch.bytes.data() - batch.from, point.tagStart, batch.upTo));
        }
        else if (const std::optional<double> height = queries[next++].height)
        {
            SetHeight(batch, point, *height);
            haveAfter = true;
            afterHeight = *height;
        }
        if (point.track)
        {
            report.hasTrack = true;
            report.heightsBefore |= hadHeight;
            if (hadHeight)
                before.Add(existing, report.climbBefore, report.descentBefore);
            if (haveAfter)
                after.Add(afterHeight, report.climbAfter, report.descentAfter);
        }
    }

    void SetHeight(const Batch& batch, const Point& point, double height)
    {
        const char* const bytes = batch.bytes.data() - batch.from;   // indexed by input offset
        char text[kHeightRoom];
        const std::string value(text, FormatHeightTo(text, height));
        const std::string qname(bytes + point.tagStart + 1, point.nameLength);
        const std::size_t colon = qname.find(':');
        const std::string ele = (colon == std::string::npos ? std::string() : qname.substr(0, colon + 1)) + "ele";
        const std::string element = "<" + ele + ">" + value + "</" + ele + ">";
        if (point.ele && !point.eleSelfClosing)
            edits.push_back({point.eleTagEnd, point.eleContentEnd - point.eleTagEnd, value});
        else if (point.ele)
            edits.push_back({point.eleTagStart, point.eleTagEnd - point.eleTagStart, element});
        else if (point.selfClosing)
            edits.push_back({point.tagEnd - 2, 2, ">" + element + "</" + qname + ">"});
        else
        {
            // Indented as the point's next child is, when only blanks come before it.
            const std::string_view between =
                point.sawChild ? std::string_view(bytes + point.tagEnd, point.firstChildAt - point.tagEnd) : std::string_view();
            edits.push_back({point.tagEnd, 0, (AllBlank(between) ? std::string(between) : std::string()) + element});
        }
    }
};

GpxHeights::GpxHeights(PointHeights& heights, TextSink& out, PointsReport& report, bool overwrite)
    : PointsReader(heights, out, report), m_overwrite(overwrite), m_parser(new Parser),
      m_writer(new Writer{*this, {}, {}, {}, {}, {}})
{
    m_parser->xml = XML_ParserCreateNS(nullptr, kNamespaceSeparator);
    XML_SetUserData(m_parser->xml, m_parser.get());
    XML_SetElementHandler(m_parser->xml, &Parser::Start, &Parser::End);
    XML_SetCharacterDataHandler(m_parser->xml, &Parser::Text);
    XML_SetEntityDeclHandler(m_parser->xml, &Parser::Entity);
    m_pipeline = std::make_unique<ChunkPipeline<Batch>>(
        [this](const std::string& chunk, bool last, Batch& batch) { m_parser->Read(chunk, last, batch); },
        [this](Batch& batch) { return Write(batch); });
}

GpxHeights::~GpxHeights()
{
    m_pipeline.reset();   // the chunk being parsed, if any, uses the parser
    XML_ParserFree(m_parser->xml);
}

bool GpxHeights::Feed(const char* data, std::size_t size)
{
    if (!m_problem.empty())
        return false;
    if (!m_checkedStart)
    {
        // The encoding is told by the first two bytes, however few a read
        // gives: a first byte alone waits for the second.
        m_start.append(data, size);
        if (m_start.size() < 2)
            return true;
        m_checkedStart = true;
        if (!CheckEncoding())
            return false;
        const std::string start = std::move(m_start);
        return m_pipeline->Feed(start.data(), start.size());
    }
    return m_pipeline->Feed(data, size);
}

bool GpxHeights::CheckEncoding()
{
    // Heights are written as ASCII, which a 16-bit encoding cannot take.
    const unsigned char a = m_start.empty() ? 1 : static_cast<unsigned char>(m_start[0]);
    const unsigned char b = m_start.size() > 1 ? static_cast<unsigned char>(m_start[1]) : 1;
    if ((a == 0xFE && b == 0xFF) || (a == 0xFF && b == 0xFE) || a == 0 || b == 0)
    {
        m_problem = "a GPX file in UTF-16 cannot be rewritten here; save it as UTF-8 first";
        return false;
    }
    return true;
}

bool GpxHeights::Finish()
{
    if (!m_problem.empty())
        return false;
    if (!m_checkedStart && !m_start.empty())
    {
        // An input of one byte.
        m_checkedStart = true;
        if (!CheckEncoding())
            return false;
        const std::string start = std::move(m_start);
        if (!m_pipeline->Feed(start.data(), start.size()))
            return false;
    }
    if (!m_pipeline->Finish())
        return false;
    if (!m_rootSeen)
    {
        m_problem = "not a GPX file: it holds no element";
        return false;
    }
    return true;
}

bool GpxHeights::Write(Batch& batch)
{
    if (!batch.problem.empty())
    {
        m_problem = batch.problem;
        return false;
    }
    m_rootSeen = batch.rootSeen;
    m_writer->Write(batch);
    return true;
}
