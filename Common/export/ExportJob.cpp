// The export job: the checks before an export, and the run that writes it.
#include "export/ExportJob.h"

#include <algorithm>

#include <wx/filefn.h>
#include <wx/filename.h>

#include "files/kvLog.h"
#include "files/kvwxFileCommon.h"
#include "tiles/HGTList.h"
#include "tiles/TileFolder.h"
#include "tiles/wxHGTFile.h"

// ---------------------------------------------------------------- checks

bool ExportJob::CheckGrid(const char* operation) const
{
    return grid.CheckValid(operation);
}

bool ExportJob::CheckFolder(const char* operation) const
{
    if (!folder.empty() && wxDirExists(folder))
        return true;
    HGTList::ReportInvalidFolder(operation, folder);
    return false;
}

std::vector<wxString> ExportJob::Inputs() const
{
    if (wholeTile)
        return {tile};
    return TileFolder(folder).Files();
}

bool ExportJob::CheckOutput() const
{
    switch (outputMode)
    {
    case OutputTarget::Mode::StandardOutput:
        return true;
    case OutputTarget::Mode::InPlace:
        return kvFileCommon::IsSafeOutput(wxFileName(output), Inputs());
    case OutputTarget::Mode::Replacing:
    {
        wxFileName file(output);
        file.MakeAbsolute();   // a bare name is in the working folder
        return kvFileCommon::CanWriteFile(file) && kvFileCommon::IsSafeOutput(file, Inputs());
    }
    }
    return false;
}

wxArrayString ExportJob::MissingTiles(HGTList& tiles) const
{
    tiles.m_folder = folder;
    wxArrayString missing = tiles.GetMissingFiles(grid);
    missing.Sort();   // character codes: north before south, east before west
    return missing;
}

// ---------------------------------------------------------------- run

void ReportCancelled(const char* operation)
{
    KV_LOG_ERROR(operation)("Cancelled by User");
}

ExportRun::ExportRun(const ExportJob& job, const std::string& operation)
    : m_job(job), m_operation(kvLogName(operation)), m_writer(FormatInfo(job.format).makeWriter())
{
}

ExportRun::~ExportRun() = default;

bool ExportRun::Open(bool sync)
{
    if (!m_target.Open(m_job.output, m_job.outputMode, sync))
        return false;
    m_out.Attach(m_target.Stream());
    return true;
}

void ExportRun::Begin(const ExportLayout& layout)
{
    if (FormatInfo(m_job.format).framed)
        m_out.Bytes("\xEF\xBB\xBF", 3);
    m_writer->Begin(m_out, layout);
}

void ExportRun::End(const wxString* sourceFile)
{
    m_writer->End(m_out);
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

bool ExportRun::Continue(const ExportProgress& progress, int row, int rows)
{
    if (progress && !progress(static_cast<int>(100LL * row / rows)))
        m_cancelled = true;
    return !m_cancelled;
}

void ExportRun::Write(const wxHGTFile& tile, const ExportProgress& progress)
{
    ExportLayout layout;
    layout.wholeTile = true;
    layout.rows = layout.columns = tile.Size();
    layout.south = tile.m_southLatitude;
    layout.west = tile.m_westLongitude;
    layout.arcSeconds = tile.m_arcSeconds;
    const int n = tile.Size();
    const wxInt16* const samples = tile.Samples();

    Begin(layout);
    // A whole row fits the sink's buffer: reserving it up front means the
    // stream is only written, and its error flag only changes, between
    // rows, so the test before each row stands for a test before each cell.
    const std::size_t rowRoom = 2 * FormatWriter::kCellRoom * (static_cast<std::size_t>(n) + 1) + 8;
    for (int i = 0; i < n; ++i)
    {
        if (!Continue(progress, i, n))
            break;
        m_out.Reserve(rowRoom);
        if (m_out.Failed())
            break;
        m_writer->BeginRow(m_out, layout.Latitude(i));
        m_writer->Cells(m_out, samples + static_cast<std::size_t>(i) * n, n);
        m_writer->EndRow(m_out);
    }
    End(&tile.m_fileName);
}

void ExportRun::Write(HGTList& tiles, const ExportProgress& progress)
{
    ExportLayout layout;
    layout.wholeTile = false;
    layout.grid = m_job.grid;
    layout.rows = m_job.grid.rows;
    layout.columns = m_job.grid.columns;
    const GridGeometry& grid = m_job.grid;

    Begin(layout);
    // The folder must still exist, so that removing it ends the export;
    // asking the file system costs a system call, so it is asked at the
    // start of every row, every few thousand samples and after each tile
    // load, and the tile set's lookups reuse that answer.
    wxInt16 heights[kFolderCheckInterval];
    {
        HGTList::ExportScope exporting(tiles);
        for (int i = 0; i < grid.rows; ++i)
        {
            const double latitude = grid.Latitude(i);
            tiles.ReleaseNorthOf(latitude);
            tiles.AskFolder();
            if (!tiles.IsValid() || m_out.Failed())
                break;
            if (!Continue(progress, i, grid.rows))
                break;
            m_writer->BeginRow(m_out, latitude);
            unsigned long loads = tiles.Loads();
            for (int j = 0; j < grid.columns;)
            {
                if (j != 0)
                    tiles.AskFolder();
                // Room for the whole run first: the stream can fail only
                // here, so this test stands for one before each cell.
                m_out.Reserve(FormatWriter::kCellRoom * kFolderCheckInterval);
                if (m_out.Failed())
                    break;
                const int end = std::min(grid.columns, j + kFolderCheckInterval);
                int count = 0;
                for (; j < end && tiles.IsValid(); ++j)
                {
                    heights[count++] = tiles.GetAltitude(latitude, grid.Longitude(j));
                    if (tiles.Loads() != loads)
                    {
                        loads = tiles.Loads();   // a load takes long enough for the folder to go
                        tiles.AskFolder();
                    }
                }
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
}

bool ExportRun::Finish()
{
    if (!m_target.IsOpen())
        return false;
    const bool whole = !m_cancelled && m_folderValid && !m_loadFailed && !m_out.Failed();
    // In place and on standard output, whatever was written stays; a
    // replacing output takes the target's place only when it is whole.
    const bool keep = whole || m_job.outputMode != OutputTarget::Mode::Replacing;
    // An abandoned replacing output is not handed more bytes on its way out.
    bool written = keep ? m_out.Flush() : !m_out.Failed();
    if (!m_target.Finish(keep))
        written = false;
    m_out.Attach(nullptr);
    if (m_cancelled)
    {
        ReportCancelled(m_operation);
        return false;
    }
    if (!written)
    {
        kvFileCommon::FileWriteErrorMessage(m_job.output);
        return false;
    }
    return m_folderValid && !m_loadFailed;
}
