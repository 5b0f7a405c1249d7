#ifndef KV_CSV_HEIGHTS_H
#define KV_CSV_HEIGHTS_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <wx/string.h>

class PointHeights;
struct PointsReport;
class TextSink;

/// A CSV table of points with an elevation column added, read and written
/// a record at a time, so that memory does not grow with the table.
///
/// The separator is the first record's most frequent one of comma,
/// semicolon and tab; quoted fields follow RFC 4180. A first record none of
/// whose cells is a number is a header, whose lat/latitude/y and
/// lon/lng/long/longitude/x columns hold the coordinates; without one the
/// first two columns are latitude and longitude (or the other way round).
/// Every record is written back byte for byte, its line ending included,
/// with the separator and the height (or "elevation" on the header) before
/// the line ending; a height that is not known is an empty cell.
class CsvHeights
{
public:
    /// A record longer than this is refused: no table of points has one.
    static constexpr std::size_t kLongestRecord = std::size_t(16) << 20;

    CsvHeights(PointHeights& heights, TextSink& out, PointsReport& report, bool lonLat);

    /// The next bytes of the input. False when it cannot be a table of
    /// points (Problem says why); nothing more may be fed then.
    bool Feed(const char* data, std::size_t size);
    /// The end of the input: its last record, even without a line ending.
    bool Finish();
    /// Why Feed or Finish refused the input.
    const wxString& Problem() const { return m_problem; }

    /// A cell's text as a coordinate: "." for the decimal mark, blanks
    /// around it, a leading + allowed; nothing else. False for anything
    /// that is not a finite number.
    static bool ParseNumber(std::string_view cell, double& value);

private:
    /// Takes the complete records at the start of the pending bytes.
    bool TakeRecords(bool atEnd);
    /// One record: its bytes without the line ending, and the ending.
    bool Record(std::string_view text, std::string_view ending);
    /// The first record: separator, header, columns.
    bool FirstRecord(std::string_view text);
    /// The cells of a record, unquoted, at most `upTo` + 1 of them (all
    /// for a negative `upTo`).
    void Cells(std::string_view text, int upTo, std::vector<std::string>& cells) const;
    /// A data record's coordinates; false when they cannot be read.
    bool Coordinates(std::string_view content, double& latitude, double& longitude);
    /// Looks up and writes the records held in m_batch, in order.
    void WriteBatch();

    /// A data record read and waiting for its height: its bytes (in
    /// m_pending) and its point.
    struct Held
    {
        std::string_view text, ending;
        bool readable;
        double latitude, longitude;
    };

    PointHeights& m_heights;
    TextSink& m_out;
    PointsReport& m_report;
    bool m_lonLat;
    std::string m_pending;      ///< input bytes not yet taken as records
    std::size_t m_scanned = 0;  ///< how far into m_pending the scan for a record's end has got
    int m_state = 0;            ///< the scan's state at m_scanned
    bool m_started = false;     ///< the first record has been taken
    char m_separator = ',';
    bool m_header = false;
    bool m_quotedHeader = false;
    int m_latColumn = 0, m_lonColumn = 1;
    std::size_t m_line = 1;     ///< the line the next record starts on
    std::vector<std::string> m_cells;
    std::vector<Held> m_batch;
    wxString m_problem;
};

#endif
