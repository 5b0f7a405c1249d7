// The elevation CSV table.
#include "export/CsvTableWriter.h"

#include "export/TextSink.h"

void CsvTableWriter::Begin(TextSink& out, const ExportLayout& layout)
{
    m_wholeTile = layout.wholeTile;
    // U+2193 and U+2192 as their UTF-8 bytes, whatever the narrow code page.
    static const char cell[] = "\"Latitude\xE2\x86\x93,Longitude\xE2\x86\x92\",";
    out.Bytes(cell, sizeof cell - 1);
    for (int j = 0; j < layout.columns && !out.Failed(); ++j)
    {
        out.Number(layout.Longitude(j), 6);
        out.Char(',');
    }
    out.LineEnd();
}

void CsvTableWriter::BeginRow(TextSink& out, double latitude)
{
    out.Number(latitude, 6);
    out.Char(',');
}

void CsvTableWriter::Cells(TextSink& out, const wxInt16* heights, int count)
{
    if (m_wholeTile)
        for (int j = 0; j < count; ++j)
            out.PutHeightCell(heights[j]);   // a void stays -32768
    else
        for (int j = 0; j < count; ++j)
            out.PutHeightCell(GridHeight(heights[j]));   // FormatNumber(h, 3) of whole metres
}

void CsvTableWriter::EndRow(TextSink& out)
{
    out.LineEnd();
}
