#ifndef KV_GPX_HEIGHTS_H
#define KV_GPX_HEIGHTS_H

#include <cstddef>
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
    ~GpxHeights();
    GpxHeights(const GpxHeights&) = delete;
    GpxHeights& operator=(const GpxHeights&) = delete;

    /// The next bytes of the input. False when it is not a GPX file that
    /// can be rewritten (Problem says why).
    bool Feed(const char* data, std::size_t size);
    /// The end of the input.
    bool Finish();
    const wxString& Problem() const { return m_problem; }

    struct Point;   // the point being read
    struct Parser;  // expat's callbacks

private:
    bool Parse(const char* data, std::size_t size, bool last);
    /// Writes the held bytes before absolute offset `upTo`, with the edits
    /// that fall among them.
    void Flush(std::size_t upTo);

    PointHeights& m_heights;
    TextSink& m_out;
    PointsReport& m_report;
    bool m_overwrite;
    void* m_parser = nullptr;
    std::string m_held;          ///< input bytes from m_heldFrom, kept until written
    std::size_t m_heldFrom = 0;
    std::size_t m_written = 0;   ///< the input before this offset has been written
    std::size_t m_fed = 0;
    bool m_checkedStart = false;
    wxString m_problem;
    friend struct Parser;
};

#endif
