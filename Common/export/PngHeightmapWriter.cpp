// The 16-bit grayscale PNG heightmap that game engines and terrain tools
// import: one value a sample, rows north first. Its text chunks state how
// values stand for metres; a world file (.pgw) and a .prj beside it place
// it on the globe. A terrain product's bytes (a hillshade) are an 8-bit
// grayscale PNG, placed the same way.
#include <algorithm>
#include <csetjmp>
#include <memory>
#include <string>
#include <vector>

#include <png.h>

#include "export/FormatWriter.h"
#include "export/Georeference.h"
#include "files/TextSink.h"

namespace
{
class PngHeightmapWriter : public FormatWriter
{
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
    const ExportLayout* m_layout = nullptr;
    std::vector<png_byte> m_row;
    int m_column = 0;
    bool m_bytes = false;   ///< 8-bit values, not a heightmap
    bool m_failed = false;

    // Runs one step of libpng, which reports a failure by a long jump back
    // here; no C++ object lives across it.
    template <class Step>
    void Guarded(Step step)
    {
        if (m_failed || !m_png)
            return;
        if (setjmp(png_jmpbuf(m_png)) != 0)
        {
            m_failed = true;
            return;
        }
        step();
    }

    static void Text(std::vector<png_text>& texts, const char* key, const std::string& value)
    {
        png_text t = {};
        t.compression = PNG_TEXT_COMPRESSION_NONE;
        t.key = const_cast<png_charp>(key);
        t.text = const_cast<png_charp>(value.c_str());
        t.text_length = value.size();
        texts.push_back(t);
    }

public:
    ~PngHeightmapWriter() override { png_destroy_write_struct(m_png ? &m_png : nullptr, m_info ? &m_info : nullptr); }

    std::size_t CellRoom() const override { return 1; }   // nothing goes through the sink

    void Begin(TextSink& out, const ExportLayout& layout) override
    {
        m_layout = &layout;
        m_bytes = layout.values == LayoutValues::Bytes;
        m_row.assign(static_cast<std::size_t>(layout.columns) * (m_bytes ? 1 : 2), 0);
        m_png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        m_info = m_png ? png_create_info_struct(m_png) : nullptr;
        m_failed = !m_png || !m_info;
        std::FILE* const stream = out.Stream();
        const std::string lowest = std::to_string(layout.mapping == HeightmapMapping::Offset ? -32768 : layout.lowest);
        const std::string highest = std::to_string(layout.mapping == HeightmapMapping::Offset ? 32767 : layout.highest);
        const std::string formula = Georeference::MappingFormula(layout);
        const std::string mapping = layout.mapping == HeightmapMapping::Offset ? "offset" : "stretch";
        const std::string source = Georeference::SourceName(layout);
        std::vector<png_text> texts;
        if (!m_bytes)
        {
            Text(texts, "Lowest", lowest);
            Text(texts, "Highest", highest);
            Text(texts, "Mapping", mapping);
            Text(texts, "Formula", formula);
        }
        Text(texts, "Source", source);
        Guarded([&] {
            png_init_io(m_png, stream);
            png_set_IHDR(m_png, m_info, static_cast<png_uint_32>(layout.columns),
                         static_cast<png_uint_32>(layout.rows), m_bytes ? 8 : 16, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                         PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            // Terrain compresses well with the difference to the row above
            // alone; trying every filter on every row, and compressing
            // harder, cost several times the time for a tenth of the size.
            png_set_filter(m_png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
            png_set_compression_level(m_png, 1);
            png_set_text(m_png, m_info, texts.data(), static_cast<int>(texts.size()));
            png_write_info(m_png, m_info);
        });
    }

    void BeginRow(TextSink&, double) override { m_column = 0; }

    bool TakesFractions() const override { return true; }
    void Cells(TextSink& out, const wxInt16* heights, int count) override { Put(out, heights, count); }
    void FractionCells(TextSink& out, const double* heights, int count) override { Put(out, heights, count); }

    template <class Height>
    void Put(TextSink&, const Height* heights, int count)
    {
        for (int j = 0; j < count && m_column < m_layout->columns && m_bytes; ++j, ++m_column)
            m_row[static_cast<std::size_t>(m_column)] =
                static_cast<png_byte>(std::min(255, std::max(0, RoundHalfUp(static_cast<double>(heights[j])))));
        for (int j = 0; j < count && m_column < m_layout->columns; ++j, ++m_column)
        {
            const int v = m_layout->HeightmapValue(heights[j]);
            m_row[2 * static_cast<std::size_t>(m_column)] = static_cast<png_byte>(v >> 8);
            m_row[2 * static_cast<std::size_t>(m_column) + 1] = static_cast<png_byte>(v & 0xFF);
        }
    }

    void EndRow(TextSink&) override
    {
        Guarded([&] { png_write_row(m_png, m_row.data()); });
    }

    void End(TextSink&) override
    {
        Guarded([&] { png_write_end(m_png, m_info); });
    }

    bool Failed() const override { return m_failed; }

    Sidecars SidecarsOf(const wxString& output, const ExportLayout& layout) const override
    {
        // GDAL and QGIS take a PNG's coordinate system from its .aux.xml,
        // not from a .prj, which other software reads.
        return {{Georeference::Beside(output, "pgw"), Georeference::WorldFile(layout)},
                {Georeference::Beside(output, "prj"), Georeference::kWgs84Prj},
                {output + ".aux.xml", Georeference::kWgs84AuxXml}};
    }
};
}

std::unique_ptr<FormatWriter> MakePngHeightmapWriter()
{
    return std::make_unique<PngHeightmapWriter>();
}
