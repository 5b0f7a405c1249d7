#ifndef KV_FORMAT_WRITER_H
#define KV_FORMAT_WRITER_H

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <wx/defs.h>
#include <wx/string.h>

#include "files/Progress.h"
#include "tiles/GridGeometry.h"
#include "tiles/TileCoordinates.h"

class TextSink;
class wxHGTFile;
struct GeoTiffInfo;

/// How a heightmap's 16-bit values stand for metres.
enum class HeightmapMapping
{
    Stretch,   ///< the export's lowest height is 0, its highest 65535
    Offset,    ///< metres + 32768: one metre a step, sea level at 32768
};

/// What an export's values are: heights, or a terrain product made from
/// them (a hillshade's grey levels, a slope's or an aspect's degrees).
enum class LayoutValues
{
    Heights,   ///< metres, voids and missing tiles as each format writes them
    Bytes,     ///< 0 to 255, written as 8-bit samples where the format has them
    Floats,    ///< any number, written as 32-bit floats or decimals
};

/// What one export writes, whichever format: a whole tile at its own
/// resolution, or a grid sampled from a folder; R rows north to south and
/// K columns west to east, and where each lies.
struct ExportLayout
{
    /// True for a whole tile, false for a grid.
    bool wholeTile = true;
    int rows = 0;
    int columns = 0;
    /// Whole tile: its south-west corner and its spacing in arc-seconds.
    int south = 0, west = 0, arcSeconds = 3;
    /// Whole GeoTIFF tile: written on its own lattice, from the place of
    /// its first sample by its steps, which may differ (Copernicus above
    /// 50 degrees). Their inverses count the steps in a degree (3600 for one
    /// arc-second), whole where the steps are whole fractions of a degree.
    bool lattice = false;
    double top = 0, left = 0, latitudeSteps = 3600, longitudeSteps = 3600;
    /// Grid: its settings.
    GridGeometry grid;
    /// Heightmaps: how values stand for metres, and, for a stretch, the
    /// export's lowest and highest height (a void aside, a missing tile as
    /// 0; both 0 when it holds none).
    HeightmapMapping mapping = HeightmapMapping::Stretch;
    int lowest = 0, highest = 0;
    /// Void samples filled beyond the fill distance, from the outside in, and
    /// that distance.
    std::size_t filledBeyond = 0;
    int fillDistance = 0;
    /// A stretch found a height to map (false: every sample is void).
    bool hasHeights = false;
    /// A stretch over one height only: the area is flat.
    bool Flat() const { return hasHeights && lowest == highest; }
    /// What the export reads: the tile's file name or the grid's folder.
    wxString source;
    /// Where it writes (a writer that stages its samples puts them beside it).
    wxString output;
    /// The heights have fractions and arrive through FractionCells.
    bool fractions = false;
    /// Heights, or a terrain product's values: these arrive through
    /// FractionCells as they are to be written, `noData` where there is
    /// none; an overview of them takes each first sample of two by two
    /// instead of their mean when `nearestOverviews` (an aspect's angles,
    /// whose mean across north means nothing).
    LayoutValues values = LayoutValues::Heights;
    double noData = HGT_VOID;
    bool nearestOverviews = false;

    /// The layout of a whole tile, from its corner and spacing (the
    /// coordinates of its rows and columns in whole arc-seconds).
    static ExportLayout ForTile(const wxHGTFile& tile, HeightmapMapping mapping);
    /// The layout of a GeoTIFF tile, on its own lattice.
    static ExportLayout ForLattice(const GeoTiffInfo& info, const wxString& fileName, HeightmapMapping mapping);
    /// The layout of a grid read from `folder`.
    static ExportLayout ForGrid(const GridGeometry& grid, const wxString& folder, HeightmapMapping mapping);

    /// The latitude of row i and the longitude of column j, each computed
    /// afresh from its index, never by adding steps.
    double Latitude(int i) const
    {
        if (lattice)
            return top - i / latitudeSteps;
        return wholeTile ? (south + 1) - (arcSeconds * i) / 3600.0 : grid.Latitude(i);
    }
    double Longitude(int j) const
    {
        if (lattice)
            return left + j / longitudeSteps;
        return wholeTile ? (arcSeconds * j) / 3600.0 + west : grid.Longitude(j);
    }
    /// The spacing of rows and columns in degrees.
    double Step() const { return lattice ? 1 / latitudeSteps : wholeTile ? arcSeconds / 3600.0 : grid.resolution; }
    /// The spacing of rows, and of columns: Step, but for a lattice whose
    /// cells are not square.
    double LatitudeStep() const { return Step(); }
    double LongitudeStep() const { return lattice ? 1 / longitudeSteps : wholeTile ? Step() : grid.LongitudeStep(); }
    bool SquareCells() const { return lattice ? latitudeSteps == longitudeSteps : wholeTile || grid.SquareCells(); }

    /// A height as the formats that other software reads write it: in a
    /// grid, a point in a missing tile is sea level; in a whole tile every
    /// sample is its own height.
    int Height(int h) const { return !wholeTile && h == HGT_MISSING_TILE ? 0 : h; }
    /// The same for a height with a fraction.
    double Height(double h) const { return !wholeTile && h == HGT_MISSING_TILE ? 0 : h; }
    /// A heightmap's 16-bit value for height `h`; a void (beyond the reach
    /// of filling) is 0. A flat area's one height is the middle value.
    int HeightmapValue(int h) const
    {
        if (h == HGT_VOID)
            return 0;
        h = Height(h);
        if (mapping == HeightmapMapping::Offset)
            return std::min(65535, std::max(0, h + 32768));
        const int span = highest - lowest;
        return span <= 0 ? 32768 : std::min(65535, std::max(0, RoundHalfUp((h - lowest) * 65535.0 / span)));
    }
    /// The same for a height with a fraction: an offset heightmap rounds it
    /// to the metre, a stretched one maps it as it is.
    int HeightmapValue(double h) const
    {
        if (h == HGT_VOID)
            return 0;
        h = Height(h);
        if (mapping == HeightmapMapping::Offset)
            return std::min(65535, std::max(0, RoundHalfUp(h) + 32768));
        const int span = highest - lowest;
        return span <= 0 ? 32768 : std::min(65535, std::max(0, RoundHalfUp((h - lowest) * 65535.0 / span)));
    }
};

/// How one format writes the heights, as the export walks the rows: its
/// header, then each row in runs of cells, then whatever ends it. The
/// byte-order mark and the trailer of the framed formats are the export's.
/// Heights arrive as looked up: HGT_VOID and HGT_MISSING_TILE included,
/// each format writing them its own way.
class FormatWriter
{
public:
    virtual ~FormatWriter() = default;

    /// The most bytes one cell takes: the export reserves room in the sink
    /// for a run before Cells, so that Cells writes without checking.
    virtual std::size_t CellRoom() const { return 16; }

    /// Everything before the first row.
    virtual void Begin(TextSink& out, const ExportLayout& layout) = 0;
    /// The start of a row at `latitude`.
    virtual void BeginRow(TextSink& out, double latitude) = 0;
    /// The next `count` cells of the row, into room already reserved.
    virtual void Cells(TextSink& out, const wxInt16* heights, int count) = 0;
    /// Whether the format writes a height's fraction (.asc, .xyz) or maps
    /// it (the heightmaps): a grid from tiles whose heights have fractions
    /// then hands its cells to FractionCells instead of Cells.
    virtual bool TakesFractions() const { return false; }
    /// As Cells, for heights with fractions (HGT_VOID and HGT_MISSING_TILE
    /// as they are); written with up to two decimals, or mapped.
    virtual void FractionCells(TextSink&, const double*, int) {}
    /// The end of the row.
    virtual void EndRow(TextSink& out) = 0;
    /// Everything after the last row written.
    virtual void End(TextSink&) {}
    /// Asked now and then by a writer whose End takes long (a GeoTIFF
    /// builds its overviews and compresses it there), with what it can say
    /// of its progress: false is a cancel, and the writer stops, writing
    /// nothing more.
    ProgressCallback keepGoing;
    /// True when the writer could not write what it was given (a writer
    /// that writes through a library of its own; the sink knows the rest).
    virtual bool Failed() const { return false; }
    /// Why it could not, when it knows better than "cannot write".
    virtual std::string Problem() const { return {}; }
    /// The files written beside a complete output (a world file, a
    /// projection): each path and its whole text.
    using Sidecars = std::vector<std::pair<wxString, std::string>>;
    virtual Sidecars SidecarsOf(const wxString& /*output*/, const ExportLayout&) const { return {}; }
    /// The paths of those files, known before anything is written.
    std::vector<wxString> SidecarPaths(const wxString& output) const
    {
        std::vector<wxString> paths;
        for (const auto& sidecar : SidecarsOf(output, ExportLayout()))
            paths.push_back(sidecar.first);
        return paths;
    }

    /// A grid height as the two framed formats write it: no data as -999,
    /// a point in a missing tile as sea level.
    static int GridHeight(int h) { return h == HGT_VOID ? -999 : h == HGT_MISSING_TILE ? 0 : h; }
};

#endif
