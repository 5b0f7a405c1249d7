// The export job: the checks before an export, and the run that writes it.
#include "export/ExportJob.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include <sys/statvfs.h>

#include <wx/filename.h>

#include "files/FormatNumber.h"
#include "files/TextSink.h"
#include "files/kvLog.h"
#include "files/kvwxFileCommon.h"
#include "platform/kvPlatform.h"
#include "tiles/HGTList.h"
#include "tiles/LatticeTile.h"
#include "tiles/TileReader.h"
#include "tiles/TileFolder.h"
#include "tiles/VoidFill.h"
#include "tiles/wxHGTFile.h"

// ---------------------------------------------------------------- checks

ExportJob::Verdict ExportJob::Check(const GridNames& names, const std::vector<wxString>& alsoRead) const
{
    // The window's order: the grid before anything that reads the disk, as
    // huge bounds make a grid that no missing-tile list could hold.
    if (!wholeTile)
    {
        if (!CheckGrid(names))
            return Verdict::InvalidGrid;
        if (!CheckFolder() || !CheckSpace())
            return Verdict::Refused;
    }
    return CheckOutput(alsoRead) ? Verdict::Passed : Verdict::Refused;
}

void ExportJob::SetFormat(ExportFormat chosen)
{
    format = chosen;
    fillVoids = FormatInfo(format).heightmap ? VoidFill::kDefaultDistance : 0;
    fillEveryVoid = FormatInfo(format).heightmap;
}

bool ExportJob::CheckGrid(const GridNames& names) const
{
    const char* const op = kvLogName(operation);
    if (!grid.CheckValid(op, names))
        return false;
    // Rows that would pass the pole are all written at -90, which a format
    // that places its rows on the globe cannot say.
    const ExportFormatInfo& info = FormatInfo(format);
    if (info.georeferenced && grid.top - (grid.rows - 1) * grid.resolution < -90)
    {
        GridGeometry::ReportInvalid(op, wxString::Format("The last rows would lie beyond the South Pole, "
                                                         "where a %s cannot place them.", info.title));
        return false;
    }
    return true;
}

bool ExportJob::CheckFolder() const
{
    return HGTList::CheckFolder(kvLogName(operation), folder);
}

std::vector<wxString> ExportJob::Inputs() const
{
    if (wholeTile)
        return {tile};
    return TileFolder(folder).Files();
}

bool ExportJob::CheckOutput(const std::vector<wxString>& alsoRead) const
{
    const bool toFile = outputMode != OutputTarget::Mode::StandardOutput;
    // The trailer quotes the file's name as it is: a quote inside it would
    // end the cell early, and readers would take the rest for another.
    if (FormatInfo(format).framed && toFile && kvFileCommon::GetFileName(output).Contains("\""))
    {
        KV_LOG_ERROR("ExportJob::CheckOutput")("Error - the name of a %s may not hold a double quote (\"), which its "
                                               "trailer writes between quotes:\n%s",
                                               FormatInfo(format).title, output);
        return false;
    }
    if (toFile && !TileFolder::CheckOutputName(output))
        return false;
    // A GeoTIFF's directories, which say where every tile lies, come
    // before its tiles: it is written at places, not as a stream.
    if (format == ExportFormat::GeoTiff && !toFile)
    {
        KV_LOG_ERROR("ExportJob::CheckOutput")("Error - a GeoTIFF cannot be written to standard output: its "
                                               "directories come before its data. Name a file instead.");
        return false;
    }
    std::vector<wxString> inputs = Inputs();
    inputs.insert(inputs.end(), alsoRead.begin(), alsoRead.end());
    if (!OutputTarget::Check(output, outputMode, inputs))
        return false;
    // The files beside the output are put in place after it: each is
    // checked as it is, before anything is written, so that none is left
    // alone by a refusal of the next.
    if (!toFile)
        return true;
    for (const wxString& sidecar : FormatInfo(format).makeWriter()->SidecarPaths(output))
        if (!OutputTarget::Check(sidecar, outputMode, inputs) ||
            (outputMode == OutputTarget::Mode::InPlace && !kvFileCommon::CanWriteFile(wxFileName(sidecar))))
            return false;
    return true;
}

void ExportJob::Attach(HGTList& tiles) const
{
    if (tiles.m_folder != folder)
        tiles.m_folder = folder;
    tiles.SetVoidFill(fillVoids, fillEveryVoid);
    tiles.SetNativeLattice(!wholeTile && native ? &lattice : nullptr);
}

namespace
{
// A spacing as people read it: 1/3600° when a degree holds whole steps.
wxString Spacing(double steps)
{
    if (std::fabs(steps - std::round(steps)) < 1e-9)
        return wxString::Format("1/%.0f%s", steps, wxString::FromUTF8("\u00B0"));
    return wxString::FromUTF8(ShortestText(1 / steps) + "\u00B0");
}
}

bool ExportJob::ResolveNative(const GridNames& names)
{
    if (wholeTile || !native)
        return true;
    const TileFolder tiles(folder);
    if (!FindNativeLattice(tiles, grid.top, grid.bottom, grid.left, grid.right, lattice))
    {
        GridGeometry::ReportInvalid(operation.c_str(),
                                    wxString::Format("%s native takes the lattice of the tiles, and no tile in %s "
                                                     "meets the grid.", names.resolution, folder));
        return false;
    }
    double top = grid.top, bottom = grid.bottom, left = grid.left, right = grid.right;
    if (!lattice.Snap(top, bottom, left, right))
    {
        GridGeometry::ReportInvalid(operation.c_str(),
                                    wxString::Format("The grid holds fewer than two rows or two columns of the "
                                                     "samples of %s, %s apart.", lattice.source,
                                                     Spacing(lattice.latitudeSteps)));
        return false;
    }
    grid = lattice.latitudeSteps == lattice.longitudeSteps
               ? GridGeometry(top, bottom, left, right, 1 / lattice.latitudeSteps)
               : GridGeometry(top, bottom, left, right, 1 / lattice.latitudeSteps, 1 / lattice.longitudeSteps);
    return true;
}

wxString ExportJob::NativeText() const
{
    const wxString spacing = lattice.latitudeSteps == lattice.longitudeSteps
                                 ? Spacing(lattice.latitudeSteps)
                                 : Spacing(lattice.latitudeSteps) + " by " + Spacing(lattice.longitudeSteps);
    return wxString::Format("on the lattice of %s, %s apart: latitudes %s to %s, longitudes %s to %s (%d x %d samples)",
                            lattice.source, spacing, wxString::FromUTF8(ShortestText(grid.top)),
                            wxString::FromUTF8(ShortestText(grid.bottom)), wxString::FromUTF8(ShortestText(grid.left)),
                            wxString::FromUTF8(ShortestText(grid.right)), grid.columns, grid.rows);
}

wxArrayString ExportJob::MissingTiles(HGTList& tiles) const
{
    Attach(tiles);
    wxArrayString missing = tiles.GetMissingFiles(grid);
    missing.Sort();   // character codes: north before south, east before west
    // A file in the folder that cannot be read as a tile may be the one
    // that holds them: the listing names it (once), missing tiles or not.
    if (!missing.IsEmpty())
        tiles.HasRasters();
    return missing;
}

double ExportJob::EstimatedBytes(double* least) const
{
    const double cells = wholeTile ? 0 : static_cast<double>(grid.rows) * grid.columns;
    const ExportFormatInfo& info = FormatInfo(format);
    if (least)
        *least = cells * info.leastBytesPerCell;
    return cells * info.typicalBytesPerCell;
}

wxString ByteSize(double bytes)
{
    return wxString::FromUTF8(ScaledText(bytes, {{1e12, "%.1f TB"}, {1e9, "%.1f GB"}, {1e6, "%.0f MB", true}}));
}

bool ExportJob::CheckSpace() const
{
    double least = 0;
    EstimatedBytes(&least);
    if (outputMode == OutputTarget::Mode::StandardOutput || least < 1e6)
        return true;
    wxFileName file(output);
    file.MakeAbsolute();
    struct statvfs disk;
    if (::statvfs(kvPlatform::FileSystemPath(file.GetPath()).c_str(), &disk) != 0)
        return true;   // the output's own checks say what is wrong with the folder
    const double free = static_cast<double>(disk.f_bavail) * disk.f_frsize;
    if (least <= free)
        return true;
    KV_LOG_ERROR(kvLogName(operation))("Error: This grid has %s points, at least %s (%s), and the disk has %s free:\n%s",
                                       wxString::Format("%.0f", static_cast<double>(grid.rows) * grid.columns),
                                       ByteSize(least), FormatInfo(format).title, ByteSize(free), output);
    return false;
}

bool ExportJob::LoadTile(wxHGTFile& tile) const
{
    wxFileName file;
    file.Assign(this->tile, wxPATH_NATIVE);
    // A tile is placed by its name: one that gives no corner would be
    // written as if it lay at 0°N 0°E.
    if (file.FileExists() && !TileFolder::CheckCornerOf(this->tile, "ExportJob::LoadTile"))
        return false;
    if (!tile.LoadFromFile(file, false))
        return false;
    if (fillVoids > 0)
        tile.FillVoids(fillVoids, fillEveryVoid);
    return true;
}

bool ExportJob::LatticeTileGiven() const
{
    return TileReaders::For(wxFileName(tile).GetFullName()) != nullptr;
}

std::unique_ptr<LatticeTile> ExportJob::OpenLattice() const
{
    if (!wxFileName::FileExists(tile))
    {
        kvFileCommon::NoFileMessage(tile);
        return nullptr;
    }
    std::string why;
    std::unique_ptr<LatticeTile> opened = LatticeTile::OpenFile(tile, why);
    if (!opened)
        KV_LOG_ERROR("ExportJob::LoadTile")("Error: Cannot use GeoTIFF tile %s: %s", tile, wxString::FromUTF8(why));
    return opened;
}

bool ExportJob::Measures() const
{
    return FormatInfo(format).heightmap && heightmap == HeightmapMapping::Stretch;
}

bool SaveWholeTile(const wxHGTFile& tile, ExportJob job, ExportLayout* written)
{
    job.wholeTile = true;
    job.operation = std::string("wxHGTFile::") + FormatInfo(job.format).writerName;
    if (!tile.IsLoaded())
    {
        KV_LOG_ERROR(kvLogName(job.operation))("Error: HGT data not intialised");
        return false;
    }
    return RunExport(job, tile, ProgressCallback(), written);
}

// ---------------------------------------------------------------- layouts

namespace
{
// What every layout says: whole tile or grid, its size, what it comes from.
ExportLayout Sized(bool wholeTile, int rows, int columns, const wxString& source, HeightmapMapping mapping)
{
    ExportLayout layout;
    layout.wholeTile = wholeTile;
    layout.rows = rows;
    layout.columns = columns;
    layout.source = source;
    layout.mapping = mapping;
    return layout;
}
}

ExportLayout ExportLayout::ForTile(const wxHGTFile& tile, HeightmapMapping mapping)
{
    ExportLayout layout = Sized(true, tile.Size(), tile.Size(), tile.m_fileName, mapping);
    layout.south = tile.m_southLatitude;
    layout.west = tile.m_westLongitude;
    layout.arcSeconds = tile.m_arcSeconds;
    return layout;
}

ExportLayout ExportLayout::ForLattice(const GeoTiffInfo& info, const wxString& fileName, HeightmapMapping mapping)
{
    ExportLayout layout = Sized(true, info.height, info.width, fileName, mapping);
    layout.lattice = true;
    layout.top = info.top;
    layout.left = info.left;
    layout.latitudeSteps = info.LatitudeSteps();
    layout.longitudeSteps = info.LongitudeSteps();
    layout.south = FloorToInt(info.Bottom());
    layout.west = FloorToInt(info.left);
    layout.arcSeconds = static_cast<int>(std::lround(3600 * info.latitudeStep));
    return layout;
}

ExportLayout ExportLayout::ForGrid(const GridGeometry& grid, const wxString& folder, HeightmapMapping mapping)
{
    ExportLayout layout = Sized(false, grid.rows, grid.columns, folder, mapping);
    layout.grid = grid;
    return layout;
}

// ---------------------------------------------------------------- run

namespace
{
// Keeps the lowest and highest of the heights it is shown, as a heightmap
// counts them: voids aside, a grid's missing tile as sea level.
struct Range
{
    const ExportLayout& layout;
    int lowest = 0, highest = 0;
    bool any = false;
    void Add(int h)
    {
        if (h == HGT_VOID)
            return;
        h = layout.Height(h);
        lowest = any ? std::min(lowest, h) : h;
        highest = any ? std::max(highest, h) : h;
        any = true;
    }
    /// A height with a fraction: the range takes in the whole metres around it.
    void Add(double h)
    {
        if (h == HGT_VOID)
            return;
        h = layout.Height(h);
        const int below = static_cast<int>(std::floor(h)), above = static_cast<int>(std::ceil(h));
        lowest = any ? std::min(lowest, below) : below;
        highest = any ? std::max(highest, above) : above;
        any = true;
    }
    void Into(ExportLayout& into) const
    {
        into.lowest = lowest;
        into.highest = highest;
        into.hasHeights = any;
    }
};

// One run of a job: the output opened, the rows written from the byte-order
// mark to the trailer, and the verdict.
class ExportRun
{
public:
    ExportRun(const ExportJob& job, const ProgressCallback& progress)
        : m_job(job), m_operation(kvLogName(job.operation)), m_progress(progress),
          m_writer(FormatInfo(job.format).makeWriter())
    {
    }

    bool Open()
    {
        if (!m_target.Open(m_job.output, m_job.outputMode, m_job.sync))
            return false;
        m_out.Attach(m_target.Stream());
        return true;
    }
    void Write(const wxHGTFile& tile);
    void Write(HGTList& tiles);
    void Write(LatticeTile& tile);
    void Write(RowSource& rows);
    bool Finish();
    const ExportLayout& Layout() const { return m_layout; }

private:
    /// Asks the progress before row `row` of the pass `pass` (0 measures,
    /// then writes); false (a cancel) stops.
    bool Continue(int pass, int row);
    /// The progress at `done` rows of all the passes'.
    Progress Rows(long done) const
    {
        Progress p;
        p.done = static_cast<double>(done);
        p.total = static_cast<double>(static_cast<long>(m_passes) * m_layout.rows);
        return p;
    }
    /// The last row is written: the progress is asked once more, and a
    /// cancel it answers still counts.
    void Done();
    void Begin();
    void Measure(const wxHGTFile& tile);
    void Measure(HGTList& tiles);
    void Measure(LatticeTile& tile);
    int RunLength() const;
    /// A row at `latitude` of `columns` cells, handed to put(first, count)
    /// a run at a time, the sink's room for each run reserved first: the
    /// stream can fail only there, so that one test stands for one before
    /// each cell.
    template <class Put>
    void WriteRow(double latitude, int columns, const Put& put)
    {
        const int run = RunLength();
        m_writer->BeginRow(m_out, latitude);
        for (int j = 0; j < columns; j += run)
        {
            const int count = std::min(run, columns - j);
            m_out.Reserve(m_writer->CellRoom() * count);
            if (Broken())
                break;
            put(j, count);
        }
        m_writer->EndRow(m_out);
    }
    bool WriteSidecars();
    void End(const wxString* sourceFile);
    bool Broken() const { return m_out.Failed() || m_writer->Failed(); }

    const ExportJob& m_job;
    const char* m_operation;
    const ProgressCallback& m_progress;
    OutputTarget m_target;
    TextSink m_out;
    std::unique_ptr<FormatWriter> m_writer;
    ExportLayout m_layout;
    int m_passes = 1;
    bool m_cancelled = false;
    bool m_folderValid = true;
    bool m_loadFailed = false;
    bool m_fractions = false;   ///< the grid's heights go to FractionCells
};

bool ExportRun::Continue(int pass, int row)
{
    const long rows = m_layout.rows;
    if (m_progress && !m_cancelled && !m_progress(Rows(pass * rows + row)))
        m_cancelled = true;
    return !m_cancelled;
}

void ExportRun::Done()
{
    const long total = static_cast<long>(m_passes) * m_layout.rows;
    if (m_progress && !m_cancelled && !Broken() && !m_progress(Rows(total)))
        m_cancelled = true;
}

void ExportRun::Begin()
{
    m_layout.output = m_job.output;
    m_layout.fractions = m_fractions;
    if (FormatInfo(m_job.format).framed)
        m_out.Bytes("\xEF\xBB\xBF", 3);
    m_writer->Begin(m_out, m_layout);
}

void ExportRun::End(const wxString* sourceFile)
{
    // The rows are all read: the progress stays at its last row while the
    // writer finishes, and a cancel still stops it.
    m_writer->keepGoing = [this](const Progress&) { return Continue(m_passes - 1, std::max(0, m_layout.rows - 1)); };
    m_writer->End(m_out);
    m_writer->keepGoing = nullptr;
    const ExportFormatInfo& format = FormatInfo(m_job.format);
    if (!format.framed)
        return;
    m_out.Bytes("\n\n", 2);
    m_out.Char('"');
    m_out.Text(kvFileCommon::GetFileName(m_job.output));
    m_out.Bytes("\"\n", 2);
    m_out.Text("\"Digital Elevation Model:\",\"");
    m_out.Text(format.dataModel);
    m_out.Bytes("\"\n", 2);
    if (sourceFile)
    {
        m_out.Text("\"Source File:\",\"");
        m_out.Text(*sourceFile);
        m_out.Bytes("\"\n", 2);
    }
    m_out.Text("\"Generator:\",\"");
    m_out.Text(m_job.versionText);
    m_out.Bytes("\"\n", 2);
}

int ExportRun::RunLength() const
{
    // A quarter of the sink's buffer at most, and never more cells than
    // the file system is left unasked for.
    return std::max(1, std::min<int>(kFolderCheckInterval, static_cast<int>((64u << 10) / m_writer->CellRoom())));
}

void ExportRun::Measure(const wxHGTFile& tile)
{
    Range range{m_layout};
    const int n = tile.Size();
    const wxInt16* samples = tile.Samples();
    for (int i = 0; i < n && Continue(0, i); ++i)
    {
        const wxInt16* const row = samples + static_cast<std::size_t>(i) * n;
        for (int j = 0; j < n; ++j)
            range.Add(row[j]);
    }
    range.Into(m_layout);
}

void ExportRun::Measure(HGTList& tiles)
{
    Range range{m_layout};
    const GridGeometry& grid = m_job.grid;
    HGTList::ExportScope exporting(tiles);
    for (int i = 0; i < grid.rows && tiles.IsValid() && Continue(0, i); ++i)
    {
        const double latitude = grid.Latitude(i);
        tiles.ReleaseNorthOf(latitude);
        tiles.AskFolder();
        for (int j = 0; j < grid.columns && tiles.IsValid(); ++j)
        {
            if (m_fractions)
                range.Add(tiles.GetHeight(latitude, grid.Longitude(j)));
            else
                range.Add(tiles.GetAltitude(latitude, grid.Longitude(j)));
        }
    }
    range.Into(m_layout);
}

void ExportRun::Write(const wxHGTFile& tile)
{
    m_layout = ExportLayout::ForTile(tile, m_job.heightmap);
    m_layout.filledBeyond = tile.m_filledBeyond;
    m_layout.fillDistance = m_job.fillVoids;
    if (m_job.Measures())
    {
        m_passes = 2;
        Measure(tile);
    }
    const int n = tile.Size();
    const wxInt16* const samples = tile.Samples();

    Begin();
    for (int i = 0; i < n; ++i)
    {
        if (!Continue(m_passes - 1, i) || Broken())
            break;
        const wxInt16* const row = samples + static_cast<std::size_t>(i) * n;
        WriteRow(m_layout.Latitude(i), n, [&](int j, int count) { m_writer->Cells(m_out, row + j, count); });
    }
    End(&tile.m_fileName);
    Done();
}

void ExportRun::Write(HGTList& tiles)
{
    const GridGeometry& grid = m_job.grid;
    m_layout = ExportLayout::ForGrid(grid, m_job.folder, m_job.heightmap);
    m_job.Attach(tiles);
    // Tiles whose heights have fractions hand them to a format that writes
    // or maps them; the others, and every other format, take whole metres.
    m_fractions = m_writer->TakesFractions() && tiles.HasFractions();
    if (m_job.Measures())
    {
        m_passes = 2;
        Measure(tiles);
    }
    const int run = RunLength();

    Begin();
    // The folder must still exist, so that removing it ends the export;
    // asking the file system costs a system call, so it is asked at the
    // start of every row, every few thousand samples and after each tile
    // load, and the tile set's lookups reuse that answer.
    wxInt16 heights[kFolderCheckInterval];
    std::vector<double> fractions(m_fractions ? kFolderCheckInterval : 0);
    {
        HGTList::ExportScope exporting(tiles);
        for (int i = 0; i < grid.rows && !m_cancelled; ++i)
        {
            const double latitude = grid.Latitude(i);
            tiles.ReleaseNorthOf(latitude);
            tiles.AskFolder();
            if (!tiles.IsValid() || Broken())
                break;
            if (!Continue(m_passes - 1, i))
                break;
            m_writer->BeginRow(m_out, latitude);
            unsigned long loads = tiles.Loads();
            int sinceAsked = 0;
            for (int j = 0; j < grid.columns;)
            {
                if (sinceAsked >= kFolderCheckInterval)
                {
                    tiles.AskFolder();
                    sinceAsked = 0;
                }
                const int end = std::min({grid.columns, j + run, j + kFolderCheckInterval - sinceAsked});
                m_out.Reserve(m_writer->CellRoom() * (end - j));
                if (Broken())
                    break;
                int count = 0;
                for (; j < end && tiles.IsValid(); ++j)
                {
                    if (m_fractions)
                        fractions[count++] = tiles.GetHeight(latitude, grid.Longitude(j));
                    else
                        heights[count++] = tiles.GetAltitude(latitude, grid.Longitude(j));
                    if (tiles.Loads() != loads)
                    {
                        loads = tiles.Loads();   // a load takes long enough for the folder to go
                        tiles.AskFolder();
                    }
                }
                sinceAsked += count;
                if (m_fractions)
                    m_writer->FractionCells(m_out, fractions.data(), count);
                else
                    m_writer->Cells(m_out, heights, count);
                if (j < end)
                    break;   // the folder went
            }
            m_writer->EndRow(m_out);
        }
    }
    End(nullptr);
    m_folderValid = tiles.IsValid();
    m_loadFailed = tiles.HadLoadFailure();
    m_layout.filledBeyond = tiles.FilledBeyond();
    m_layout.fillDistance = m_job.fillVoids;
    if (m_folderValid)
        Done();
}

namespace
{
// A GeoTIFF's sample as the formats take it: no data as a void, and the
// range of a tile's own heights kept.
double Sample(float value)
{
    return std::isnan(value) ? HGT_VOID : std::min(32767.0, std::max(-32766.0, static_cast<double>(value)));
}

wxInt16 WholeSample(float value)
{
    return std::isnan(value) ? HGT_VOID : static_cast<wxInt16>(std::min(32767, std::max(-32766, RoundHalfUp(Sample(value)))));
}
}

void ExportRun::Measure(LatticeTile& tile)
{
    Range range{m_layout};
    const int columns = m_layout.columns;
    for (int i = 0; i < m_layout.rows && Continue(0, i); ++i)
    {
        const float* row = tile.Rows(i, 0);
        if (!row)
            return;
        for (int j = 0; j < columns; ++j)
        {
            if (m_fractions)
                range.Add(Sample(row[j]));
            else
                range.Add(static_cast<int>(WholeSample(row[j])));
        }
    }
    range.Into(m_layout);
}

void ExportRun::Write(LatticeTile& tile)
{
    const GeoTiffInfo& info = tile.Info();
    const wxString fileName = wxFileName(tile.Raster().path).GetFullName();
    m_layout = ExportLayout::ForLattice(info, fileName, m_job.heightmap);
    m_fractions = m_writer->TakesFractions() && info.floating;
    if (m_job.Measures())
    {
        m_passes = 2;
        Measure(tile);
    }
    const int columns = m_layout.columns;
    const int run = RunLength();
    std::vector<wxInt16> heights(run);
    std::vector<double> fractions(m_fractions ? run : 0);

    Begin();
    for (int i = 0; i < m_layout.rows && !tile.Failed(); ++i)
    {
        if (!Continue(m_passes - 1, i) || Broken())
            break;
        const float* const row = tile.Rows(i, 0);
        if (!row)
            break;
        WriteRow(m_layout.Latitude(i), columns, [&](int j, int count) {
            if (m_fractions)
            {
                for (int k = 0; k < count; ++k)
                    fractions[k] = Sample(row[j + k]);
                m_writer->FractionCells(m_out, fractions.data(), count);
            }
            else
            {
                for (int k = 0; k < count; ++k)
                    heights[k] = WholeSample(row[j + k]);
                m_writer->Cells(m_out, heights.data(), count);
            }
        });
    }
    if (tile.Failed())
    {
        KV_LOG_ERROR(m_operation)("Error: Cannot use GeoTIFF tile %s: %s", tile.Raster().path,
                                  wxString::FromUTF8(tile.Problem()));
        m_loadFailed = true;
        return;
    }
    End(&fileName);
    Done();
}

void ExportRun::Write(RowSource& rows)
{
    m_layout = ExportLayout::ForGrid(m_job.grid, m_job.folder, m_job.heightmap);
    rows.Describe(m_layout);
    m_fractions = true;
    const int columns = m_layout.columns;
    std::vector<double> values(static_cast<std::size_t>(columns));

    Begin();
    for (int i = 0; i < m_layout.rows; ++i)
    {
        if (!Continue(0, i) || Broken())
            break;
        if (!rows.Row(i, values.data()))
        {
            // Reported where it happened: a tile that could not be read, or
            // the folder gone.
            m_loadFailed = rows.LoadFailed();
            m_folderValid = m_loadFailed;
            return;
        }
        WriteRow(m_layout.Latitude(i), columns,
                 [&](int j, int count) { m_writer->FractionCells(m_out, values.data() + j, count); });
    }
    End(nullptr);
    Done();
}

bool ExportRun::WriteSidecars()
{
    const OutputTarget::Mode mode = m_job.outputMode;
    if (mode == OutputTarget::Mode::StandardOutput)
        return true;
    bool ok = true;
    for (const auto& [path, text] : m_writer->SidecarsOf(m_job.output, m_layout))
    {
        OutputTarget target;
        if (!target.Open(path, mode))
        {
            ok = false;
            continue;
        }
        std::fwrite(text.data(), 1, text.size(), target.Stream());
        if (!target.Finish(true))
        {
            kvFileCommon::FileWriteErrorMessage(path);
            ok = false;
        }
    }
    return ok;
}

bool ExportRun::Finish()
{
    const bool whole = !m_cancelled && m_folderValid && !m_loadFailed && !Broken();
    // In place and on standard output, whatever was written stays; a
    // replacing output takes the target's place only when it is whole.
    const bool keep = whole || m_job.outputMode != OutputTarget::Mode::Replacing;
    // An abandoned replacing output is not handed more bytes on its way out.
    bool written = (keep ? m_out.Flush() : !m_out.Failed()) && !m_writer->Failed();
    // Asked once more before a replacing output is put in place: a cancel
    // while its last bytes reach the disk keeps the file it would replace.
    const auto stillWanted = [this] {
        const long total = static_cast<long>(m_passes) * m_layout.rows;
        if (m_progress && !m_progress(Rows(total)))
            m_cancelled = true;
        return !m_cancelled;
    };
    if (!m_target.Finish(keep, stillWanted))
        written = false;
    m_out.Attach(nullptr);
    if (m_cancelled)
    {
        ReportCancelled(m_operation);
        return false;
    }
    if (!written)
    {
        const std::string problem = m_writer->Problem();
        if (!problem.empty())
            KV_LOG_ERROR(m_operation)("Error: %s: %s", m_job.output, wxString::FromUTF8(problem));
        kvFileCommon::FileWriteErrorMessage(m_job.output);
        return false;
    }
    if (!m_folderValid || m_loadFailed)
        return false;
    return WriteSidecars();
}
}

bool RunExport(const ExportJob& job, ExportSource source, const ProgressCallback& progress, ExportLayout* written)
{
    ExportRun run(job, progress);
    if (!run.Open())
        return false;
    if (source.tile)
        run.Write(*source.tile);
    else if (source.lattice)
        run.Write(*source.lattice);
    else if (source.rows)
        run.Write(*source.rows);
    else
        run.Write(*source.tiles);
    const bool result = run.Finish();
    if (written)
        *written = run.Layout();
    return result;
}
