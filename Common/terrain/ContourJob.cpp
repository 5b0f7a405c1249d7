#include "terrain/ContourJob.h"

#include <cmath>
#include <functional>
#include <memory>
#include <limits>
#include <vector>

#include "files/FormatNumber.h"
#include "files/TextSink.h"
#include "files/kvwxFileCommon.h"
#include "terrain/ContourShapefile.h"
#include "tiles/HGTList.h"

namespace
{
// The lines as an RFC 7946 FeatureCollection, a feature a line.
class GeoJsonLines
{
public:
    explicit GeoJsonLines(TextSink& out) : m_out(out) {}
    void Begin() { Text("{\"type\":\"FeatureCollection\",\"features\":[\n"); }
    void Line(const ContourLine& line)
    {
        char number[kFormatNumberBufferSize];
        Text(m_first ? "{\"type\":\"Feature\",\"properties\":{\"elevation\":" : ",\n{\"type\":\"Feature\",\"properties\":{\"elevation\":");
        m_first = false;
        m_out.Bytes(number, FormatShortestTo(number, line.elevation));
        Text(line.index ? ",\"index\":true}" : ",\"index\":false}");
        Text(",\"geometry\":{\"type\":\"LineString\",\"coordinates\":[");
        for (std::size_t k = 0; k < line.points.size(); ++k)
        {
            Text(k ? ",[" : "[");
            m_out.Bytes(number, FormatFixedTo(number, line.points[k].first, 0, 7));
            Text(",");
            m_out.Bytes(number, FormatFixedTo(number, line.points[k].second, 0, 7));
            Text("]");
        }
        Text("]}}");
    }
    void End() { Text(m_first ? "]}\n" : "\n]}\n"); }

private:
    void Text(const char* s) { m_out.Bytes(s, std::char_traits<char>::length(s)); }
    TextSink& m_out;
    bool m_first = true;
};

// Where the lines go: a file of one format, put in place once whole.
class LineWriter
{
public:
    virtual ~LineWriter() = default;
    virtual void Line(const ContourLine& line) = 0;
    /// A write has failed: nothing more is worth tracing.
    virtual bool Failed() const = 0;
    /// Ends the output: kept and still wanted, it takes its name; false,
    /// reported, when it could not be written.
    virtual bool Finish(bool keep, const std::function<bool()>& stillWanted) = 0;
};

class GeoJsonWriter : public LineWriter
{
public:
    bool Open(const ContourJob& job)
    {
        m_name = job.output == "-" ? wxString("standard output") : job.output;
        if (!m_target.Open(job.output, job.outputMode, job.sync))
            return false;
        m_out.Attach(m_target.Stream());
        m_lines.Begin();
        return true;
    }
    void Line(const ContourLine& line) override { m_lines.Line(line); }
    bool Failed() const override { return m_out.Failed(); }
    bool Finish(bool keep, const std::function<bool()>& stillWanted) override
    {
        const bool failed = m_out.Failed();
        if (keep && !failed)
            m_lines.End();
        bool written = keep && !failed ? m_out.Flush() : !failed;
        written = m_target.Finish(keep && !failed, stillWanted) && written;
        if (!written && (keep || failed))
            kvFileCommon::FileWriteErrorMessage(m_name);
        return written;
    }

private:
    wxString m_name;
    OutputTarget m_target;
    TextSink m_out;
    GeoJsonLines m_lines{m_out};
};

class ShapefileWriter : public LineWriter
{
public:
    bool Open(const ContourJob& job) { return m_files.Open(job.output, job.operation.c_str()); }
    void Line(const ContourLine& line) override { m_files.Line(line); }
    bool Failed() const override { return m_files.Failed(); }
    bool Finish(bool keep, const std::function<bool()>& stillWanted) override
    {
        return m_files.Finish(keep && stillWanted());
    }

private:
    ContourShapefile m_files;
};

std::unique_ptr<LineWriter> OpenWriter(const ContourJob& job)
{
    if (job.format == ContourFormat::Shapefile)
    {
        auto writer = std::make_unique<ShapefileWriter>();
        return writer->Open(job) ? std::move(writer) : nullptr;
    }
    auto writer = std::make_unique<GeoJsonWriter>();
    return writer->Open(job) ? std::move(writer) : nullptr;
}
}

bool ContourFormatFor(const wxString& path, ContourFormat& format)
{
    const wxString lower = path.Lower();
    if (path == "-" || (lower.length() > 8 && lower.EndsWith(".geojson")))
        format = ContourFormat::GeoJson;
    else if (lower.length() > 4 && lower.EndsWith(".shp"))
        format = ContourFormat::Shapefile;
    else
        return false;
    return true;
}

bool RunContours(const ContourJob& job, HGTList& tiles, ContourReport& report, const ProgressCallback& progress)
{
    const std::unique_ptr<LineWriter> lines = OpenWriter(job);
    if (!lines)
        return false;
    const GridGeometry& grid = job.grid;
    ContourTracer tracer(job.levels, grid.columns, grid.top, grid.left, grid.resolution, grid.LongitudeStep(),
                         [&](ContourLine& line) {
                             if (job.simplify > 0)
                                 SimplifyLine(line, job.simplify);
                             ++report.lines;
                             report.rings += line.closed;
                             report.points += line.points.size();
                             lines->Line(line);
                         });
    std::vector<float> row(static_cast<std::size_t>(grid.columns));
    bool whole = true;
    {
        // As a grid export reads: the folder asked once a row, the tiles
        // behind released.
        HGTList::ExportScope exporting(tiles);
        for (int i = 0; i < grid.rows && whole; ++i)
        {
            if (progress && !progress(Progress::Of(i, grid.rows)))
            {
                report.cancelled = true;
                whole = false;
                break;
            }
            const double latitude = grid.Latitude(i);
            tiles.ReleaseNorthOf(latitude);
            if (!tiles.AskFolder())
            {
                tiles.GetHeight(latitude, grid.Longitude(0));   // reports the folder gone
                whole = false;
                break;
            }
            for (int j = 0; j < grid.columns; ++j)
            {
                const double h = tiles.GetHeight(latitude, grid.Longitude(j));
                report.missingTiles |= h == HGT_MISSING_TILE;
                row[static_cast<std::size_t>(j)] =
                    h == HGT_VOID || h == HGT_MISSING_TILE ? std::numeric_limits<float>::quiet_NaN()
                                                           : static_cast<float>(h);
            }
            tracer.AddRow(row.data());
            if (lines->Failed())
                whole = false;   // said when the output is finished
        }
    }
    if (whole)
        tracer.Finish();
    // Asked once more before the output takes its name: a cancel while it
    // reaches the disk keeps the file it would replace.
    const auto stillWanted = [&] {
        if (!report.cancelled && progress && !progress(Progress::Of(grid.rows, grid.rows)))
            report.cancelled = true;
        return !report.cancelled;
    };
    const bool keep = whole || job.outputMode != OutputTarget::Mode::Replacing;
    const bool written = lines->Finish(keep, stillWanted);
    if (report.cancelled)
        ReportCancelled(job.operation.c_str());
    return whole && written && !report.cancelled;
}
