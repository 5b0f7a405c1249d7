/*
 * Runs a contour job from the grid's heights to a finished file. RunContours feeds rows to a
 * tracer, whose callback simplifies and counts each line and hands it to a LineWriter. That writer
 * is a ThreadedWriter wrapped around the one for the chosen format, so lines are traced on the
 * calling thread and normally written on another. A failed write comes back through Failed, which
 * stops the tracing, and Finish then decides whether the output takes its name.
 */
#include "terrain/ContourJob.h"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <type_traits>
#include <functional>
#include <memory>
#include <limits>
#include <vector>

#include "files/FormatNumber.h"
#include "files/TextSink.h"
#include "files/kvwxFileCommon.h"
#include "platform/Threads.h"
#include "terrain/ContourGeoPackage.h"
#include "terrain/ContourOsm.h"
#include "terrain/ContourShapefile.h"
#include "terrain/HeightRows.h"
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
        // The comma goes before every feature but the first, so none is left after the last one
        // and the number of lines needn't be known beforehand.
        Text(m_first ? "{\"type\":\"Feature\",\"properties\":{\"elevation\":" : ",\n{\"type\":\"Feature\",\"properties\":{\"elevation\":");
        m_first = false;
        m_out.Bytes(number, FormatShortestTo(number, line.elevation));
        Text(line.index ? ",\"index\":true}" : ",\"index\":false}");
        Text(",\"geometry\":{\"type\":\"LineString\",\"coordinates\":[");
        for (std::size_t k = 0; k < line.points.size(); ++k)
        {
            Text(k ? ",[" : "[");
            // Seven decimals of a degree are about a centimetre on the ground: 0.0000001 of some
            // 111 km.
            m_out.Bytes(number, FormatFixedTo(number, line.points[k].first, 0, 7));
            Text(",");
            m_out.Bytes(number, FormatFixedTo(number, line.points[k].second, 0, 7));
            Text("]");
        }
        Text("]}}");
    }
    // With no lines at all this still closes an empty features array, which is valid JSON.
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
    /// The same, the line's points taken over (the tracer has done with them).
    virtual void Take(ContourLine&& line) { Line(line); }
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
        // Read before the closing text is added, so that a broken output gets no tail and isn't
        // kept.
        const bool failed = m_out.Failed();
        if (keep && !failed)
            m_lines.End();
        // Text still in the sink must reach the stream before the target is finished. A cancelled
        // output skips the flush and counts as written so far, which keeps the message below for
        // real failures.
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
    // Holds a reference to m_out, so a GeoJsonWriter must stay where it was made: in a copied or
    // moved one, this would still point to the old sink.
    GeoJsonLines m_lines{m_out};
};

// A format written by a file class of its own (ContourShapefile,
// ContourGeoPackage), which reports its own failures.
template <class File>
class FileWriter : public LineWriter
{
public:
    bool Open(const ContourJob& job)
    {
        // Only ContourOsm takes the levels, which it needs to tell major lines from minor ones.
        // The test is made at compile time because the other classes have no Open with four
        // arguments.
        if constexpr (std::is_same_v<File, ContourOsm>)
            return m_file.Open(job.output, job.sync, job.operation.c_str(), job.levels);
        else
            return m_file.Open(job.output, job.sync, job.operation.c_str());
    }
    void Line(const ContourLine& line) override { m_file.Line(line); }
    bool Failed() const override { return m_file.Failed(); }
    bool Finish(bool keep, const std::function<bool()>& stillWanted) override
    {
        // The question is put before the file is finished, and only if it is to be kept at all.
        return m_file.Finish(keep && stillWanted());
    }

private:
    File m_file;
};

// Another writer's lines written on a thread of their own, a batch at a
// time, while the tracing goes on: the two take turns on one core no more.
// At most a few batches wait, so memory stays bounded; with no thread to
// be had, the lines are written here.
class ThreadedWriter : public LineWriter
{
public:
    explicit ThreadedWriter(std::unique_ptr<LineWriter> inner) : m_inner(std::move(inner))
    {
        // Started in the constructor's body, when all the members the thread uses are ready. If no
        // thread comes back, m_threads is empty and the other methods call the inner writer
        // directly.
        m_threads = Threads::Start(1, [this](unsigned) { Work(); });
    }
    // The thread uses this object's members, so it must have ended before they are destroyed.
    ~ThreadedWriter() override { Stop(); }
    void Line(const ContourLine& line) override { Take(ContourLine(line)); }
    void Take(ContourLine&& line) override
    {
        if (m_threads.empty())
        {
            m_inner->Line(line);
            return;
        }
        // Counted before the move, which may leave the line without its points.
        m_batchPoints += line.points.size();
        m_batch.push_back(std::move(line));
        // Whichever limit comes first: lines of 10 points go out 4096 at a time, while lines of
        // 1000 points go at the 263rd, with 263,000 points against a limit of 262,144. A line is
        // never split, so one batch can exceed the limit.
        if (m_batch.size() >= kBatch || m_batchPoints >= kBatchPoints)
            Hand();
    }
    bool Failed() const override
    {
        return m_threads.empty() ? m_inner->Failed() : m_failed.load(std::memory_order_acquire);
    }
    bool Finish(bool keep, const std::function<bool()>& stillWanted) override
    {
        // After this the thread is gone and the inner writer can be finished from here, with every
        // line already handed to it.
        Stop();
        return m_inner->Finish(keep, stillWanted);
    }

private:
    // A batch of lines, or of points (4 MB): a few batches at most wait,
    // however long the lines.
    static constexpr std::size_t kBatch = 4096, kBatchPoints = 1 << 18, kWaiting = 4;
    void Hand()
    {
        std::unique_lock<std::mutex> hold(m_lock);
        // The tracer waits here while four batches are queued. With one being filled and one being
        // written, at most six exist at a time.
        m_room.wait(hold, [this] { return m_queue.size() < kWaiting; });
        m_queue.push_back(std::move(m_batch));
        // A vector that was moved from has no promised content; clearing it makes it usable again.
        m_batch.clear();
        m_batchPoints = 0;
        m_ready.notify_one();
    }
    void Work()
    {
        for (;;)
        {
            std::vector<ContourLine> batch;
            {
                std::unique_lock<std::mutex> hold(m_lock);
                m_ready.wait(hold, [this] { return !m_queue.empty() || m_done; });
                // Woken with an empty queue, the thread knows m_done is set. Batches still queued
                // at that point are written first, so stopping loses no lines.
                if (m_queue.empty())
                    return;
                batch = std::move(m_queue.front());
                m_queue.pop_front();
                m_room.notify_one();
            }
            // After a failure the batches are still taken off the queue but not written. If the
            // thread left instead, Hand could wait for room for ever.
            if (!m_failed.load(std::memory_order_relaxed))
                for (const ContourLine& line : batch)
                    m_inner->Line(line);
            // While the thread runs, only it touches the inner writer; the tracer learns of a
            // failure through this flag.
            if (m_inner->Failed())
                m_failed.store(true, std::memory_order_release);
        }
    }
    void Stop()
    {
        if (m_threads.empty())
            return;
        // The last batch is seldom full, so it is handed over before the end is announced.
        if (!m_batch.empty())
            Hand();
        {
            std::lock_guard<std::mutex> hold(m_lock);
            // Set under the lock, so the change can't fall between the thread's test and its sleep
            // and leave it waiting.
            m_done = true;
        }
        m_ready.notify_one();
        Threads::Join(m_threads);
    }

    std::unique_ptr<LineWriter> m_inner;
    std::vector<ContourLine> m_batch;
    std::size_t m_batchPoints = 0;
    std::deque<std::vector<ContourLine>> m_queue;
    std::mutex m_lock;
    std::condition_variable m_ready, m_room;
    bool m_done = false;
    std::atomic<bool> m_failed{false};
    std::vector<std::thread> m_threads;
};

std::unique_ptr<LineWriter> OpenFormat(const ContourJob& job)
{
    if (job.format == ContourFormat::GeoPackage)
    {
        auto writer = std::make_unique<FileWriter<ContourGeoPackage>>();
        return writer->Open(job) ? std::move(writer) : nullptr;
    }
    if (job.format == ContourFormat::Shapefile)
    {
        auto writer = std::make_unique<FileWriter<ContourShapefile>>();
        return writer->Open(job) ? std::move(writer) : nullptr;
    }
    if (job.format == ContourFormat::Osm)
    {
        auto writer = std::make_unique<FileWriter<ContourOsm>>();
        return writer->Open(job) ? std::move(writer) : nullptr;
    }
    auto writer = std::make_unique<GeoJsonWriter>();
    return writer->Open(job) ? std::move(writer) : nullptr;
}

std::unique_ptr<LineWriter> OpenWriter(const ContourJob& job)
{
    std::unique_ptr<LineWriter> writer = OpenFormat(job);
    if (!writer)
        return nullptr;
    return std::make_unique<ThreadedWriter>(std::move(writer));
}
}

bool ContourFormatFor(const wxString& path, ContourFormat& format)
{
    // The lengths demand something before the ending: ".shp" alone is refused, "a.SHP" is a
    // Shapefile. A plain ".pbf" is refused too, and format stays as it was when the answer is
    // false.
    const wxString lower = path.Lower();
    if (path == "-" || (lower.length() > 8 && lower.EndsWith(".geojson")))
        format = ContourFormat::GeoJson;
    else if (lower.length() > 4 && lower.EndsWith(".shp"))
        format = ContourFormat::Shapefile;
    else if (lower.length() > 5 && lower.EndsWith(".gpkg"))
        format = ContourFormat::GeoPackage;
    else if ((lower.length() > 8 && lower.EndsWith(".osm.pbf")) || (lower.length() > 4 && lower.EndsWith(".osm")))
        format = ContourFormat::Osm;
    else
        return false;
    return true;
}

bool RunContours(const ContourJob& job, HGTList& tiles, ContourReport& report, const ProgressCallback& progress)
{
    // Opened before any row is read, so an output that can't be made ends the job at once.
    const std::unique_ptr<LineWriter> lines = OpenWriter(job);
    if (!lines)
        return false;
    const GridGeometry& grid = job.grid;
    ContourTracer tracer(job.levels, grid.columns, grid.top, grid.left, grid.resolution, grid.LongitudeStep(),
                         [&](ContourLine& line) {
                             // Simplified before it is counted, so the report gives the points
                             // handed to the writer and not those traced.
                             if (job.simplify > 0)
                                 SimplifyLine(line, job.simplify);
                             ++report.lines;
                             report.rings += line.closed;
                             report.points += line.points.size();
                             lines->Take(std::move(line));
                         });
    std::vector<float> row(static_cast<std::size_t>(grid.columns));
    bool whole = true;
    {
        // As a grid export reads: the folder asked once a row, the tiles
        // behind released.
        HGTList::ExportScope exporting(tiles);
        HeightRows heights(tiles, grid);
        for (int i = 0; i < grid.rows && whole; ++i)
        {
            // Asked before each row, with the rows already done; the call with all rows done comes
            // only from stillWanted below.
            if (progress && !progress(Progress::Of(i, grid.rows)))
            {
                report.cancelled = true;
                whole = false;
                break;
            }
            if (!heights.Read(i, row.data()))
            {
                whole = false;
                break;
            }
            tracer.AddRow(row.data());
            if (lines->Failed())
                whole = false;   // said when the output is finished
        }
        report.missingTiles = heights.MissingTiles();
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
    // A run cut short is dropped when it would replace a file. In the other modes it is finished
    // with the lines it has, though the result below is still false.
    const bool keep = whole || job.outputMode != OutputTarget::Mode::Replacing;
    const bool written = lines->Finish(keep, stillWanted);
    if (report.cancelled)
        ReportCancelled(job.operation.c_str());
    return whole && written && !report.cancelled;
}
