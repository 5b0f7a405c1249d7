// A GeoTIFF tile's samples, whole or a window of rows at a time.
#include "tiles/LatticeTile.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <wx/filename.h>

namespace
{
// A raster larger than this is read a window of rows at a time even where
// the whole of it was asked for: memory stays bounded whatever the file.
constexpr std::size_t kLargestWhole = 512u << 20;
}

std::unique_ptr<LatticeTile> LatticeTile::OpenFile(const wxString& path, std::string& why)
{
    TileFolder::Raster raster;
    raster.path = path;
    TileProducts::OfName(wxFileName(path).GetFullName(), raster.name);
    {
        GeoTiff header;
        if (!header.Open(path, why))
            return nullptr;
        raster.info = header.Info();
    }
    auto tile = std::make_unique<LatticeTile>(raster);
    if (!tile->Load(false, why))
        return nullptr;
    return tile;
}

bool LatticeTile::Load(bool whole, std::string& why)
{
    if (!m_file.Open(m_raster.path, why))
    {
        m_failed = true;
        m_problem = why;
        return false;
    }
    // The tags read when the folder was listed must still hold.
    const GeoTiffInfo& now = m_file.Info();
    if (now.width != Info().width || now.height != Info().height)
    {
        why = m_problem = "it changed while it was being read";
        m_failed = true;
        return false;
    }
    const std::size_t samples = static_cast<std::size_t>(now.width) * now.height;
    m_whole = whole && samples * sizeof(float) <= kLargestWhole;
    if (!m_whole)
        return true;
    try
    {
        m_samples.resize(samples);
    }
    catch (const std::bad_alloc&)
    {
        why = m_problem = "there is not enough memory to read it";
        m_failed = true;
        return false;
    }
    if (!m_file.ReadRows(0, now.height, m_samples.data(), why))
    {
        m_problem = why;
        m_failed = true;
        m_samples.clear();
        m_samples.shrink_to_fit();
        return false;
    }
    m_first = 0;
    m_count = now.height;
    return true;
}

const float* LatticeTile::Rows(int first, int extra)
{
    if (m_failed)
        return nullptr;
    const int last = first + extra;
    if ((first < m_first || last >= m_first + m_count) && !Slide(first, last))
        return nullptr;
    return m_samples.data() + static_cast<std::size_t>(first - m_first) * Info().width;
}

bool LatticeTile::Slide(int first, int last)
{
    // The window is a band of the file's blocks and the row above it: a
    // grid's rows go south, and the pair of rows that straddles two bands
    // is then held without decoding the upper band twice.
    const GeoTiffInfo& info = Info();
    const int band = last / info.blockHeight;
    const int from = std::max(0, std::min(first, band * info.blockHeight - 1));
    const int to = std::min(info.height, std::max(last + 1, (band + 1) * info.blockHeight));
    const std::size_t width = static_cast<std::size_t>(info.width);
    std::vector<float> window(static_cast<std::size_t>(to - from) * width);
    int decodeFrom = from;
    // Rows already held are kept, not decoded again.
    if (m_count > 0 && from >= m_first && from < m_first + m_count)
    {
        const int kept = std::min(to, m_first + m_count) - from;
        std::memcpy(window.data(), m_samples.data() + static_cast<std::size_t>(from - m_first) * width,
                    static_cast<std::size_t>(kept) * width * sizeof(float));
        decodeFrom = from + kept;
    }
    if (decodeFrom < to &&
        !m_file.ReadRows(decodeFrom, to - decodeFrom, window.data() + static_cast<std::size_t>(decodeFrom - from) * width,
                         m_problem))
    {
        m_failed = true;
        return false;
    }
    m_samples.swap(window);
    m_first = from;
    m_count = to - from;
    return true;
}
