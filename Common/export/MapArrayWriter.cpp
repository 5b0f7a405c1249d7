// The map array file.
#include "export/MapArrayWriter.h"

#include "export/FormatNumber.h"
#include "export/TextSink.h"
#include "tiles/TileCoordinates.h"

void MapArrayWriter::Begin(TextSink& out, const ExportLayout& layout)
{
    m_wholeTile = layout.wholeTile;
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
    const double corners[3][2] = {{g.top, g.left}, {g.bottom, g.right}, {g.resolution, g.resolution}};
    for (const auto& pair : corners)
    {
        out.Number(pair[0], 6);
        out.Char(',');
        out.Number(pair[1], 6);
        out.LineEnd();
    }
}

void MapArrayWriter::BeginRow(TextSink&, double)
{
    m_rowStarted = false;
}

void MapArrayWriter::Cells(TextSink& out, const wxInt16* heights, int count)
{
    // A comma before every value but a row's first; the loops differ only
    // in how a value is written, and are kept apart so that neither asks
    // which it is for every cell.
    const auto run = [&](auto value) {
        int j = 0;
        if (!m_rowStarted && count > 0)
        {
            value(heights[j++]);
            m_rowStarted = true;
        }
        for (; j < count; ++j)
        {
            out.PutChar(',');
            value(heights[j]);
        }
    };
    if (m_wholeTile)
        run([&](int h) { out.PutHeight(h == HGT_VOID ? -999 : h); });
    else
        run([&](int h) {
            out.PutHeight(FormatWriter::GridHeight(h));
            out.PutBytes(".000", 4);   // "%5.3f" of whole metres
        });
}

void MapArrayWriter::EndRow(TextSink& out)
{
    out.LineEnd();
}
