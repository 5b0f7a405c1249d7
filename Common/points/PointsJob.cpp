// Heights added to a file of points: the run, its checks and its report.
#include "points/PointsJob.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <wx/filename.h>

#include "files/TextSink.h"
#include "files/kvLog.h"
#include "files/kvwxFileCommon.h"
#include "platform/kvPlatform.h"
#include "points/CsvHeights.h"
#include "points/GpxHeights.h"
#include "tiles/TileFolder.h"

PointsJob::Kind PointsJob::KindOf(const wxString& path)
{
    return wxFileName(path).GetExt().IsSameAs("gpx", false) ? Kind::Gpx : Kind::Csv;
}

namespace
{
// A FIFO or a character device: something read as it comes, not a file.
bool IsPipe(const wxString& path)
{
    struct stat st;
    return ::stat(kvPlatform::FileSystemPath(path).c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode));
}
}

bool PointsJob::Check(const char* operation) const
{
    if (!HGTList::CheckFolder(operation, folder))
        return false;
    std::vector<wxString> inputs = TileFolder(folder).Files();
    if (input != "-" && !(pipedInput && IsPipe(input)))
    {
        if (!wxFileName::FileExists(input))
        {
            kvFileCommon::NoFileMessage(input);
            return false;
        }
        inputs.push_back(input);
    }
    if (outputMode != OutputTarget::Mode::StandardOutput && !TileFolder::CheckOutputName(output))
        return false;
    // Written to while it is read, the input would be destroyed, or feed
    // the run its own output until the disk is full (- - < t.csv >> t.csv).
    const wxString from = input == "-" ? wxString("/dev/stdin") : input;
    const wxString to = output == "-" ? wxString("/dev/stdout") : output;
    if (kvFileCommon::IsSameRegularFile(from, to))
    {
        KV_LOG_ERROR(operation)("Error - the output is the input file itself:\n%s\n",
                                input == "-" ? wxString("standard input") : input);
        return false;
    }
    return OutputTarget::Check(output, outputMode, inputs);
}

namespace
{
// Input read a chunk at a time: the records of a chunk are looked up
// together, each tile (or GeoTIFF block) read once for them. Over GeoTIFF
// tiles, whose blocks are decoded again for every chunk that scatters
// points over them, a larger one: fewer times each block is decoded, for
// about a hundred megabytes more while two chunks are held (one read, one
// written).
constexpr std::size_t kChunk = std::size_t(1) << 20;
constexpr std::size_t kBlocksChunk = std::size_t(16) << 20;
// The longest a read waits on a pipe before a cancel is asked again.
constexpr int kWaitSpellMs = 100;
}

namespace
{
std::unique_ptr<PointsReader> MakeReader(const PointsJob& job, PointHeights& heights, TextSink& out,
                                         PointsReport& report)
{
    if (job.kind == PointsJob::Kind::Gpx)
        return std::make_unique<GpxHeights>(heights, out, report, job.overwrite);
    return std::make_unique<CsvHeights>(heights, out, report,
                                        CsvHeights::Columns{job.lonLat, job.latColumn, job.lonColumn, job.overwrite});
}

// The part of an input read to check it before a run.
constexpr std::size_t kCheckedHead = std::size_t(64) << 10;
}

bool PointsJob::CheckInput(const char* operation) const
{
    if (input == "-" || (pipedInput && IsPipe(input)))
        return true;
    std::uint64_t size = 0;
    const int fd = kvFileCommon::OpenRegularFile(input, &size);
    if (fd < 0)
        return false;
    std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(size, kCheckedHead)), '\0');
    if (!kvFileCommon::ReadWhole(fd, input, head.data(), head.size()))
        return false;
    char* buffer = nullptr;
    std::size_t length = 0;
    std::FILE* const fp = ::open_memstream(&buffer, &length);
    if (!fp)
        return true;   // the run will say what is wrong, if anything
    bool read = true;
    wxString problem;
    {
        PointHeights heights(folder, interpolation, memoryBudget);
        PointsReport report;
        TextSink out(fp);
        const std::unique_ptr<PointsReader> reader = MakeReader(*this, heights, out, report);
        // The head, then nothing more: what the head holds is read and
        // judged; the end of the input is, when the head is all of it.
        read = reader->Feed(head.data(), head.size()) && reader->Feed(head.data(), 0) &&
               (head.size() < size || reader->Finish());
        problem = reader->Problem();
        out.Flush();
    }
    std::fclose(fp);
    std::free(buffer);
    if (read || problem.empty())
        return true;
    KV_LOG_ERROR(operation)("Error: %s: %s", input, problem);
    return false;
}

namespace
{
// The input of a run: a file, a pipe or the standard input.
struct PointsInput
{
    bool standard = false;
    int fd = STDIN_FILENO;
    std::uint64_t size = 0;   ///< 0 where unknown (a pipe)
    bool mayWait = false;     ///< a pipe, a FIFO or a terminal may keep the reads waiting
    ~PointsInput()
    {
        if (!standard && fd >= 0)
            ::close(fd);
    }
};

// Opens the job's input (reported when it cannot be).
bool OpenInput(const PointsJob& job, PointsInput& in)
{
    in.standard = job.input == "-";
    if (!in.standard)
    {
        if (job.pipedInput && IsPipe(job.input))
        {
            // Opened without waiting for a writer: the wait is the reads',
            // which a cancel can end.
            in.fd = ::open(kvPlatform::FileSystemPath(job.input).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (in.fd < 0)
                kvFileCommon::OpenFailedMessage(job.input);
        }
        else
            in.fd = kvFileCommon::OpenRegularFile(job.input, &in.size);
        if (in.fd < 0)
            return false;
    }
    else
    {
        struct stat st;
        if (::fstat(in.fd, &st) == 0 && S_ISREG(st.st_mode))
            in.size = static_cast<std::uint64_t>(st.st_size);
    }
    // Those that may wait do so in short spells, between which a cancel is asked.
    struct stat st;
    in.mayWait = ::fstat(in.fd, &st) == 0 && !S_ISREG(st.st_mode);
    return true;
}

// How the reading of the input ended.
struct PointsPass
{
    std::uint64_t done = 0;
    bool readFailed = false, refused = false, cancelled = false;
    Progress Of(std::uint64_t size) const
    {
        Progress p;
        p.done = static_cast<double>(std::min(done, size));
        p.total = static_cast<double>(size);
        return p;
    }
};

// Feeds the input to the reader a chunk at a time, until it ends, fails,
// is refused or is cancelled.
PointsPass ReadAll(PointsInput& in, PointsReader& reader, TextSink& out, const ProgressCallback& progress,
                   std::size_t chunk)
{
    std::unique_ptr<char[]> buffer(new char[chunk]);
    PointsPass pass;
    for (;;)
    {
        if (progress && !progress(pass.Of(in.size)))
        {
            pass.cancelled = true;
            break;
        }
        if (in.mayWait)
        {
            pollfd ready = {in.fd, POLLIN, 0};
            if (::poll(&ready, 1, kWaitSpellMs) == 0 || (ready.revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
        }
        const ssize_t n = ::read(in.fd, buffer.get(), chunk);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n < 0)
        {
            pass.readFailed = true;
            break;
        }
        if (n == 0)
        {
            pass.refused = !reader.Finish();
            break;
        }
        pass.done += static_cast<std::uint64_t>(n);
        if (!reader.Feed(buffer.get(), static_cast<std::size_t>(n)) || out.Failed())
        {
            pass.refused = !reader.Problem().empty();
            break;
        }
    }
    return pass;
}
}

PointsOutcome AddHeights(const PointsJob& job, PointsReport& report, const char* operation,
                         const ProgressCallback& progress)
{
    const wxString inputName = job.input == "-" ? wxString("standard input") : job.input;
    auto input = std::make_unique<PointsInput>();
    if (!OpenInput(job, *input))
        return PointsOutcome::Failed;
    OutputTarget target;
    if (!target.Open(job.output, job.outputMode, job.sync))
        return PointsOutcome::Failed;
    TextSink out(target.Stream());
    PointHeights heights(job.folder, job.interpolation, job.memoryBudget);
    const std::unique_ptr<PointsReader> reader = MakeReader(job, heights, out, report);
    PointsPass pass = ReadAll(*input, *reader, out, progress, heights.ReadsBlocks() ? kBlocksChunk : kChunk);
    const std::uint64_t size = input->size;
    input.reset();   // closed before the output is put in place
    report.missingTiles = heights.MissingTiles();

    // A cancel that came while the input ended, or as the output reaches
    // the disk, still keeps the file the output would replace.
    const auto stillWanted = [&] {
        if (!pass.cancelled && progress && !progress(pass.Of(size)))
            pass.cancelled = true;
        return !pass.cancelled;
    };
    stillWanted();
    const bool whole = !pass.readFailed && !pass.refused && !pass.cancelled && !out.Failed();
    const bool keep = whole || job.outputMode != OutputTarget::Mode::Replacing;
    bool written = (keep ? out.Flush() : !out.Failed());
    if (!target.Finish(keep, stillWanted))
        written = false;
    out.Attach(nullptr);
    if (pass.cancelled)
    {
        ReportCancelled(operation);
        return PointsOutcome::Cancelled;
    }
    if (pass.readFailed)
    {
        kvFileCommon::FileReadErrorMessage(inputName);
        return PointsOutcome::Failed;
    }
    if (pass.refused)
    {
        KV_LOG_ERROR(operation)("Error: %s: %s", inputName, reader->Problem());
        return PointsOutcome::Failed;
    }
    if (heights.FolderGone())
        return PointsOutcome::Failed;   // reported when it was found gone
    if (!written)
    {
        kvFileCommon::FileWriteErrorMessage(job.output == "-" ? wxString("standard output") : job.output);
        return PointsOutcome::Failed;
    }
    return PointsOutcome::Done;
}

std::vector<wxString> PointsReport::Lines(PointsJob::Kind kind) const
{
    std::vector<wxString> lines;
    const std::size_t without = noData + inMissingTiles;
    const auto count = [](std::size_t n, const char* one, const char* many) {
        return wxString::Format("%zu %s", n, n == 1 ? one : many);
    };
    if (kind == PointsJob::Kind::Gpx)
        lines.push_back(wxString::Format("%s: %zu given a height, %zu kept as they were, %zu without a height",
                                         count(points, "point", "points"), heights, kept, without + unreadable));
    else if (kept > 0)
        lines.push_back(wxString::Format("%s: %zu with a height, %zu kept as they were, %zu without one",
                                         count(points + unreadable, "point", "points"), heights, kept,
                                         without + unreadable));
    else
        lines.push_back(wxString::Format("%s: %zu with a height, %zu without one",
                                         count(points + unreadable, "point", "points"), heights, without + unreadable));
    if (noData > 0)
        lines.push_back(wxString::Format("%zu in voids or in tiles that did not load", noData));
    if (inMissingTiles > 0)
    {
        // Points may wander over thousands of absent tiles: the first few
        // are named, the rest counted, as the unreadable lines are.
        wxString names;
        for (std::size_t k = 0; k < missingTiles.size() && k < kMissingTilesNamed; ++k)
            names += (names.empty() ? "" : ", ") + missingTiles[k];
        if (missingTiles.size() > kMissingTilesNamed)
            names += wxString::Format(" and %s more", count(missingTiles.size() - kMissingTilesNamed, "tile", "tiles"));
        lines.push_back(wxString::Format("%zu in missing tiles: %s", inMissingTiles, names));
    }
    if (unreadable > 0)
    {
        wxString numbers;
        for (std::size_t line : unreadableLines)
            numbers += wxString::Format("%s%zu", numbers.empty() ? "" : ", ", line);
        if (unreadable > unreadableLines.size())
            numbers += wxString::Format(" and %zu more", unreadable - unreadableLines.size());
        lines.push_back(wxString::Format("%zu whose coordinates cannot be read, on line%s %s", unreadable,
                                         unreadable == 1 ? "" : "s", numbers));
    }
    if (hasTrack && !heightsBefore)
        lines.push_back(wxString::Format("tracks: no heights before; climb %.0f m and descent %.0f m after", climbAfter,
                                         descentAfter));
    else if (hasTrack)
        lines.push_back(wxString::Format("tracks: climb %.0f m and descent %.0f m before, %.0f m and %.0f m after",
                                         climbBefore, descentBefore, climbAfter, descentAfter));
    return lines;
}
