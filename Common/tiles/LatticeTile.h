#ifndef KV_LATTICE_TILE_H
#define KV_LATTICE_TILE_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "tiles/GeoTiff.h"
#include "tiles/TileFolder.h"

/// A GeoTIFF tile's samples in memory, as floats (NaN for no data): the
/// whole raster, or a window of rows that slides south as a grid's rows
/// do, a band of the file's blocks at a time.
class LatticeTile
{
public:
    explicit LatticeTile(const TileFolder::Raster& raster) : m_raster(raster) {}

    /// A GeoTIFF tile given by its file, opened to be read a window of rows
    /// at a time (a whole-tile export); null, with `why`, when it cannot be.
    static std::unique_ptr<LatticeTile> OpenFile(const wxString& path, std::string& why);

    /// Opens the file; with `whole`, reads every sample now (unless the
    /// raster is too large to hold, when it reads windows all the same).
    /// False, with `why`, when it cannot be read.
    bool Load(bool whole, std::string& why);
    /// Row `first` and the `extra` rows after it (0 or 1), one after the
    /// other; null when they cannot be read (then Failed and Problem say so).
    const float* Rows(int first, int extra);

    const GeoTiffInfo& Info() const { return m_raster.info; }
    const TileFolder::Raster& Raster() const { return m_raster; }
    bool Failed() const { return m_failed; }
    const std::string& Problem() const { return m_problem; }
    /// Bytes of samples held.
    std::size_t Bytes() const { return m_samples.size() * sizeof(float); }
    /// Holds the whole raster (false: a window of rows).
    bool Whole() const { return m_whole; }

private:
    bool Slide(int first, int last);

    TileFolder::Raster m_raster;
    GeoTiff m_file;
    std::vector<float> m_samples;
    int m_first = 0, m_count = 0;   ///< the rows held
    bool m_whole = false;
    bool m_failed = false;
    std::string m_problem;
};

#endif
