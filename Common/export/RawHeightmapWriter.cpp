// The 16-bit RAW heightmap (.r16) that Unity and World Machine import: one
// little-endian value a sample, rows north first, no header. An ENVI header
// beside it (.hdr) gives the size, the byte order, the mapping and the
// corners, so that GDAL opens it too.
#include <memory>

#include "export/FormatWriter.h"
#include "export/Georeference.h"
#include "files/TextSink.h"

namespace
{
class RawHeightmapWriter : public FormatWriter
{
    const ExportLayout* m_layout = nullptr;

public:
    std::size_t CellRoom() const override { return 2; }

    void Begin(TextSink&, const ExportLayout& layout) override { m_layout = &layout; }
    void BeginRow(TextSink&, double) override {}

    bool TakesFractions() const override { return true; }
    void Cells(TextSink& out, const wxInt16* heights, int count) override { Put(out, heights, count); }
    void FractionCells(TextSink& out, const double* heights, int count) override { Put(out, heights, count); }

    template <class Height>
    void Put(TextSink& out, const Height* heights, int count)
    {
        for (int j = 0; j < count; ++j)
        {
            const int v = m_layout->HeightmapValue(heights[j]);
            out.PutChar(static_cast<char>(v & 0xFF));
            out.PutChar(static_cast<char>(v >> 8));
        }
    }

    void EndRow(TextSink&) override {}

    Sidecars SidecarsOf(const wxString& output, const ExportLayout& layout) const override
    {
        return {{Georeference::Beside(output, "hdr"), Georeference::EnviHeader(layout)}};
    }
};
}

std::unique_ptr<FormatWriter> MakeRawHeightmapWriter()
{
    return std::make_unique<RawHeightmapWriter>();
}
