// A CSV table of points, an elevation column added, a record at a time.
#include "points/CsvHeights.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "files/TextSink.h"
#include "points/Coordinates.h"
#include "points/PointHeights.h"
#include "points/PointsJob.h"

namespace
{
// The scan of a record, a character at a time (RFC 4180): a quote opens a
// quoted cell only at a cell's start; in one, two quotes are a quote and
// one closes it.
enum State
{
    kCellStart,
    kUnquoted,
    kQuoted,
    kQuoteInQuoted,
};

// The separators a first record may use.
bool AnySeparator(char c)
{
    return c == ',' || c == ';' || c == '\t';
}

std::string Lower(std::string_view s)
{
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string_view Trim(std::string_view s)
{
    return Coordinates::Trim(s, Coordinates::kCellBlanks);
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
}

CsvHeights::CsvHeights(PointHeights& heights, TextSink& out, PointsReport& report, bool lonLat)
    : CsvHeights(heights, out, report, Columns{lonLat, wxString(), wxString(), false})
{
}

CsvHeights::CsvHeights(PointHeights& heights, TextSink& out, PointsReport& report, const Columns& columns)
    : PointsReader(heights, out, report), m_columns(columns),
      m_pipeline([this](const std::string& chunk, bool atEnd, Batch& batch) { Read(chunk, atEnd, batch); },
                 [this](Batch& batch) { return Write(batch); })
{
}

bool CsvHeights::ParseNumber(std::string_view cell, double& value)
{
    return Coordinates::Read(cell, value, Coordinates::kCellBlanks);
}

bool CsvHeights::Number(std::string_view cell, double& value) const
{
    // 44,2706 in a table of semicolons or tabs: the comma can be nothing
    // but the decimal mark.
    const std::size_t comma = m_separator == ',' ? std::string_view::npos : cell.find(',');
    if (comma == std::string_view::npos || cell.find_first_of(".,", comma + 1) != std::string_view::npos ||
        cell.find('.') != std::string_view::npos || cell.size() > 64)
        return ParseNumber(cell, value);
    char text[64];
    std::memcpy(text, cell.data(), cell.size());
    text[comma] = '.';
    return ParseNumber(std::string_view(text, cell.size()), value);
}

std::string CsvHeights::ColumnName(std::string_view cell)
{
    // ASCII letters in either case; others as they are, whatever the locale.
    std::string name = Lower(Trim(cell));
    // A unit after the name: "latitude (deg)", "lat [°]", "lat_deg".
    const std::size_t bracket = name.find_first_of("([");
    if (bracket != std::string::npos && bracket > 0)
        name = std::string(Trim(std::string_view(name).substr(0, bracket)));
    for (const char* unit : {"_degrees", "_deg", "_dd", "_wgs84", " degrees", " deg", "\xC2\xB0"})
    {
        const std::size_t n = std::strlen(unit);
        if (name.size() > n && name.compare(name.size() - n, n, unit) == 0)
            name = std::string(Trim(std::string_view(name).substr(0, name.size() - n)));
    }
    return name;
}

template <class EachCell>
void CsvHeights::ForEachCell(std::string_view text, EachCell each) const
{
    std::string cell;
    int state = kCellStart;
    // A separator ends the cell; false from `each` ends the walk.
    const auto endCell = [&] {
        const bool more = each(cell);
        cell.clear();
        state = kCellStart;
        return more;
    };
    for (const char c : text)
    {
        const bool separator = m_started ? c == m_separator : AnySeparator(c);
        switch (state)
        {
        case kCellStart:
            if (c == '"')
            {
                state = kQuoted;
                continue;
            }
            state = kUnquoted;
            [[fallthrough]];
        case kUnquoted:
            if (separator)
            {
                if (!endCell())
                    return;
            }
            else
                cell += c;
            break;
        case kQuoted:
            if (c == '"')
                state = kQuoteInQuoted;
            else
                cell += c;
            break;
        case kQuoteInQuoted:
            if (c == '"')
            {
                cell += '"';
                state = kQuoted;
            }
            else if (separator)
            {
                if (!endCell())
                    return;
            }
            else
            {
                cell += c;   // text after a closing quote: kept, as written
                state = kUnquoted;
            }
            break;
        }
    }
    each(cell);
}

void CsvHeights::Cells(std::string_view text, int upTo, std::vector<std::string>& cells) const
{
    cells.clear();
    ForEachCell(text, [&](const std::string& cell) {
        cells.push_back(cell);
        return upTo < 0 || static_cast<int>(cells.size()) <= upTo;
    });
}

void CsvHeights::Read(const std::string& chunk, bool atEnd, Batch& batch)
{
    m_batch = &batch;
    // Input once refused is read no further: its records cannot be taken.
    if (m_refused.empty())
    {
        m_pending.append(chunk);
        if (!TakeRecords(atEnd))
            m_refused = batch.problem;
    }
    batch.problem = m_refused;
    batch.separator = m_separator;
    batch.quotedHeader = m_quotedHeader;
    batch.eleColumn = m_eleColumn >= 0;
    m_batch = nullptr;
}

bool CsvHeights::TakeRecords(bool atEnd)
{
    std::size_t start = 0;
    std::size_t i = m_scanned;
    int state = m_state;
    const char* const p = m_pending.data();
    const std::size_t n = m_pending.size();
    // The record from start up to `stop` (its line feed, or the input's
    // end), a carriage return before the stop belonging to its line
    // ending; the next record starts at `next`.
    const auto take = [&](std::size_t stop, std::size_t next) {
        std::size_t textEnd = stop;
        if (textEnd > start && p[textEnd - 1] == '\r')
            --textEnd;
        const bool taken =
            Record(std::string_view(p + start, textEnd - start), std::string_view(p + textEnd, next - textEnd));
        start = next;
        return taken;
    };
    while (i < n)
    {
        if (state == kCellStart && i == start)
        {
            // A record with no quote ends at the next line feed: found by
            // memchr rather than a character at a time.
            const char* const feed = static_cast<const char*>(std::memchr(p + i, '\n', n - i));
            if (feed && !std::memchr(p + i, '"', static_cast<std::size_t>(feed - (p + i))))
            {
                i = static_cast<std::size_t>(feed - p) + 1;
                if (!take(i - 1, i))
                    return false;
                continue;
            }
        }
        const char c = p[i];
        const bool separator = m_started ? c == m_separator : AnySeparator(c);
        bool end = false;
        switch (state)
        {
        case kCellStart:
            state = c == '"' ? kQuoted : separator ? kCellStart : c == '\n' ? (end = true, kCellStart) : kUnquoted;
            break;
        case kUnquoted:
            state = separator ? kCellStart : c == '\n' ? (end = true, kCellStart) : kUnquoted;
            break;
        case kQuoted:
            state = c == '"' ? kQuoteInQuoted : kQuoted;
            break;
        case kQuoteInQuoted:
            state = c == '"' ? kQuoted : separator ? kCellStart : c == '\n' ? (end = true, kCellStart) : kUnquoted;
            break;
        }
        ++i;
        if (!end)
            continue;
        if (!take(i - 1, i))   // the line feed at i - 1
            return false;
        state = kCellStart;
    }
    if (atEnd && start < n && state == kQuoted)
    {
        // A quote opened and never closed took the rest of the table into
        // one cell: no record after it can be told apart.
        m_batch->problem = wxString::Format("line %zu opens a quoted cell that is never closed", m_line);
        return false;
    }
    if (atEnd && start < n && !take(n, n))
        return false;
    // The batch takes the bytes its records lie in; what is left of a
    // record not yet ended stays, in the batch's emptied buffer.
    m_batch->bytes.assign(m_pending, start, std::string::npos);
    std::swap(m_pending, m_batch->bytes);
    m_scanned = m_pending.size();
    m_state = state;
    if (m_pending.size() > kLongestRecord)
    {
        m_batch->problem = wxString::Format("line %zu is longer than %zu MB: not a table of points", m_line,
                                           kLongestRecord >> 20);
        return false;
    }
    return true;
}

bool CsvHeights::FirstRecord(std::string_view text)
{
    // The separator that the first record uses most, tab and then
    // semicolon before comma when they tie.
    std::size_t counts[3] = {0, 0, 0};
    const char separators[3] = {'\t', ';', ','};
    bool quoted = false;
    for (std::size_t k = 0; k < text.size(); ++k)
    {
        const char c = text[k];
        if (c == '"')
            quoted = !quoted;
        else if (!quoted)
            for (int s = 0; s < 3; ++s)
                counts[s] += c == separators[s];
    }
    int best = 2;
    for (int s = 1; s >= 0; --s)
        if (counts[s] >= counts[best] && counts[s] > 0)
            best = s;
    m_separator = separators[best];
    m_started = true;

    // A header when no cell is a number, and some cell is not empty; its
    // coordinate columns by their names. A cell at a time: a first line of
    // millions of cells holds one cell's text in memory, not all of them.
    const std::string latWanted = ColumnName(m_columns.latitude.utf8_str().data());
    const std::string lonWanted = ColumnName(m_columns.longitude.utf8_str().data());
    long latNumber = 0, lonNumber = 0;
    const bool latByNumber = m_columns.latitude.ToLong(&latNumber) && latNumber >= 1 && latNumber <= 100000;
    const bool lonByNumber = m_columns.longitude.ToLong(&lonNumber) && lonNumber >= 1 && lonNumber <= 100000;
    bool anyNumber = false, anyText = false;
    int latByName = -1, lonByName = -1, eleByName = -1, column = 0;
    ForEachCell(text, [&](const std::string& cell) {
        double value = 0;
        anyNumber |= Number(cell, value);
        const std::string_view trimmed = Trim(cell);
        anyText |= !trimmed.empty();
        if (trimmed.size() <= 64)
        {
            const std::string name = ColumnName(trimmed);
            const bool lat = latWanted.empty() || latByNumber ? name == "lat" || name == "latitude" || name == "y"
                                                              : name == latWanted;
            const bool lon = lonWanted.empty() || lonByNumber
                                 ? name == "lon" || name == "lng" || name == "long" || name == "longitude" || name == "x"
                                 : name == lonWanted;
            if (latByName < 0 && lat)
                latByName = column;
            if (lonByName < 0 && lon)
                lonByName = column;
            if (eleByName < 0 && (name == "elevation" || name == "ele" || name == "altitude"))
                eleByName = column;
        }
        ++column;
        return !anyNumber;   // one number makes it data: no need to read on
    });
    m_header = anyText && !anyNumber;
    m_latColumn = latByNumber ? static_cast<int>(latNumber) - 1 : m_columns.lonLat ? 1 : 0;
    m_lonColumn = lonByNumber ? static_cast<int>(lonNumber) - 1 : m_columns.lonLat ? 0 : 1;
    const bool byName = (!latWanted.empty() && !latByNumber) || (!lonWanted.empty() && !lonByNumber);
    if (!m_header && byName)
    {
        m_batch->problem = "the first line is no header, so no column can be found by its name";
        return false;
    }
    if (!m_header)
        return true;
    if (!latByNumber)
        m_latColumn = latByName;
    if (!lonByNumber)
        m_lonColumn = lonByName;
    if (m_latColumn < 0)
        m_batch->problem = latWanted.empty() || latByNumber
                               ? wxString("the header names no latitude column (lat, latitude or y)")
                               : wxString::Format("the header names no column %s", m_columns.latitude);
    else if (m_lonColumn < 0)
        m_batch->problem = lonWanted.empty() || lonByNumber
                               ? wxString("the header names no longitude column (lon, lng, long, longitude or x)")
                               : wxString::Format("the header names no column %s", m_columns.longitude);
    if (!m_batch->problem.empty())
        return false;
    // A table with heights of its own gets them there, not in a new column.
    m_eleColumn = eleByName != m_latColumn && eleByName != m_lonColumn ? eleByName : -1;
    // The new cell is quoted as the header's last one is.
    const std::string_view last = Trim(text.substr(text.find_last_of(m_separator) == std::string_view::npos
                                                       ? 0
                                                       : text.find_last_of(m_separator) + 1));
    m_quotedHeader = !last.empty() && last.front() == '"';
    return true;
}

void CsvHeights::Hold(Held::Kind kind, std::string_view text, std::string_view ending, bool firstLine)
{
    Held held{kind,
              false,
              false,
              false,
              static_cast<std::uint32_t>(ending.size()),
              static_cast<std::size_t>(text.data() - m_pending.data()),
              static_cast<std::uint32_t>(text.size()),
              0,
              0,
              0,
              0};
    if (kind == Held::Data && !text.empty())
    {
        std::string_view content = text;
        if (firstLine && content.substr(0, kByteOrderMark.size()) == kByteOrderMark)
            content.remove_prefix(kByteOrderMark.size());
        held.readable = Coordinates(content, held.latitude, held.longitude);
        if (held.readable)
            m_batch->tiles.Add(held.latitude, held.longitude);
        std::size_t at = 0, size = 0;
        if (m_eleColumn >= 0 && CellSpan(content, m_eleColumn, at, size))
        {
            held.hasEleCell = true;
            const std::string_view cell = Trim(content.substr(at, size));
            held.eleEmpty = cell.empty() || cell == "\"\"";
            held.eleAt = static_cast<std::uint32_t>(at + (content.data() - text.data()));   // after a byte-order mark
            held.eleSize = static_cast<std::uint32_t>(size);
        }
    }
    m_batch->records.push_back(held);
}

bool CsvHeights::Record(std::string_view text, std::string_view ending)
{
    const std::size_t line = m_line;
    m_line += 1 + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    if (!m_started)
    {
        std::string_view content = text;
        if (content.substr(0, kByteOrderMark.size()) == kByteOrderMark)
            content.remove_prefix(kByteOrderMark.size());
        if (content.empty())
        {
            Hold(Held::Verbatim, text, ending, false);   // blank lines before the table, kept as they are
            return true;
        }
        if (!FirstRecord(content))
            return false;
        if (m_header)
        {
            Hold(Held::Header, text, ending, false);
            return true;
        }
        // A first record of data: on as any other.
    }
    Hold(Held::Data, text, ending, line == 1);
    if (!text.empty() && !m_batch->records.back().readable)
    {
        ++m_batch->unreadable;
        if (m_batch->unreadableLines.size() < PointsReport::kUnreadableNamed)
            m_batch->unreadableLines.push_back(line);
    }
    return true;
}

bool CsvHeights::Coordinates(std::string_view content, double& latitude, double& longitude)
{
    const int last = std::max(m_latColumn, m_lonColumn);
    std::string_view latCell, lonCell;
    if (content.find('"') == std::string_view::npos)
    {
        // No quotes, the common case: the cells lie between separators.
        std::size_t from = 0;
        for (int k = 0; k <= last; ++k)
        {
            if (from > content.size())
                return false;   // fewer cells than the columns named
            const std::size_t at = content.find(m_separator, from);
            const std::string_view cell = content.substr(from, at == std::string_view::npos ? at : at - from);
            if (k == m_latColumn)
                latCell = cell;
            if (k == m_lonColumn)
                lonCell = cell;
            from = at == std::string_view::npos ? content.size() + 1 : at + 1;
        }
    }
    else
    {
        Cells(content, last, m_cells);
        if (static_cast<int>(m_cells.size()) <= last)
            return false;
        latCell = m_cells[m_latColumn];
        lonCell = m_cells[m_lonColumn];
    }
    return Number(latCell, latitude) && Number(lonCell, longitude) && Coordinates::OnGlobe(latitude, longitude);
}

bool CsvHeights::CellSpan(std::string_view content, int column, std::size_t& at, std::size_t& size) const
{
    // The cells' bounds, quotes heeded: a separator inside quotes is text.
    int k = 0;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= content.size(); ++i)
    {
        if (i < content.size() && content[i] == '"')
            quoted = !quoted;
        if (i < content.size() && (quoted || content[i] != m_separator))
            continue;
        if (k == column)
        {
            at = start;
            size = i - start;
            return true;
        }
        ++k;
        start = i + 1;
    }
    return false;
}

bool CsvHeights::Write(Batch& batch)
{
    m_report.unreadable += batch.unreadable;
    for (const std::size_t line : batch.unreadableLines)
        if (m_report.unreadableLines.size() < PointsReport::kUnreadableNamed)
            m_report.unreadableLines.push_back(line);
    if (!batch.problem.empty())
    {
        m_problem = batch.problem;
        return false;
    }
    const char* const bytes = batch.bytes.data();
    const std::vector<Held>& records = batch.records;
    if (m_collect)
    {
        for (const Held& held : records)
            if (held.kind == Held::Data && held.textSize > 0 && held.readable)
            {
                ++m_report.points;
                m_collect->push_back({held.latitude, held.longitude});
            }
        return true;
    }
    // Points that wander over more tiles than memory holds, or over GeoTIFF
    // tiles (read a block at a time), get their heights first, a tile or a
    // block at a time; the others as they are written,
    // the samples of each fetched a few records ahead.
    const bool first = (batch.tiles.Wanders() || m_heights.ReadsBlocks()) && !batch.eleColumn;
    m_queries.clear();
    if (first)
    {
        for (const Held& held : records)
            if (held.kind == Held::Data && held.textSize > 0 && held.readable)
                m_queries.push_back({held.latitude, held.longitude, std::nullopt});
        m_heights.LookupAll(m_queries, m_report);
    }
    std::size_t next = 0;
    for (std::size_t k = 0; k < records.size(); ++k)
    {
        if (!first && k + PointHeights::kBatch < records.size() && records[k + PointHeights::kBatch].readable)
            m_heights.Prefetch(records[k + PointHeights::kBatch].latitude, records[k + PointHeights::kBatch].longitude);
        const Held& held = records[k];
        if (batch.eleColumn && held.kind != Held::Verbatim)
        {
            WriteInOwnColumn(bytes, held, batch.separator);
            continue;
        }
        m_out.Bytes(bytes + held.textAt, held.textSize);
        if (held.kind == Held::Header)
        {
            m_out.Char(batch.separator);
            m_out.Bytes(batch.quotedHeader ? "\"elevation\"" : "elevation", batch.quotedHeader ? 11 : 9);
        }
        else if (held.kind == Held::Data && held.textSize > 0)   // a blank line has no cells to add one to
        {
            m_out.Char(batch.separator);
            if (held.readable)
            {
                ++m_report.points;
                if (const std::optional<double> height = first ? m_queries[next++].height
                                                            : m_heights.Lookup(held.latitude, held.longitude, m_report))
                    m_out.Height(*height);
            }
        }
        m_out.Bytes(bytes + held.textAt + held.textSize, held.endingSize);
    }
    return true;
}

void CsvHeights::WriteInOwnColumn(const char* bytes, const Held& held, char separator)
{
    // The header and the records are written as they are, but for the
    // elevation cell of a point that gets a height: an empty one, or any
    // with --overwrite. A record without that cell has one added.
    const char* const text = bytes + held.textAt;
    const bool point = held.kind == Held::Data && held.textSize > 0 && held.readable;
    if (point)
        ++m_report.points;
    const bool replace = point && (!held.hasEleCell || held.eleEmpty || m_columns.overwrite);
    if (point && !replace)
        ++m_report.kept;
    const std::optional<double> height = replace ? m_heights.Lookup(held.latitude, held.longitude, m_report) : std::nullopt;
    if (!height || !held.hasEleCell)
    {
        m_out.Bytes(text, held.textSize);
        if (held.kind == Held::Data && held.textSize > 0 && !held.hasEleCell)
        {
            m_out.Char(separator);
            if (height)
                m_out.Height(*height);
        }
    }
    else
    {
        m_out.Bytes(text, held.eleAt);
        m_out.Height(*height);
        m_out.Bytes(text + held.eleAt + held.eleSize, held.textSize - held.eleAt - held.eleSize);
    }
    m_out.Bytes(text + held.textSize, held.endingSize);
}
