#include "terrain/ContourJob.h"

#include <cmath>
#include <limits>
#include <vector>

#include "files/FormatNumber.h"
#include "files/TextSink.h"
#include "files/kvwxFileCommon.h"
#include "tiles/HGTList.h"

namespace
{
// The lines as an RFC 7946 FeatureCollection, a feature a line.
class GeoJsonLines
{
public:
    explicit GeoJsonLines(TextSink& out) : m_out(out) { Text("{\"type\":\"FeatureCollection\",\"features\":[\n"); }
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
}

bool RunContours(const ContourJob& job, HGTList& tiles, ContourReport& report, const ProgressCallback& progress)
{
    OutputTarget target;
    if (!target.Open(job.output, job.outputMode, job.sync))
        return false;
    TextSink out(target.Stream());
    GeoJsonLines lines(out);
    const GridGeometry& grid = job.grid;
    ContourTracer tracer(job.levels, grid.columns, grid.top, grid.left, grid.resolution, grid.LongitudeStep(),
                         [&](ContourLine& line) {
                             if (job.simplify > 0)
                                 SimplifyLine(line, job.simplify);
                             ++report.lines;
                             report.rings += line.closed;
                             report.points += line.points.size();
                             lines.Line(line);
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
        }
    }
    if (whole)
    {
        tracer.Finish();
        lines.End();
    }
    const bool keep = whole || job.outputMode != OutputTarget::Mode::Replacing;
    bool written = keep ? out.Flush() : !out.Failed();
    if (!target.Finish(keep, [&] { return !(progress && !progress(Progress::Of(grid.rows, grid.rows))); }))
        written = false;
    if (report.cancelled)
        ReportCancelled(job.operation.c_str());
    return whole && written;
}
