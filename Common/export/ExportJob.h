#ifndef KV_EXPORT_JOB_H
#define KV_EXPORT_JOB_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/arrstr.h>
#include <wx/string.h>

#include "export/ExportFormat.h"
#include "export/FormatWriter.h"
#include "export/TextSink.h"
#include "files/OutputTarget.h"
#include "tiles/GridGeometry.h"

class HGTList;
class wxHGTFile;

/// One export as a front end asks for it: a whole tile or a grid, what it
/// reads, where it writes and in which format. The window takes one from
/// its settings when EXECUTE is pressed, the command line one per output;
/// both then run the same checks and the same ExportRun.
struct ExportJob
{
    bool wholeTile = true;
    wxString tile;     ///< whole tile: the tile file
    wxString folder;   ///< grid: the tile folder
    GridGeometry grid; ///< grid: the rectangle and its step
    wxString output;
    OutputTarget::Mode outputMode = OutputTarget::Mode::InPlace;
    ExportFormat format = ExportFormat::CsvTable;
    wxString versionText;   ///< the trailer's generator
    /// Heightmaps: how values stand for metres.
    HeightmapMapping heightmap = HeightmapMapping::Stretch;
    /// How far from a void's edge its samples are filled, in samples; 0
    /// leaves voids as they are.
    int fillVoids = 0;

    // ---- before anything is written; a refusal is reported, naming `operation`
    /// "Error: Invalid grid coordinate settings." and why, the settings
    /// named by `names`, unless the grid can be exported.
    bool CheckGrid(const char* operation, const GridNames& names = kGridBoxNames) const;
    /// "Error: Invalid Path to SRTM HGT Files: %s" unless the tile folder exists.
    bool CheckFolder(const char* operation) const;
    /// The files the export may read: the tile, or every tile file of the folder.
    std::vector<wxString> Inputs() const;
    /// Writing the output destroys no input (its own, nor any of `alsoRead`,
    /// the other inputs of a run of several) and cannot hang; a replacing
    /// output must also be writable (the window's chooser asks that itself).
    bool CheckOutput(const std::vector<wxString>& alsoRead = {}) const;
    /// The tile files the grid needs and `tiles`' folder, set to the job's
    /// folder here, lacks: in character order, north before south.
    wxArrayString MissingTiles(HGTList& tiles) const;
    /// The size a grid's output will about have, in bytes; at least
    /// `least` (0 for a whole tile, or a standard output).
    double EstimatedBytes(double* least = nullptr) const;
    /// A grid whose output cannot fit on its disk is refused: the fewest
    /// bytes it can take are more than the disk has free.
    bool CheckSpace(const char* operation) const;
    /// Loads the job's tile into `tile`, its voids filled when the job asks;
    /// false, reported, when it does not load.
    bool LoadTile(wxHGTFile& tile) const;
};

/// A number of bytes as a person reads it: "3.2 GB", "850 MB".
wxString ByteSize(double bytes);

/// Writes the whole of the loaded `tile` as `job` says (its tile is not
/// read again), in place; the reports name "wxHGTFile::" and the format's
/// writer (SaveCSVFile, SaveMapArray).
bool SaveWholeTile(const wxHGTFile& tile, const ExportJob& job);

/// "Cancelled by User", naming `operation`: the work was stopped by the user
/// (the progress dialog's Cancel, or a signal).
void ReportCancelled(const char* operation);

/// Asked before each row with ⌊100 × row / rows⌋; false stops the rows
/// before that row, as a cancel.
using ExportProgress = std::function<bool(int percent)>;

/// One run of a job: the output opened, the rows written from the byte-order
/// mark to the trailer, and the verdict. Reports name `operation`.
class ExportRun
{
public:
    ExportRun(const ExportJob& job, const std::string& operation);
    ~ExportRun();
    ExportRun(const ExportRun&) = delete;
    ExportRun& operator=(const ExportRun&) = delete;

    /// Opens the output as the job says; reported when it cannot be.
    /// `sync`: a replacing output waits for the disk before it is renamed.
    bool Open(bool sync = true);
    /// Writes the whole of the loaded `tile`.
    void Write(const wxHGTFile& tile, const ExportProgress& progress = ExportProgress());
    /// Writes the grid with heights from `tiles`, whose folder the caller
    /// has set. The folder is asked about at the start of every row, every
    /// 4,096 samples within a row and after every tile load; rows stop at
    /// the first check that finds it gone. Tiles are released once the rows
    /// have passed them; the caller empties the tile set afterwards.
    void Write(HGTList& tiles, const ExportProgress& progress = ExportProgress());
    /// Counts the run as cancelled: a Cancel handled after the last row.
    void Cancel() { m_cancelled = true; }
    /// Ends the output (a replacing one is put in place only when complete)
    /// and decides. A cancel is reported as "Cancelled by User", before a
    /// write error, which is reported against the output. True only for an
    /// export written whole from a folder that was there to the end, every
    /// tile it needed having loaded.
    bool Finish();

    /// What was written: rows, columns, and for a heightmap its mapping.
    const ExportLayout& Layout() const { return m_layout; }

    /// Samples between two questions to the file system within a row.
    static constexpr int kFolderCheckInterval = 4096;

private:
    /// The byte-order mark of a framed format, and the writer's header.
    void Begin();
    /// A heightmap's lowest and highest height: a pass over the heights
    /// before the one that writes them.
    void Measure(const wxHGTFile& tile);
    void Measure(HGTList& tiles);
    /// The next run of at most this many cells fits the sink's buffer.
    int RunLength() const;
    /// The files beside a complete output.
    bool WriteSidecars();
    /// The writer's ending, and the two empty lines and the trailer of a
    /// framed format; `sourceFile` for a whole tile.
    void End(const wxString* sourceFile);
    /// The sink or the writer could not take what it was given.
    bool Broken() const;
    /// Asks `progress` before row `row` of `rows`; false (a cancel) stops.
    bool Continue(const ExportProgress& progress, int row, int rows);

    ExportJob m_job;
    const char* m_operation;
    OutputTarget m_target;
    TextSink m_out;
    std::unique_ptr<FormatWriter> m_writer;
    ExportLayout m_layout;
    bool m_cancelled = false;
    bool m_folderValid = true;
    bool m_loadFailed = false;
};

#endif
