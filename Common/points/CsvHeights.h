#ifndef KV_CSV_HEIGHTS_H
#define KV_CSV_HEIGHTS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <wx/string.h>

#include "points/ChunkPipeline.h"
#include "points/PointHeights.h"
#include "points/PointsReader.h"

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
///
/// The records of one chunk of input are split and their coordinates read
/// on a second thread while the heights of the chunk before are looked up
/// and written on the caller's (ChunkPipeline).
class CsvHeights : public PointsReader
{
public:
    /// Which columns hold what, when the table's own header or order does
    /// not say it as this reader expects.
    struct Columns
    {
        /// Without a header: longitude in the first column, latitude in the second.
        bool lonLat = false;
        /// The latitude's and longitude's columns: a header's name (in any
        /// letter case), or a number counted from 1; empty for the usual.
        wxString latitude, longitude;
        /// An elevation column the table has already: its heights are
        /// replaced, not only its empty cells filled.
        bool overwrite = false;
    };

    /// A record longer than this is refused: no table of points has one.
    static constexpr std::size_t kLongestRecord = std::size_t(16) << 20;

    CsvHeights(PointHeights& heights, TextSink& out, PointsReport& report, bool lonLat);
    CsvHeights(PointHeights& heights, TextSink& out, PointsReport& report, const Columns& columns);

    bool Feed(const char* data, std::size_t size) override { return m_pipeline.Feed(data, size); }
    /// The end of the input: its last record, even without a line ending.
    bool Finish() override { return m_pipeline.Finish(); }

    /// One readable point of the table, in the table's order.
    struct Position
    {
        double latitude, longitude;
    };
    /// From now on the table's points are only collected into `into`, in
    /// their order (and counted in the report, unreadable ones too):
    /// nothing is looked up or written. For those who need the way the
    /// points make, not the table back.
    void CollectInto(std::vector<Position>* into) { m_collect = into; }

    /// A cell's text as a coordinate: "." for the decimal mark, blanks
    /// around it, a leading + allowed; nothing else. False for anything
    /// that is not a finite number.
    static bool ParseNumber(std::string_view cell, double& value);
    /// A column's name as a header spells it, reduced to what it names:
    /// "Latitude (deg)", "lat_deg" and " LAT " are "latitude" or "lat".
    static std::string ColumnName(std::string_view cell);

private:
    /// A record read and waiting to be written: its text and its line
    /// ending, which follows it, as offsets in its batch's bytes; and what
    /// is added before the line ending.
    struct Held
    {
        enum Kind : unsigned char
        {
            Verbatim,   ///< written as it is (blank lines before the table)
            Header,     ///< the separator and "elevation" added
            Data,       ///< the separator and the height added (nothing to a blank line)
        };
        // Packed into 48 bytes: a batch holds tens of thousands.
        Kind kind;
        bool readable;
        /// Data with an elevation column of its own: that cell's bytes in the
        /// record (from the record's start), and whether it holds nothing.
        bool hasEleCell;
        bool eleEmpty;
        std::uint32_t endingSize;
        std::size_t textAt;
        std::uint32_t textSize;   ///< a record is at most kLongestRecord
        std::uint32_t eleAt;
        double latitude, longitude;
        std::uint32_t eleSize;
    };
    /// What reading one chunk hands to the writing side.
    struct Batch
    {
        std::string bytes;   ///< the input the records lie in
        std::vector<Held> records;
        std::size_t unreadable = 0;
        std::vector<std::size_t> unreadableLines;   ///< the first few of them
        wxString problem;    ///< why the input cannot be a table of points
        char separator = ',';
        bool quotedHeader = false;   ///< the header's added cell is quoted
        bool eleColumn = false;      ///< the table has its own elevation column
        PointHeights::TileCount tiles;   ///< the tiles its points visit, counted as they are read

        /// Empty, its buffers kept for the next chunk.
        void Clear()
        {
            bytes.clear();
            records.clear();
            unreadable = 0;
            unreadableLines.clear();
            problem.clear();
            tiles = PointHeights::TileCount();
        }
    };

    // The reading side: only ever one chunk at a time, on whichever thread.

    /// Takes the complete records of m_pending plus `chunk` (all of them at
    /// the end of the input) into `batch`.
    void Read(const std::string& chunk, bool atEnd, Batch& batch);
    /// Takes the complete records at the start of the pending bytes.
    bool TakeRecords(bool atEnd);
    /// One record: its bytes without the line ending, and the ending.
    bool Record(std::string_view text, std::string_view ending);
    /// The first record: separator, header, columns.
    bool FirstRecord(std::string_view text);
    /// Hands each cell of a record, unquoted, to `each` until it says false.
    template <class EachCell>
    void ForEachCell(std::string_view text, EachCell each) const;
    /// The cells of a record, unquoted, at most `upTo` + 1 of them (all
    /// for a negative `upTo`).
    void Cells(std::string_view text, int upTo, std::vector<std::string>& cells) const;
    /// A data record's coordinates; false when they cannot be read.
    bool Coordinates(std::string_view content, double& latitude, double& longitude);
    /// A cell as a coordinate, with a decimal comma where the separator
    /// leaves it unambiguous (a semicolon or a tab).
    bool Number(std::string_view cell, double& value) const;
    /// The bytes of cell `column` of a record, quotes included; false when
    /// the record has fewer cells.
    bool CellSpan(std::string_view content, int column, std::size_t& at, std::size_t& size) const;
    /// Adds a record to the batch; a data record's coordinates are read
    /// (after a byte-order mark, on the first line).
    void Hold(Held::Kind kind, std::string_view text, std::string_view ending, bool firstLine);

    // The writing side, on the caller's thread.

    /// Looks up and writes a batch's records, in order; false, writing
    /// nothing, for a batch whose input was refused.
    bool Write(Batch& batch);
    /// Writes a record of a table with its own elevation column.
    void WriteInOwnColumn(const char* bytes, const Held& held, char separator);

    Columns m_columns;
    int m_eleColumn = -1;   ///< the table's own elevation column, if any

    // The reading side's own.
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
    Batch* m_batch = nullptr;   ///< the batch being filled
    /// The writing side's: the heights of the batch being written.
    std::vector<PointHeights::Query> m_queries;
    wxString m_refused;         ///< why the input was refused, once it was
    std::vector<Position>* m_collect = nullptr;

    /// Last, so that the chunk being read is waited for before the members
    /// it uses go.
    ChunkPipeline<Batch> m_pipeline;
};

#endif
