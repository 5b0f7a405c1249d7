// Whole-tile export: every sample of a loaded tile at its own resolution.
#include "wxHGTFile.h"

#include "ExportFraming.h"
#include "FormatNumber.h"
#include "kvLog.h"
#include "kvwxFileCommon.h"

bool wxHGTFile::SaveCSVFile(wxString outputPath, wxString versionText) const
{
    // The last argument only labels the not-loaded error in the log, so the message names the
    // public method that was called.
    return Save(ExportFormat::CsvTable, outputPath, versionText, "wxHGTFile::SaveCSVFile");
}

bool wxHGTFile::SaveMapArray(wxString outputPath, wxString versionText) const
{
    return Save(ExportFormat::MapArray, outputPath, versionText, "wxHGTFile::SaveMapArray");
}

// Both exports share this one pass over the grid, and `format` picks the heading and the cell
// style. A write failure ends the loops early instead of returning from them; the caller learns of
// it through the result of Finish.
bool wxHGTFile::Save(ExportFormat format, const wxString& outputPath,
                     const wxString& versionText, const char* operation) const
{
    using namespace ExportFraming;
    const bool csv = format == ExportFormat::CsvTable;

    // Tested before the output is opened, so exporting an empty tile leaves an existing file at
    // `outputPath` untouched.
    if (!IsLoaded())
    {
        KV_LOG_ERROR(operation)("Error: HGT data not intialised");
        return false;
    }
    TextSink out;
    if (!out.Open(outputPath))
    {
        kvFileCommon::OpenFailedMessage(outputPath);
        return false;
    }

    const int n = Size();
    const wxInt16* const grid = Samples();
    // Each position is computed afresh from its index, never by adding steps.
    auto latitude = [&](int i) { return (m_southLatitude + 1) - (m_arcSeconds * i) / 3600.0; };
    // Row 0 is the northern edge, so latitude falls as i grows while longitude rises with j. For
    // N45E006 at 3 arc-seconds, i = 1200 gives 46 - 3600 / 3600 = 45, and j = 1200 gives 7.
    auto longitude = [&](int j) { return (m_arcSeconds * j) / 3600.0 + m_westLongitude; };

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
        const std::size_t len = FormatFixedTo(spacing, m_arcSeconds / 3600.0, 8, 6);
        // North-west corner, then south-east, latitude first: N45E006 gives 46,6 and 45,7. The
        // spacing in degrees follows, written twice because it is the same both ways.
        out.Int(m_southLatitude + 1); out.Char(','); out.Int(m_westLongitude); out.LineEnd();
        out.Int(m_southLatitude); out.Char(','); out.Int(m_westLongitude + 1); out.LineEnd();
        out.Bytes(spacing, len); out.Char(','); out.Bytes(spacing, len); out.LineEnd();
    }

    for (int i = 0; i < n && !out.Failed(); ++i)
    {
        if (csv)
        {
            WriteNumber(out, latitude(i), 6);
            out.Char(',');
        }
        const wxInt16* row = grid + static_cast<std::size_t>(i) * n;
        // Testing for failure at each sample stops a broken export promptly; a 1 arc-second tile
        // has 12,967,201 of them.
        for (int j = 0; j < n && !out.Failed(); ++j)
        {
            BeginCell(out, format, j);
            // A void stays -32768 in the CSV table and is -999 in the map array file.
            out.Int(!csv && row[j] == HGT_VOID ? -999 : row[j]);
            EndCell(out, format);
        }
        out.LineEnd();
    }

    WriteTrailer(out, format, outputPath, &m_fileName, versionText);
    return Finish(out, outputPath);
}
