#ifndef KV_GPX_HEIGHTS_H
#define KV_GPX_HEIGHTS_H

#include <cstddef>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <wx/string.h>

class PointHeights;
struct PointsReport;
class TextSink;

/// A GPX file (1.0 or 1.1) with <ele> set on its waypoints, route points
/// and track points, rewritten in place: expat reads it as it streams by,
/// and the output is the input's own bytes with only the <ele> elements
/// added or changed, so that namespaces, extensions, attributes, comments,
/// layout and encoding stay as they were. A new <ele> is the point's first
/// child, as the schema orders it, indented as the point's next child is.
class GpxHeights
{
public:
    /// `overwrite`: every point gets the terrain's height; otherwise only
    /// the points without an <ele>. A point with no height keeps what it had.
    GpxHeights(PointHeights& heights, TextSink& out, PointsReport& report, bool overwrite);
    /// Waits for the chunk being parsed, if any.
    ~GpxHeights();
    GpxHeights(const GpxHeights&) = delete;
    GpxHeights& operator=(const GpxHeights&) = delete;

    /// The next bytes of the input. False when it is not a GPX file that
    /// can be rewritten (Problem says why).
    bool Feed(const char* data, std::size_t size);
    /// The end of the input.
    bool Finish();
    const wxString& Problem() const { return m_problem; }

    struct Point;    // a point as it is read
    struct Batch;    // what parsing a chunk hands to the writing side
    struct Parser;   // the reading side: expat and its callbacks
    struct Writer;   // the writing side: heights, edits, counts

private:
    /// The parser's batch to fill, made from the buffers of the last one
    /// written, emptied.
    void NewBatch();
    /// Starts parsing m_chunk on a second thread (on this one, later, when
    /// no thread can be started).
    void StartReading(bool last);
    /// The batch of the chunk being parsed, once it is (an empty one when
    /// none is).
    Batch Collect();
    /// Writes a batch; false, writing nothing, for a batch whose input was
    /// refused.
    bool Write(Batch& batch);

    PointHeights& m_heights;
    TextSink& m_out;
    PointsReport& m_report;
    bool m_overwrite;
    bool m_checkedStart = false;
    wxString m_problem;
    std::size_t m_written = 0;   ///< the input before this offset has been written
    std::unique_ptr<Parser> m_parser;
    std::unique_ptr<Writer> m_writer;
    std::string m_chunk;         ///< the chunk to parse next
    /// The chunk being parsed; last, so that it is waited for before the
    /// members it uses go.
    std::future<void> m_reading;
};

#endif
