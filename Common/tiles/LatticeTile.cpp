// A GeoTIFF tile's samples, whole or a window of rows at a time.
#include "tiles/LatticeTile.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <wx/filename.h>

#include "files/FormatNumber.h"
#include "files/kvLog.h"
#include "tiles/TileReader.h"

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
        const std::unique_ptr<RasterFile> header = TileReaders::Open(path, why);
        if (!header)
            return nullptr;
        raster.info = header->Info();
        for (const std::string& warning : header->Warnings())
            KV_LOG_AT(Warning, "LatticeTile::OpenFile")("Warning: GeoTIFF tile %s: %s", path, wxString::FromUTF8(warning));
    }
    auto tile = std::make_unique<LatticeTile>(raster);
    if (!tile->Load(Holding::Rows, why))
        return nullptr;
    return tile;
}

std::size_t LatticeTile::Bytes() const
{
    return m_holding == Holding::Rows ? m_samples.size() * sizeof(float) : m_bytes;
}

LatticeTile::Plan LatticeTile::PlanFor(const GeoTiffInfo& info, Holding asked, std::size_t budget)
{
    const std::size_t samples = static_cast<std::size_t>(info.width) * info.height;
    const std::size_t blockSamples = static_cast<std::size_t>(info.blockWidth) * info.blockHeight;
    Plan plan{asked, 0, 0};
    // A raster no larger than the blocks that would be kept is read whole,
    // unless the budget cannot hold it; one too large to hold at all is
    // read by blocks.
    if (plan.holding == Holding::Blocks && samples <= kKeptBlocks * blockSamples &&
        (budget == 0 || samples * sizeof(float) <= budget))
        plan.holding = Holding::Whole;
    if (plan.holding == Holding::Whole &&
        (samples * sizeof(float) > kLargestWhole || (budget > 0 && samples * sizeof(float) > budget)))
        plan.holding = Holding::Blocks;
    if (plan.holding == Holding::Whole)
        plan.bytes = samples * sizeof(float);
    else if (plan.holding == Holding::Blocks)
    {
        // As many blocks as the budget holds beside the room one is decoded
        // in, one at least.
        const std::size_t blockBytes = blockSamples * sizeof(float);
        const std::size_t decoded = blockSamples * static_cast<std::size_t>(std::max(1, info.bitsPerSample / 8));
        std::size_t kept = kKeptBlocks;
        if (budget > 0)
            kept = std::max<std::size_t>(1, std::min<std::size_t>(kept, (budget - std::min(budget, decoded)) / blockBytes));
        plan.keptBlocks = static_cast<int>(kept);
        plan.bytes = kept * blockBytes + decoded;
    }
    return plan;
}

bool LatticeTile::Load(Holding holding, std::string& why, std::size_t budget)
{
    m_file = TileReaders::Open(m_raster.path, why);
    if (!m_file)
    {
        m_failed = true;
        m_problem = why;
        return false;
    }
    // The tags read when the folder was listed must still hold.
    const GeoTiffInfo& now = m_file->Info();
    if (now.width != Info().width || now.height != Info().height || now.blockWidth != Info().blockWidth ||
        now.blockHeight != Info().blockHeight)
    {
        why = m_problem = "it changed while it was being read";
        m_failed = true;
        return false;
    }
    const Plan plan = PlanFor(now, holding, budget);
    if (budget > 0 && plan.bytes > budget)
    {
        const auto size = [](std::size_t bytes) {
            return ScaledText(static_cast<double>(bytes), {{1 << 20, "%.0f MB", true}, {1 << 10, "%.0f kB", true}});
        };
        why = m_problem = "one of its blocks (" + std::to_string(now.blockWidth) + " x " +
                          std::to_string(now.blockHeight) + ") takes " + size(plan.bytes) + " to read, more than the " +
                          size(budget) + " that tiles may take (--tile-memory)";
        m_failed = true;
        return false;
    }
    m_holding = plan.holding;
    m_bytes = plan.bytes;
    if (m_holding == Holding::Blocks)
        m_blocks.resize(static_cast<std::size_t>(plan.keptBlocks));
    if (m_holding != Holding::Whole)
        return true;
    const std::size_t samples = static_cast<std::size_t>(now.width) * now.height;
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
    if (!m_file->ReadRows(0, now.height, m_samples.data(), why))
    {
        m_problem = why;
        m_failed = true;
        m_samples.clear();
        m_samples.shrink_to_fit();
        return false;
    }
    m_file->ReleaseBuffer();
    m_first = 0;
    m_count = now.height;
    return true;
}

bool LatticeTile::At(int row, int column, float& value)
{
    std::lock_guard<std::mutex> hold(m_blockLock);
    if (m_failed)
        return false;
    const GeoTiffInfo& info = Info();
    const int band = row / info.blockHeight, across = column / info.blockWidth;
    const int blocksAcross = (info.width + info.blockWidth - 1) / info.blockWidth;
    const long key = static_cast<long>(band) * blocksAcross + across;
    int slot = m_lastBlock;
    if (slot < 0 || m_blocks[slot].key != key)
    {
        // Kept already, or read into the slot used longest ago.
        slot = -1;
        int oldest = 0;
        for (int k = 0; k < static_cast<int>(m_blocks.size()); ++k)
        {
            if (m_blocks[k].key == key)
            {
                slot = k;
                break;
            }
            if (m_blocks[k].used < m_blocks[oldest].used)
                oldest = k;
        }
        if (slot < 0)
        {
            Block& block = m_blocks[oldest];
            block.key = -1;
            block.samples.resize(static_cast<std::size_t>(info.blockWidth) * info.blockHeight);
            m_blockReads.fetch_add(1, std::memory_order_relaxed);
            std::string problem;
            if (!m_file->ReadBlock(band, across, block.samples.data(), problem))
            {
                m_problem = problem;
                m_failed = true;
                return false;
            }
            block.key = key;
            slot = oldest;
        }
        m_blocks[slot].used = ++m_uses;
        m_lastBlock = slot;
    }
    value = m_blocks[slot].samples[static_cast<std::size_t>(row - band * info.blockHeight) * info.blockWidth +
                                   (column - across * info.blockWidth)];
    return true;
}

const float* LatticeTile::Rows(int first, int extra)
{
    if (m_failed || m_holding == Holding::Blocks)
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
    std::string problem;
    // Rows already held are kept, not decoded again.
    if (m_count > 0 && from >= m_first && from < m_first + m_count)
    {
        const int kept = std::min(to, m_first + m_count) - from;
        std::memcpy(window.data(), m_samples.data() + static_cast<std::size_t>(from - m_first) * width,
                    static_cast<std::size_t>(kept) * width * sizeof(float));
        decodeFrom = from + kept;
    }
    if (decodeFrom < to &&
        !m_file->ReadRows(decodeFrom, to - decodeFrom, window.data() + static_cast<std::size_t>(decodeFrom - from) * width,
                         problem))
    {
        m_problem = problem;
        m_failed = true;
        return false;
    }
    m_samples.swap(window);
    m_first = from;
    m_count = to - from;
    return true;
}
