// The map array file: the north-west corner, the south-east corner and the
// cell size on three lines, then a line of comma-separated heights per
// row. A whole tile's corners are whole degrees and its heights integers
// (a void as -999); a grid's corners are its settings and its heights
// "%5.3f" (no data -999.000, a missing tile 0.000).
#include <memory>

#include "files/FormatNumber.h"
#include "export/FormatWriter.h"
#include "files/TextSink.h"
#include "tiles/TileCoordinates.h"

namespace
{
class MapArrayWriter : public FormatWriter
{
    bool m_wholeTile = true;
    bool m_rowStarted = false;   ///< the row has a value: the next one follows a comma

    // A comma before every value but a row's first: `first` writes a value
    // without one, `next` with one.
    template <class First, class Next>
    void Run(const wxInt16* heights, int count, First first, Next next)
    {
        int j = 0;
        if (!m_rowStarted && count > 0)
        {
            first(heights[j++]);
            m_rowStarted = true;
        }
        for (; j < count; ++j)
            next(heights[j]);
    }

public:
    void Begin(TextSink& out, const ExportLayout& layout) override
    {
        m_wholeTile = layout.wholeTile;
        if (layout.lattice)
        {
            // A tile on its own lattice: its first and last samples, then
            // the latitude step and the longitude step.
            char step[kFormatNumberBufferSize];
            out.Number(layout.Latitude(0), 6); out.Char(','); out.Number(layout.Longitude(0), 6); out.LineEnd();
            out.Number(layout.Latitude(layout.rows - 1), 6); out.Char(',');
            out.Number(layout.Longitude(layout.columns - 1), 6); out.LineEnd();
            out.Bytes(step, FormatFixedTo(step, layout.LatitudeStep(), 8, 6)); out.Char(',');
            out.Bytes(step, FormatFixedTo(step, layout.LongitudeStep(), 8, 6)); out.LineEnd();
            return;
        }
        if (m_wholeTile)
        {
            char spacing[kFormatNumberBufferSize];
            const std::size_t len = FormatFixedTo(spacing, layout.arcSeconds / 3600.0, 8, 6);
            out.Int(layout.south + 1); out.Char(','); out.Int(layout.west); out.LineEnd();
            out.Int(layout.south); out.Char(','); out.Int(layout.west + 1); out.LineEnd();
            out.Bytes(spacing, len); out.Char(','); out.Bytes(spacing, len); out.LineEnd();
            return;
        }
        const GridGeometry& g = layout.grid;
        const double corners[3][2] = {{g.top, g.left}, {g.bottom, g.right}, {g.resolution, g.LongitudeStep()}};
        for (const auto& pair : corners)
        {
            out.Number(pair[0], 6);
            out.Char(',');
            out.Number(pair[1], 6);
            out.LineEnd();
        }
    }

    void BeginRow(TextSink&, double) override { m_rowStarted = false; }

    void Cells(TextSink& out, const wxInt16* heights, int count) override
    {
        // The loops differ only in how a value is written, and are kept
        // apart so that none asks which it is for every cell.
        if (m_wholeTile)
            Run(heights, count, [&](int h) { out.PutHeight(h == HGT_VOID ? -999 : h); },
                [&](int h) { out.PutCommaHeight(h == HGT_VOID ? -999 : h); });
        else
            Run(heights, count,
                [&](int h) {
                    out.PutHeight(GridHeight(h));
                    out.PutBytes(".000", 4);   // "%5.3f" of whole metres
                },
                [&](int h) {
                    out.PutCommaHeight(GridHeight(h));
                    out.PutBytes(".000", 4);
                });
    }

    void EndRow(TextSink& out) override { out.LineEnd(); }
};
}

std::unique_ptr<FormatWriter> MakeMapArrayWriter()
{
    return std::make_unique<MapArrayWriter>();
}
