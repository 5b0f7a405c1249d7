// The ESRI ASCII grid (.asc) that GIS software opens: a header giving the
// size, the centre of the south-west cell, the cell size and the no-data
// value, then the rows north first, values separated by spaces. A .prj
// beside it says WGS 84. Voids are the no-data value; a point in a missing
// tile is sea level, as in the other formats. A terrain product's values
// (a slope's or an aspect's degrees) come with their own no-data value.
#include <memory>

#include "export/FormatWriter.h"
#include "export/Georeference.h"
#include "files/TextSink.h"

namespace
{
class AsciiGridWriter : public FormatWriter
{
    bool m_rowStarted = false;
    const ExportLayout* m_layout = nullptr;

    int Value(int h) const { return m_layout->Height(h); }   // a void is NODATA_value

public:
    void Begin(TextSink& out, const ExportLayout& layout) override
    {
        m_layout = &layout;
        out.Text("ncols ");
        out.Int(layout.columns);
        out.Text("\nnrows ");
        out.Int(layout.rows);
        out.Text("\nxllcenter ");
        out.Shortest(layout.Longitude(0));
        out.Text("\nyllcenter ");
        out.Shortest(layout.Latitude(layout.rows - 1));
        // Cells that are not square (a Copernicus tile above 50 degrees) keep
        // both steps, as GDAL and QGIS read them.
        if (layout.SquareCells())
        {
            out.Text("\ncellsize ");
            out.Shortest(layout.Step());
        }
        else
        {
            out.Text("\ndx ");
            out.Shortest(layout.LongitudeStep());
            out.Text("\ndy ");
            out.Shortest(layout.LatitudeStep());
        }
        out.Text("\nNODATA_value ");
        out.Shortest(layout.values == LayoutValues::Heights ? -32768.0 : layout.noData);
        out.Text("\n");
    }

    void BeginRow(TextSink&, double) override { m_rowStarted = false; }

    void Cells(TextSink& out, const wxInt16* heights, int count) override
    {
        int j = 0;
        if (!m_rowStarted && count > 0)
        {
            out.PutHeight(Value(heights[j++]));
            m_rowStarted = true;
        }
        for (; j < count; ++j)
        {
            out.PutChar(' ');
            out.PutHeight(Value(heights[j]));
        }
    }

    bool TakesFractions() const override { return true; }

    void FractionCells(TextSink& out, const double* heights, int count) override
    {
        for (int j = 0; j < count; ++j)
        {
            if (m_rowStarted)
                out.PutChar(' ');
            m_rowStarted = true;
            out.PutFraction(m_layout->values == LayoutValues::Heights ? m_layout->Height(heights[j]) : heights[j]);
        }
    }

    void EndRow(TextSink& out) override { out.LineEnd(); }

    Sidecars SidecarsOf(const wxString& output, const ExportLayout&) const override
    {
        return {{Georeference::Beside(output, "prj"), Georeference::kWgs84Prj}};
    }
};
}

std::unique_ptr<FormatWriter> MakeAsciiGridWriter()
{
    return std::make_unique<AsciiGridWriter>();
}
