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
#include "files/OutputTarget.h"
#include "files/Progress.h"
#include "tiles/GridGeometry.h"
#include "tiles/HGTList.h"
#include "tiles/NativeLattice.h"

class HGTList;
class LatticeTile;
class wxHGTFile;

/// One export as a front end asks for it: a whole tile or a grid, what it
/// reads, where it writes and in which format. The window takes one from
/// its settings when EXECUTE is pressed, the command line one per output;
/// both then run the same Check and the same RunExport.
struct ExportJob
{
    bool wholeTile = true;
    wxString tile;     ///< whole tile: the tile file
    wxString folder;   ///< grid: the tile folder
    GridGeometry grid; ///< grid: the rectangle and its step
    /// Grid: on the finest tile's own lattice instead of a step of its own
    /// (ResolveNative finds it and snaps the rectangle to it).
    bool native = false;
    NativeLattice lattice;
    wxString output;
    OutputTarget::Mode outputMode = OutputTarget::Mode::InPlace;
    /// A replacing output waits for the disk before it is put in place.
    bool sync = true;
    ExportFormat format = ExportFormat::CsvTable;
    wxString versionText;   ///< the trailer's generator
    /// Heightmaps: how values stand for metres.
    HeightmapMapping heightmap = HeightmapMapping::Stretch;
    /// How far from a void's edge its samples are filled, in samples; 0
    /// leaves voids as they are.
    int fillVoids = 0;
    /// Every void filled, however far from its edge (a heightmap has no
    /// pits); otherwise only within `fillVoids`.
    bool fillEveryVoid = false;
    /// The operation that every report of the job's checks and run names
    /// ("MainFrame::OnOK", "kestrome-cli grid").
    std::string operation = "ExportJob";

    /// What Check found.
    enum class Verdict
    {
        Passed,
        InvalidGrid,   ///< the grid's settings cannot make a grid (a usage error on the command line)
        Refused,       ///< the folder, the disk or the output
    };
    /// Every check before anything is asked or written, in one order: the
    /// grid's settings (named by `names`), the tile folder, the room on the
    /// output's disk, then the output (CheckOutput). The first refusal is
    /// reported and ends them. A whole tile has only the output checked.
    Verdict Check(const GridNames& names = kGridBoxNames, const std::vector<wxString>& alsoRead = {}) const;

    /// A native grid: the lattice of the finest tile of the folder that the
    /// rectangle meets, and the rectangle moved inward to its samples, with
    /// that lattice's steps. False, reported (naming the settings by
    /// `names`), when no tile meets it or fewer than two rows or columns of
    /// samples lie inside; true at once for any other grid.
    bool ResolveNative(const GridNames& names = kGridBoxNames);
    /// What a native grid is on, for the reports: the tile, its spacing and
    /// the rectangle snapped ("on the lattice of N45E006.hgt, ...").
    wxString NativeText() const;

    /// Sets the format, and with it how far voids are filled unless asked
    /// otherwise: a heightmap has no pits, so its voids are filled; every
    /// other format keeps the tiles' heights as they are.
    void SetFormat(ExportFormat chosen);

    // ---- the checks one at a time, as Check runs them
    /// "Error: Invalid grid coordinate settings." and why, the settings
    /// named by `names`, unless the grid can be exported.
    bool CheckGrid(const GridNames& names = kGridBoxNames) const;
    /// "Error: Invalid Path to SRTM HGT Files: %s" unless the tile folder exists.
    bool CheckFolder() const;
    /// A grid whose output cannot fit on its disk is refused: the fewest
    /// bytes it can take are more than the disk has free.
    bool CheckSpace() const;
    /// Writing the output destroys no input (its own, nor any of `alsoRead`,
    /// the other inputs of a run of several), is not named like a tile and
    /// cannot hang; a replacing output must also be writable, in a folder
    /// that exists (the window's chooser asks that itself).
    bool CheckOutput(const std::vector<wxString>& alsoRead = {}) const;

    /// The files the export may read: the tile, or every tile file of the folder.
    std::vector<wxString> Inputs() const;
    /// Points `tiles` at the job's folder (once: a tile set there already
    /// keeps what it holds), its tiles to be filled as the job asks.
    void Attach(HGTList& tiles) const;
    /// The tile files the grid needs and the job's folder lacks, asked of
    /// `tiles` (attached here): in character order, north before south.
    wxArrayString MissingTiles(HGTList& tiles) const;
    /// The size a grid's output will about have, in bytes; at least
    /// `least` (0 for a whole tile, or a standard output).
    double EstimatedBytes(double* least = nullptr) const;
    /// Loads the job's tile into `tile`, its voids filled when the job asks;
    /// false, reported, when it does not load.
    bool LoadTile(wxHGTFile& tile) const;
    /// Whether the job's tile is a GeoTIFF (Copernicus and the like), which
    /// OpenLattice opens, rather than a .hgt tile for LoadTile.
    bool LatticeTileGiven() const;
    /// Opens the job's GeoTIFF tile; null, reported, when it cannot be read.
    std::unique_ptr<LatticeTile> OpenLattice() const;
    /// A heightmap whose stretch needs the export's lowest and highest
    /// height: a pass over the heights before the pass that writes them.
    bool Measures() const;
};

/// A number of bytes as a person reads it: "3.2 GB", "850 MB".
wxString ByteSize(double bytes);

/// An export's progress is told before each row with the rows done and the
/// rows in all, once more when the last row is written (done == total), and
/// for a replacing output once more as it is about to be put in place. A
/// heightmap that measures its heights first counts its rows twice. False
/// stops the export there, as a cancel: a replacing output is then not put
/// in place.

/// Rows of values made from the heights of a grid (a terrain product),
/// which an export writes on the job's grid as it writes heights.
class RowSource
{
public:
    virtual ~RowSource() = default;
    /// What the values are: their kind and no-data value, in the layout.
    virtual void Describe(ExportLayout& layout) const = 0;
    /// Row i's values, as many as the grid has columns; rows are asked
    /// north to south, each once. False when they cannot be made (the
    /// folder went, a tile could not be read): the export stops there.
    virtual bool Row(int i, double* values) = 0;
    /// Whether it stopped because a tile could not be read, rather than
    /// because the folder went.
    virtual bool LoadFailed() const = 0;
};

/// What an export reads: a whole tile, loaded, or the tile set of a grid,
/// which RunExport attaches to the job's folder.
struct ExportSource
{
    ExportSource(const wxHGTFile& loaded) : tile(&loaded) {}
    ExportSource(HGTList& set) : tiles(&set) {}
    /// A GeoTIFF tile, written on its own lattice a window of rows at a time.
    ExportSource(LatticeTile& opened) : lattice(&opened) {}
    /// A terrain product over the job's grid.
    ExportSource(RowSource& made) : rows(&made) {}
    const wxHGTFile* tile = nullptr;
    HGTList* tiles = nullptr;
    LatticeTile* lattice = nullptr;
    RowSource* rows = nullptr;
};

/// Runs a checked job: opens its output, writes it from the byte-order mark
/// to the trailer (and the files beside it), ends it and gives the verdict.
/// A cancel is reported as "Cancelled by User", before a write error, which
/// is reported against the output; a replacing output is put in place only
/// when whole. True only for an export written whole from a folder that was
/// there to the end, every tile it needed having loaded. Every report names
/// the job's operation. `written`, when given, receives what was written
/// (rows, columns, a heightmap's mapping) for the reports after it. A grid's
/// tiles are released as its rows pass them; the caller empties the set.
bool RunExport(const ExportJob& job, ExportSource source, const ProgressCallback& progress = ProgressCallback(),
               ExportLayout* written = nullptr);

/// Writes the whole of the loaded `tile` as `job` says (its tile is not
/// read again); the reports name "wxHGTFile::" and the format's writer
/// (SaveCSVFile, SaveMapArray).
bool SaveWholeTile(const wxHGTFile& tile, ExportJob job, ExportLayout* written = nullptr);

#endif
