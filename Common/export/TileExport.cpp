#include "export/TileExport.h"

#include "export/ExportFraming.h"
#include "export/FormatNumber.h"
#include "export/TextSink.h"
#include "tiles/wxHGTFile.h"

bool TileExport::Write(const wxHGTFile& tile, TextSink& out, ExportFormat format,
                       const wxString& outputPath, const wxString& versionText,
                       const Progress& progress)
{
    using namespace ExportFraming;
    const bool csv = format == ExportFormat::CsvTable;
    const int n = tile.Size();
    const wxInt16* const grid = tile.Samples();
    const int south = tile.m_southLatitude, west = tile.m_westLongitude, step = tile.m_arcSeconds;
    // Each position is computed afresh from its index, never by adding steps.
    auto latitude = [&](int i) { return (south + 1) - (step * i) / 3600.0; };
    auto longitude = [&](int j) { return (step * j) / 3600.0 + west; };

    WriteByteOrderMark(out);
    if (csv)
    {
        WriteHeadingCell(out);
        for (int j = 0; j < n && !out.Failed(); ++j)
        {
            WriteNumber(out, longitude(j), 6);
            out.Char(',');
        }
        out.LineEnd();
    }
    else
    {
        char spacing[kFormatNumberBufferSize];
        const std::size_t len = FormatFixedTo(spacing, step / 3600.0, 8, 6);
        out.Int(south + 1); out.Char(','); out.Int(west); out.LineEnd();
        out.Int(south); out.Char(','); out.Int(west + 1); out.LineEnd();
        out.Bytes(spacing, len); out.Char(','); out.Bytes(spacing, len); out.LineEnd();
    }

    // A whole row fits the sink's buffer: reserving it up front means the
    // stream is only written, and its error flag only changes, between rows,
    // so the test before each row stands for a test before each cell.
    const std::size_t rowRoom = kFormatNumberBufferSize + 1 + 8 * static_cast<std::size_t>(n) + 1;
    bool stopped = false;
    for (int i = 0; i < n; ++i)
    {
        if (progress && !progress(static_cast<int>(100LL * i / n)))
        {
            stopped = true;
            break;
        }
        out.Reserve(rowRoom);
        if (out.Failed())
            break;
        const wxInt16* const row = grid + static_cast<std::size_t>(i) * n;
        if (csv)
        {
            WriteNumber(out, latitude(i), 6);
            out.Char(',');
            for (int j = 0; j < n; ++j)
                out.PutHeightCell(row[j]);   // a void stays -32768
        }
        else
        {
            for (int j = 0; j < n; ++j)
                out.PutHeightCell(row[j] == HGT_VOID ? -999 : row[j]);
            out.Unput();   // no comma after a row's last value
        }
        out.LineEnd();
    }

    WriteTrailer(out, format, outputPath, &tile.m_fileName, versionText);
    return !stopped;
}
