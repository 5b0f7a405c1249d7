#ifndef KV_LATTICE_TILE_H
#define KV_LATTICE_TILE_H

#include <cstddef>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tiles/GeoTiff.h"
#include "tiles/TileFolder.h"

/// A GeoTIFF tile's samples in memory, as floats (NaN for no data): the
/// whole raster; a window of rows that slides south as a grid's rows do, a
/// band of the file's blocks at a time; or, for points that go anywhere,
/// only the file's blocks that lookups touch, the latest few kept.
class LatticeTile
{
public:
    explicit LatticeTile(const TileFolder::Raster& raster) : m_raster(raster) {}

    /// A GeoTIFF tile given by its file, opened to be read a window of rows
    /// at a time (a whole-tile export); null, with `why`, when it cannot be.
    static std::unique_ptr<LatticeTile> OpenFile(const wxString& path, std::string& why);

    /// How the samples are held.
    enum class Holding
    {
        Rows,     ///< a window of rows (a grid, a whole-tile export)
        Blocks,   ///< the blocks lookups touch (points), or the whole of a small raster
        Whole,    ///< every sample (unless the raster is too large to hold: then rows)
    };
    /// How a raster is held when `asked` is asked within a memory budget
    /// of `budget` bytes (0: none), and the bytes its samples then take at
    /// most: known from the header alone, before any block is decoded.
    struct Plan
    {
        Holding holding;
        int keptBlocks;      ///< holding blocks: how many are kept at most
        std::size_t bytes;   ///< samples kept, and the room a block is decoded in (holding rows: 0, the caller's own)
    };
    static Plan PlanFor(const GeoTiffInfo& info, Holding asked, std::size_t budget);
    /// Opens the file, and with Whole reads every sample now. False, with
    /// `why`, when it cannot be read. Within `budget` bytes (0: none), a
    /// raster held whole or by blocks keeps fewer samples (see PlanFor);
    /// one with a block that alone takes more is refused.
    bool Load(Holding holding, std::string& why, std::size_t budget = 0);
    /// Blocks kept at most when holding blocks.
    static constexpr int kKeptBlocks = 8;
    /// Holds blocks: samples come one at a time from At, not from Rows.
    bool HoldsBlocks() const { return m_holding == Holding::Blocks; }
    /// Sample (row, column) when holding blocks, its block read on first
    /// need; false when it cannot be read (then Failed and Problem say so).
    /// Many threads may ask at once (a tile store shares the tile).
    bool At(int row, int column, float& value);
    /// Row `first` and the `extra` rows after it (0 or 1), one after the
    /// other; null when they cannot be read (then Failed and Problem say so).
    const float* Rows(int first, int extra);

    const GeoTiffInfo& Info() const { return m_raster.info; }
    const TileFolder::Raster& Raster() const { return m_raster; }
    bool Failed() const { return m_failed.load(std::memory_order_acquire); }
    const std::string& Problem() const { return m_problem; }
    /// Bytes of samples held (holding blocks: the most they may take).
    std::size_t Bytes() const;
    /// Blocks decoded for At so far.
    unsigned long BlockReads() const { return m_blockReads.load(std::memory_order_relaxed); }

private:
    bool Slide(int first, int last);

    TileFolder::Raster m_raster;
    std::unique_ptr<RasterFile> m_file;
    std::vector<float> m_samples;
    int m_first = 0, m_count = 0;   ///< the rows held
    Holding m_holding = Holding::Rows;
    std::size_t m_bytes = 0;   ///< what the plan allowed
    // Holding blocks: each kept block's samples, its key (band and across)
    // and latest use; the block of the latest At.
    struct Block
    {
        long key = -1;
        unsigned long used = 0;
        std::vector<float> samples;
    };
    std::vector<Block> m_blocks;
    unsigned long m_uses = 0;
    int m_lastBlock = -1;
    std::mutex m_blockLock;   ///< the kept blocks, when several threads read them
    std::atomic<bool> m_failed{false};   ///< set after m_problem, never cleared
    std::atomic<unsigned long> m_blockReads{0};
    std::string m_problem;
};

#endif
