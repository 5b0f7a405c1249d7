#ifndef KV_GEO_TIFF_H
#define KV_GEO_TIFF_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <wx/string.h>

#include "tiles/TileReader.h"

/// Where a raster's samples lie and what they are, as its GeoTIFF tags say:
/// rows go south and columns east from the centre of sample (0, 0).
struct GeoTiffInfo
{
    int width = 0, height = 0;
    /// The centre of sample (0, 0), and the spacing of rows (southwards)
    /// and of columns (eastwards), in degrees, both positive.
    double top = 0, left = 0;
    double latitudeStep = 0, longitudeStep = 0;
    /// The tags place sample centres (true) or the corners of cells.
    bool pointRaster = false;
    /// Floating-point samples; integers otherwise.
    bool floating = false;
    int bitsPerSample = 0;
    int sampleFormat = 1;   ///< 1 unsigned, 2 signed, 3 floating point
    /// GDAL's no-data value, when the file names one.
    bool hasNoData = false;
    double noData = 0;
    /// How the samples are stored: in blocks of blockWidth x blockHeight
    /// (tiled), or in strips of blockHeight rows of the whole width.
    bool tiled = false;
    int blockWidth = 0, blockHeight = 0;

    /// The steps in a degree (3600 for one arc-second): whole where the
    /// steps are whole fractions of a degree, so that a sample's place is
    /// found, and written, without rounding error.
    double LatitudeSteps() const { return StepsInADegree(latitudeStep); }
    double LongitudeSteps() const { return StepsInADegree(longitudeStep); }
    static double StepsInADegree(double step)
    {
        const double inverse = 1 / step;
        const double whole = static_cast<double>(static_cast<long long>(inverse + 0.5));
        return (inverse > whole ? inverse - whole : whole - inverse) < 1e-6 * inverse ? whole : inverse;
    }
    /// The last row's latitude and the last column's longitude.
    double Bottom() const { return top - (height - 1) * latitudeStep; }
    double Right() const { return left + (width - 1) * longitudeStep; }
};

/// A GeoTIFF of heights in latitude and longitude, read with libtiff: its
/// georeferencing from the three GeoTIFF tags, the raster type and GDAL's
/// no-data tag, and its samples a band of blocks at a time, as floats.
class GeoTiff : public RasterFile
{
public:
    GeoTiff();
    ~GeoTiff() override;
    GeoTiff(const GeoTiff&) = delete;
    GeoTiff& operator=(const GeoTiff&) = delete;

    /// Opens `path` and reads its tags. False, with a sentence saying why in
    /// `why` (not a GeoTIFF, a projected system and how to reproject it, a
    /// sample type that holds no heights, a file cut short), when it cannot
    /// be read as a raster of heights in latitude and longitude.
    bool Open(const wxString& path, std::string& why);
    /// The same from the file's bytes in memory (kept by the caller while open).
    bool OpenBytes(const unsigned char* data, std::size_t size, std::string& why);

    const GeoTiffInfo& Info() const override { return m_info; }
    /// What libtiff warned of while the file was opened (a count that is
    /// off, a value it ignores), the first few; none about tags it does not
    /// know, which every GeoTIFF has.
    std::vector<std::string> Warnings() const override;

    /// Decodes rows `first` to `first + count - 1` into `out`, width floats a
    /// row; a no-data sample or a NaN becomes NaN. False, with `why`, when a
    /// block cannot be decoded (a file cut short, corrupt data).
    bool ReadRows(int first, int count, float* out, std::string& why) override;

    /// Decodes block `across` of band `band` (a strip: band `band`, across
    /// 0) into `out`, blockWidth floats a row for blockHeight rows, samples
    /// beyond the raster's edges as NaN.
    bool ReadBlock(int band, int across, float* out, std::string& why) override;

    /// Lets go of the buffer a block is decoded into (until the next read):
    /// for a caller that has read all it needs.
    void ReleaseBuffer() override { std::vector<unsigned char>().swap(m_block); }

    /// The georeferencing of a TIFF in memory, as Open reads it: for tests
    /// and the fuzz target.
    static bool ReadInfo(const unsigned char* data, std::size_t size, GeoTiffInfo& info, std::string& why);

    struct Memory;   ///< a file in memory, read through libtiff's callbacks

private:
    bool Start(std::string& why);
    bool Inspect(std::string& why);
    /// Rows `first` to `first + count - 1` of the blocks `acrossFirst` to
    /// `acrossLast`, into `out` at `stride` floats a row, its first column
    /// being the raster's column `column`.
    struct Region
    {
        int first, count;
        int acrossFirst, acrossLast;
        int stride, column;
    };
    /// Where a block meets a region: the block's first row, the rows it
    /// holds, the region's rows in it, its first column and its columns;
    /// and the bytes of a sample and of a whole block.
    struct Span
    {
        int top, rowsHeld, rowFrom, rowTo, column, columns, bytesPerSample;
        std::size_t blockBytes;
    };
    Span SpanOf(const Region& region, int band, int across) const;
    /// Calls each(band, across, the file's index of the block) for every
    /// block of `region`, until one returns false.
    template <class Each>
    bool ForEachBlock(const Region& region, Each each);
    /// "a block of its samples cannot be read", with libtiff's reason.
    std::string CannotRead() const;
    /// ReadRows through libtiff, one block at a time.
    bool ReadRowsLibtiff(const Region& region, float* out, std::string& why);
    /// ReadRows for the layout of the common products (DEFLATE, with the
    /// floating-point predictor or none): the blocks of a band read in turn,
    /// inflated and un-predicted on several cores at once.
    bool ReadRowsDeflate(const Region& region, float* out, std::string& why);

    struct Handle;
    std::unique_ptr<Memory> m_memory;
    std::unique_ptr<Handle> m_handle;
    GeoTiffInfo m_info;
    std::vector<unsigned char> m_block;   ///< one decoded block
    bool m_deflate = false;               ///< ReadRowsDeflate reads it
    int m_predictor = 1;
};

#endif
