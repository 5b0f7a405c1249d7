#ifndef KV_TILE_READER_H
#define KV_TILE_READER_H

#include <memory>
#include <string>
#include <vector>

#include <wx/string.h>

struct GeoTiffInfo;

/// A lattice tile's file once opened: where its samples lie (the lattice's
/// georeferencing, whatever the file's kind) and its samples, decoded as
/// floats a band of blocks or one block at a time. The tile store and
/// LatticeTile read every kind of lattice tile through it.
class RasterFile
{
public:
    virtual ~RasterFile() = default;
    virtual const GeoTiffInfo& Info() const = 0;
    /// What the file's library warned of while it was opened, the first few.
    virtual std::vector<std::string> Warnings() const = 0;
    /// Decodes rows `first` to `first + count - 1` into `out`, width floats
    /// a row, no data as NaN; false with `why` when they cannot be decoded.
    virtual bool ReadRows(int first, int count, float* out, std::string& why) = 0;
    /// Decodes block `across` of band `band` into `out`, blockWidth floats
    /// a row for blockHeight rows, samples beyond the raster's edges as NaN.
    virtual bool ReadBlock(int band, int across, float* out, std::string& why) = 0;
    /// Lets go of any room kept for decoding (until the next read).
    virtual void ReleaseBuffer() {}
};

/// A kind of lattice tile: the file names it knows and how such a file
/// opens. `.hgt` tiles are the tile set's own (wxHGTFile) and have none.
struct TileReader
{
    const char* kind;                                                      ///< as reports name it: "GeoTIFF"
    bool (*knows)(const wxString& fileName);                               ///< by the name alone, any letter case
    std::unique_ptr<RasterFile> (*open)(const wxString& path, std::string& why);   ///< null, with why, when it cannot be read
};

namespace TileReaders
{
/// The reader that knows a file by its name; null for any other name.
const TileReader* For(const wxString& fileName);
/// Opens a lattice tile file with the reader that knows its name (with the
/// first reader, GeoTIFF's, when none does: a file the user named).
std::unique_ptr<RasterFile> Open(const wxString& path, std::string& why);
}

#endif
