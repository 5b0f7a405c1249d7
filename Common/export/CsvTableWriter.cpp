// The elevation CSV table: a heading line of longitudes after the quoted
// "Latitude↓,Longitude→" cell, then a line per row starting with its
// latitude; every cell ends with a comma. A whole tile's heights are
// written as stored (a void as -32768); a grid's in metres, no data as
// -999 and a missing tile as 0.
#include <memory>

#include "export/FormatWriter.h"
#include "files/TextSink.h"

namespace
{
class CsvTableWriter : public FormatWriter
{
    bool m_wholeTile = true;

public:
    void Begin(TextSink& out, const ExportLayout& layout) override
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

    void BeginRow(TextSink& out, double latitude) override
    {
        out.Number(latitude, 6);
        out.Char(',');
    }

    void Cells(TextSink& out, const wxInt16* heights, int count) override
    {
        if (m_wholeTile)
            for (int j = 0; j < count; ++j)
                out.PutHeightCell(heights[j]);   // a void stays -32768
        else
            for (int j = 0; j < count; ++j)
                out.PutHeightCell(GridHeight(heights[j]));   // FormatNumber(h, 3) of whole metres
    }

    void EndRow(TextSink& out) override { out.LineEnd(); }
};
}

std::unique_ptr<FormatWriter> MakeCsvTableWriter()
{
    return std::make_unique<CsvTableWriter>();
}
