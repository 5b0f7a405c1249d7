// XYZ points as GDAL's XYZ reader takes them: "longitude latitude height"
// a line, rows north to south, longitudes increasing within a row, at a
// constant spacing. A void is -32768; a point in a missing tile is sea level.
#include <charconv>
#include <cstring>
#include <memory>
#include <vector>

#include "export/FormatWriter.h"
#include "files/TextSink.h"

namespace
{
// The shortest text that reads back as the same double; at most 24 bytes.
std::size_t Coordinate(char* out, double value)
{
    return std::to_chars(out, out + 32, value).ptr - out;
}

class XyzWriter : public FormatWriter
{
    static constexpr std::size_t kText = 32;
    // Every column's longitude and a space, formatted once when the row is
    // not too long to keep them; otherwise formatted cell by cell.
    static constexpr int kKeptColumns = 1 << 16;
    std::vector<char> m_longitudes;   ///< kText bytes a column
    std::vector<std::uint8_t> m_longitudeLength;
    ExportLayout m_layout;
    char m_latitude[kText + 2];   ///< " <latitude> "
    std::size_t m_latitudeLength = 0;
    int m_column = 0;

public:
    std::size_t CellRoom() const override { return 2 * kText + 16; }

    void Begin(TextSink&, const ExportLayout& layout) override
    {
        m_layout = layout;
        if (layout.columns > kKeptColumns)
            return;
        m_longitudes.resize(static_cast<std::size_t>(layout.columns) * kText);
        m_longitudeLength.resize(layout.columns);
        for (int j = 0; j < layout.columns; ++j)
            m_longitudeLength[j] =
                static_cast<std::uint8_t>(Coordinate(&m_longitudes[static_cast<std::size_t>(j) * kText], layout.Longitude(j)));
    }

    void BeginRow(TextSink&, double latitude) override
    {
        m_latitude[0] = ' ';
        m_latitudeLength = 1 + Coordinate(m_latitude + 1, latitude);
        m_latitude[m_latitudeLength++] = ' ';
        m_column = 0;
    }

    void Cells(TextSink& out, const wxInt16* heights, int count) override { Put(out, heights, count); }
    bool TakesFractions() const override { return true; }
    void FractionCells(TextSink& out, const double* heights, int count) override { Put(out, heights, count); }

private:
    static void PutValue(TextSink& out, int h) { out.PutHeight(h); }
    static void PutValue(TextSink& out, double h) { out.PutFraction(h); }

    template <class Height>
    void Put(TextSink& out, const Height* heights, int count)
    {
        for (int k = 0; k < count; ++k, ++m_column)
        {
            if (m_longitudes.empty())
            {
                char text[kText];
                out.PutBytes(text, Coordinate(text, m_layout.Longitude(m_column)));
            }
            else
                out.PutBytes(&m_longitudes[static_cast<std::size_t>(m_column) * kText], m_longitudeLength[m_column]);
            out.PutBytes(m_latitude, m_latitudeLength);
            PutValue(out, m_layout.Height(heights[k]));
            out.PutChar('\n');
        }
    }

public:
    void EndRow(TextSink&) override {}
};
}

std::unique_ptr<FormatWriter> MakeXyzWriter()
{
    return std::make_unique<XyzWriter>();
}
