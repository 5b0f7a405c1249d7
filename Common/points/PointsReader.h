#ifndef KV_POINTS_READER_H
#define KV_POINTS_READER_H

#include <cstddef>

#include <wx/string.h>

class PointHeights;
struct PointsReport;
class TextSink;

/// A file of points read as it streams by and written back with heights:
/// each reader takes its input a chunk at a time, looks up its points in
/// `heights`, writes to `out` and counts into `report`.
class PointsReader
{
public:
    PointsReader(PointHeights& heights, TextSink& out, PointsReport& report)
        : m_heights(heights), m_out(out), m_report(report)
    {
    }
    virtual ~PointsReader() = default;
    PointsReader(const PointsReader&) = delete;
    PointsReader& operator=(const PointsReader&) = delete;

    /// The next bytes of the input. False when it cannot be read as the
    /// reader's kind of file (Problem says why); nothing more may be fed then.
    virtual bool Feed(const char* data, std::size_t size) = 0;
    /// The end of the input.
    virtual bool Finish() = 0;
    /// Why Feed or Finish refused the input.
    const wxString& Problem() const { return m_problem; }

protected:
    PointHeights& m_heights;
    TextSink& m_out;
    PointsReport& m_report;
    wxString m_problem;
};

#endif
