#ifndef KV_FORMAT_WRITER_H
#define KV_FORMAT_WRITER_H

#include <cstddef>

#include <wx/defs.h>
#include <wx/string.h>

#include "tiles/GridGeometry.h"
#include "tiles/TileCoordinates.h"

class TextSink;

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
    /// Grid: its settings.
    GridGeometry grid;

    /// The latitude of row i and the longitude of column j, each computed
    /// afresh from its index, never by adding steps.
    double Latitude(int i) const
    {
        return wholeTile ? (south + 1) - (arcSeconds * i) / 3600.0 : grid.Latitude(i);
    }
    double Longitude(int j) const
    {
        return wholeTile ? (arcSeconds * j) / 3600.0 + west : grid.Longitude(j);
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
    static constexpr std::size_t kCellRoom = 16;

    /// Everything before the first row.
    virtual void Begin(TextSink& out, const ExportLayout& layout) = 0;
    /// The start of a row at `latitude`.
    virtual void BeginRow(TextSink& out, double latitude) = 0;
    /// The next `count` cells of the row, into room already reserved.
    virtual void Cells(TextSink& out, const wxInt16* heights, int count) = 0;
    /// The end of the row.
    virtual void EndRow(TextSink& out) = 0;
    /// Everything after the last row written.
    virtual void End(TextSink&) {}

    /// A grid height as the two framed formats write it: no data as -999,
    /// a point in a missing tile as sea level.
    static int GridHeight(int h) { return h == HGT_VOID ? -999 : h == HGT_MISSING_TILE ? 0 : h; }
};

#endif
