// GeoTIFF rasters of heights: their georeferencing and their samples.
#include "tiles/GeoTiff.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <atomic>
#include <system_error>
#include <thread>

#include <libdeflate.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <tiffio.h>

#include "platform/Threads.h"
#include "platform/kvPlatform.h"
#include "tiles/GeoTiffTags.h"

namespace
{
using namespace GeoTiffTags;

// The other GeoKeys read.
constexpr int kCitation = 1026;
constexpr int kGeodeticDatum = 2050;
constexpr int kAngularUnits = 2054;
constexpr int kEllipsoid = 2056;
constexpr int kSemiMajorAxis = 2057;
constexpr int kInverseFlattening = 2059;
constexpr int kProjectedType = 3072;
constexpr int kProjectedCitation = 3073;

constexpr int kUserDefined = 32767;

// No one allocation that libtiff makes for a file (a block's compressed
// bytes, a tag's array) may be larger than this.
constexpr std::uint64_t kLargestBlock = 256u << 20;
// A block whose decoded samples take more than this is refused before any
// of it is decoded: a whole 1" tile of floats in one strip fits, and a
// crafted header of a few bytes cannot make each reader take gigabytes.
constexpr std::uint64_t kLargestDecodedBlock = 64u << 20;
// A raster must not claim more samples than this, whatever it holds.
constexpr std::uint64_t kLargestRaster = 1ull << 34;
// Nor more than this on a side.
constexpr std::uint32_t kLargestSide = 1000000;
// Nor steps finer than this (a tenth of a millimetre): a finer one is no
// raster of the terrain, and its places would be lost in rounding.
constexpr double kFinestStep = 1e-9;

// A text taken from the file, fit to stand in a report: control bytes
// written as \xNN (none reaches the terminal), and cut after 200 bytes.
std::string Printable(const std::string& text)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t k = 0; k < text.size() && k < 200; ++k)
    {
        const unsigned char c = static_cast<unsigned char>(text[k]);
        if (c < 0x20 || c == 0x7f)
        {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
        else
            out += static_cast<char>(c);
    }
    if (text.size() > 200)
        out += "...";
    return out;
}


// A tag's values of one type, with their count; null when the tag is absent
// or stored as another type (which a damaged or hostile file may do).
template <class T>
const T* TagValues(TIFF* tif, ttag_t tag, TIFFDataType type, std::uint32_t& count)
{
    count = 0;
    const TIFFField* field = TIFFFindField(tif, tag, TIFF_ANY);
    if (!field || TIFFFieldDataType(field) != type || !TIFFFieldPassCount(field))
        return nullptr;
    T* values = nullptr;
    int found;
    if (TIFFFieldReadCount(field) == TIFF_VARIABLE2)
        found = TIFFGetField(tif, tag, &count, &values);
    else
    {
        std::uint16_t shortCount = 0;
        found = TIFFGetField(tif, tag, &shortCount, &values);
        count = shortCount;
    }
    if (!found || !values)
    {
        count = 0;
        return nullptr;
    }
    return values;
}

std::string TagText(TIFF* tif, ttag_t tag)
{
    std::uint32_t count = 0;
    const char* text = TagValues<char>(tif, tag, TIFF_ASCII, count);
    return text ? std::string(text, strnlen(text, count)) : std::string();
}

// The GeoKey directory: each key's value, a short held in the directory
// itself, a double from the double tag or a text from the ASCII tag.
struct GeoKeys
{
    const std::uint16_t* keys = nullptr;
    std::uint32_t keyCount = 0;
    const double* doubles = nullptr;
    std::uint32_t doubleCount = 0;
    std::string ascii;

    // The entry of `key`, or null.
    const std::uint16_t* Find(int key) const
    {
        if (!keys || keyCount < 4)
            return nullptr;
        const std::uint32_t entries = std::min<std::uint32_t>(keys[3], (keyCount - 4) / 4);
        for (std::uint32_t k = 0; k < entries; ++k)
            if (keys[4 + 4 * k] == key)
                return keys + 4 + 4 * k;
        return nullptr;
    }
    bool Short(int key, int& value) const
    {
        const std::uint16_t* e = Find(key);
        if (!e || e[1] != 0)
            return false;
        value = e[3];
        return true;
    }
    bool Double(int key, double& value) const
    {
        const std::uint16_t* e = Find(key);
        if (!e || e[1] != kGeoDoubles || e[2] < 1 || !doubles || e[3] >= doubleCount)
            return false;
        value = doubles[e[3]];
        return true;
    }
    std::string Text(int key) const
    {
        const std::uint16_t* e = Find(key);
        if (!e || e[1] != kGeoAscii || e[3] >= ascii.size())
            return std::string();
        std::string text = ascii.substr(e[3], e[2]);
        while (!text.empty() && (text.back() == '|' || text.back() == '\0' || text.back() == ' '))
            text.pop_back();
        return text;
    }
};

bool NearlyEqual(double a, double b)
{
    return std::fabs(a - b) <= 1e-6 * std::fabs(b);
}

// WGS 84 and GRS 80 differ by a tenth of a millimetre in their flattening:
// either is taken, and nothing else.
bool KnownEllipsoid(const GeoKeys& keys)
{
    int code = 0;
    if (keys.Short(kEllipsoid, code) && code != kUserDefined)
        return code == 7030 || code == 7019;
    double a = 0, inverseFlattening = 0;
    if (keys.Double(kSemiMajorAxis, a) && keys.Double(kInverseFlattening, inverseFlattening))
        return NearlyEqual(a, 6378137.0) && std::fabs(inverseFlattening - 298.2572) < 0.001;
    return false;
}

// The samples of a block as floats, a no-data value as NaN.
template <class T>
void ToFloat(const unsigned char* in, float* out, int count, const GeoTiffInfo& info)
{
    const T* values = reinterpret_cast<const T*>(in);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    if (info.hasNoData)
    {
        const double noData = info.noData;
        for (int k = 0; k < count; ++k)
            out[k] = static_cast<double>(values[k]) == noData ? nan : static_cast<float>(values[k]);
    }
    else
        for (int k = 0; k < count; ++k)
            out[k] = static_cast<float>(values[k]);
}

void Convert(const unsigned char* in, float* out, int count, const GeoTiffInfo& info)
{
    switch (info.sampleFormat * 100 + info.bitsPerSample)
    {
    case 108: ToFloat<std::uint8_t>(in, out, count, info); break;
    case 116: ToFloat<std::uint16_t>(in, out, count, info); break;
    case 132: ToFloat<std::uint32_t>(in, out, count, info); break;
    case 208: ToFloat<std::int8_t>(in, out, count, info); break;
    case 216: ToFloat<std::int16_t>(in, out, count, info); break;
    case 232: ToFloat<std::int32_t>(in, out, count, info); break;
    case 332: ToFloat<float>(in, out, count, info); break;
    case 364: ToFloat<double>(in, out, count, info); break;
    default: break;
    }
}
}

struct GeoTiff::Handle
{
    TIFF* tif = nullptr;
    std::string error;
    std::vector<std::string> warnings;
    ~Handle()
    {
        if (tif)
            TIFFClose(tif);
    }
};

struct GeoTiff::Memory
{
    const unsigned char* data;
    std::size_t size;
    std::size_t at;

    static tmsize_t Read(thandle_t h, void* buffer, tmsize_t n)
    {
        Memory* m = static_cast<Memory*>(h);
        const std::size_t left = m->at < m->size ? m->size - m->at : 0;
        const std::size_t count = std::min(left, static_cast<std::size_t>(n));
        if (count)
            std::memcpy(buffer, m->data + m->at, count);
        m->at += count;
        return static_cast<tmsize_t>(count);
    }
    static tmsize_t Write(thandle_t, void*, tmsize_t) { return -1; }
    static toff_t Seek(thandle_t h, toff_t offset, int whence)
    {
        Memory* m = static_cast<Memory*>(h);
        const std::uint64_t base = whence == SEEK_CUR ? m->at : whence == SEEK_END ? m->size : 0;
        const std::uint64_t at = base + offset;
        if (at > (std::uint64_t(1) << 62))
            return static_cast<toff_t>(-1);
        m->at = static_cast<std::size_t>(at);
        return at;
    }
    static int Close(thandle_t) { return 0; }
    static toff_t Size(thandle_t h) { return static_cast<Memory*>(h)->size; }
    static int Map(thandle_t, void**, toff_t*) { return 0; }
    static void Unmap(thandle_t, void*, toff_t) {}
};

GeoTiff::GeoTiff() = default;
GeoTiff::~GeoTiff() = default;

std::vector<std::string> GeoTiff::Warnings() const
{
    std::vector<std::string> said;
    if (m_handle)
        for (const std::string& w : m_handle->warnings)
            said.push_back(Printable(w));
    return said;
}

namespace
{
TIFFOpenOptions* Options(std::string* error, std::vector<std::string>* warnings)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, KeepError, error);
    TIFFOpenOptionsSetWarningHandlerExtR(options, KeepWarnings, warnings);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kLargestBlock));
    return options;
}
}

bool GeoTiff::Open(const wxString& path, std::string& why)
{
    m_handle = std::make_unique<Handle>();
    TIFFOpenOptions* options = Options(&m_handle->error, &m_handle->warnings);
    // "m": read with read(), never mapped, so that a file shortened while
    // it is read fails a read instead of stopping the program.
    m_handle->tif = TIFFOpenExt(kvPlatform::FileSystemPath(path).c_str(), "rm", options);
    TIFFOpenOptionsFree(options);
    return Start(why);
}

bool GeoTiff::OpenBytes(const unsigned char* data, std::size_t size, std::string& why)
{
    m_handle = std::make_unique<Handle>();
    m_memory = std::make_unique<Memory>(Memory{data, size, 0});
    TIFFOpenOptions* options = Options(&m_handle->error, &m_handle->warnings);
    m_handle->tif = TIFFClientOpenExt("memory", "rm", m_memory.get(), Memory::Read, Memory::Write, Memory::Seek,
                                      Memory::Close, Memory::Size, Memory::Map, Memory::Unmap, options);
    TIFFOpenOptionsFree(options);
    return Start(why);
}

bool GeoTiff::Start(std::string& why)
{
    if (!m_handle->tif)
    {
        why = "not a TIFF file that can be read" +
              (m_handle->error.empty() ? std::string() : " (" + m_handle->error + ")");
        return false;
    }
    return Inspect(why);
}

bool GeoTiff::ReadInfo(const unsigned char* data, std::size_t size, GeoTiffInfo& info, std::string& why)
{
    GeoTiff file;
    if (!file.OpenBytes(data, size, why))
        return false;
    info = file.Info();
    return true;
}

namespace
{
// The raster's size, sample kind, compression and blocks, checked before
// anything is allocated for them; `kind` is the sample format times 100
// plus the bits.
bool ReadLayout(TIFF* tif, GeoTiffInfo& info, std::uint16_t& compression, int& kind, std::string& why)
{
    std::uint32_t width = 0, height = 0;
    std::uint16_t bits = 0, format = SAMPLEFORMAT_UINT, samples = 1, planar = PLANARCONFIG_CONTIG;
    compression = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    if (width == 0 || height == 0)
    {
        why = "its size (" + std::to_string(width) + " x " + std::to_string(height) + ") is not a raster's";
        return false;
    }
    if (width > kLargestSide || height > kLargestSide || std::uint64_t(width) * height > kLargestRaster)
    {
        // A whole continent at one arc-second is a file of its own kind:
        // the lookups take tiles, and any tool cuts them from it.
        why = "its size (" + std::to_string(width) + " x " + std::to_string(height) +
              ") is more than Kestrome reads from one file (" + std::to_string(kLargestSide) +
              " samples a side, " + std::to_string(kLargestRaster) +
              " in all); cut it into tiles first, for example with "
              "gdal_translate -srcwin 0 0 3601 3601 input.tif tile.tif";
        return false;
    }
    if (samples != 1)
    {
        why = "it has " + std::to_string(samples) + " bands; a raster of heights has one";
        return false;
    }
    kind = format * 100 + bits;
    if (kind != 108 && kind != 116 && kind != 132 && kind != 208 && kind != 216 && kind != 232 && kind != 332 &&
        kind != 364)
    {
        why = "its samples (" + std::to_string(bits) + "-bit, sample format " + std::to_string(format) +
              ") are not heights: integers of 8 to 32 bits or floats of 32 or 64 bits";
        return false;
    }
    if (!TIFFIsCODECConfigured(compression))
    {
        why = "its compression (" + std::to_string(compression) + ") cannot be decoded here";
        return false;
    }
    info.width = static_cast<int>(width);
    info.height = static_cast<int>(height);
    info.bitsPerSample = bits;
    info.sampleFormat = format;
    info.floating = format == SAMPLEFORMAT_IEEEFP;
    info.tiled = TIFFIsTiled(tif) != 0;
    if (info.tiled)
    {
        std::uint32_t tw = 0, th = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
        info.blockWidth = static_cast<int>(tw);
        info.blockHeight = static_cast<int>(th);
    }
    else
    {
        std::uint32_t rows = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows);
        info.blockWidth = info.width;
        info.blockHeight = static_cast<int>(std::min<std::uint32_t>(rows, height));
    }
    if (info.blockWidth <= 0 || info.blockHeight <= 0)
    {
        why = "its blocks (" + std::to_string(info.blockWidth) + " x " + std::to_string(info.blockHeight) +
              ") are not a raster's";
        return false;
    }
    const std::uint64_t decoded = std::uint64_t(info.blockWidth) * info.blockHeight * (bits / 8);
    if (decoded > kLargestDecodedBlock)
    {
        why = "its blocks (" + std::to_string(info.blockWidth) + " x " + std::to_string(info.blockHeight) + ", " +
              std::to_string((decoded + (1u << 20) - 1) >> 20) + " MB each decoded) are larger than the " +
              std::to_string(kLargestDecodedBlock >> 20) +
              " MB this program decodes at once: write it again in smaller blocks (gdal_translate -co TILED=YES)";
        return false;
    }
    // Every block with bytes has a place: a list of places shorter than the
    // blocks leaves the others at offset 0, where the file's own header
    // would be read as heights. (A block with neither is left out, as a
    // sparse file leaves an empty one: no data.)
    const std::uint32_t blocks = info.tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    for (std::uint32_t k = 0; k < blocks; ++k)
        if (TIFFGetStrileOffset(tif, k) == 0 && TIFFGetStrileByteCount(tif, k) != 0)
        {
            why = std::string("its ") + (info.tiled ? "tile" : "strip") + " offsets do not place block " +
                  std::to_string(k) + " of " + std::to_string(blocks);
            return false;
        }
    return true;
}

// The GeoKeys: latitude and longitude in degrees, on WGS 84 or GRS 80;
// whether the tags place sample centres.
bool ReadCoordinateSystem(TIFF* tif, GeoTiffInfo& info, std::string& why)
{
    GeoKeys keys;
    keys.keys = TagValues<std::uint16_t>(tif, kGeoKeys, TIFF_SHORT, keys.keyCount);
    keys.doubles = TagValues<double>(tif, kGeoDoubles, TIFF_DOUBLE, keys.doubleCount);
    keys.ascii = TagText(tif, kGeoAscii);
    if (!keys.keys || keys.keyCount < 4)
    {
        why = "it is not a GeoTIFF: it does not say where it lies";
        return false;
    }

    int model = 0;
    keys.Short(kModelType, model);
    int projected = 0;
    const bool hasProjection = keys.Short(kProjectedType, projected);
    if (model == 1 || hasProjection)
    {
        std::string name = Printable(keys.Text(kProjectedCitation));
        if (name.empty())
            name = Printable(keys.Text(kCitation));
        std::string system = projected && projected != kUserDefined ? "EPSG:" + std::to_string(projected)
                                                                     : std::string("a projected system");
        if (!name.empty())
            system += " (" + name + ")";
        why = "it is in " + system +
              ", not in latitude and longitude; reproject it first, for example with "
              "gdalwarp -t_srs EPSG:4326 input.tif output.tif";
        return false;
    }
    if (model != 2)
    {
        why = "its coordinate system is not latitude and longitude (model type " + std::to_string(model) + ")";
        return false;
    }
    int geographic = 0, datum = 0, units = 9102;
    keys.Short(kAngularUnits, units);
    if (units != 9102)
    {
        why = "its angles are not in degrees (unit " + std::to_string(units) + ")";
        return false;
    }
    const bool hasType = keys.Short(kGeographicType, geographic) && geographic != kUserDefined;
    const bool hasDatum = keys.Short(kGeodeticDatum, datum) && datum != kUserDefined;
    const bool known = hasType ? geographic == 4326 || geographic == 4269 || geographic == 4258
                       : hasDatum ? datum == 6326 || datum == 6269 || datum == 6258
                                  : KnownEllipsoid(keys);
    if (!known)
    {
        why = "its datum (" +
              (hasType ? "EPSG:" + std::to_string(geographic)
                       : hasDatum ? "datum " + std::to_string(datum) : std::string("not named")) +
              ") is not WGS 84 or GRS 80 (EPSG:4326, 4269 or 4258); reproject it first, for example with "
              "gdalwarp -t_srs EPSG:4326 input.tif output.tif";
        return false;
    }
    int rasterType = 1;
    keys.Short(kRasterType, rasterType);
    info.pointRaster = rasterType == 2;

    return true;
}

// Where sample (0, 0) is, and the steps: from a tie point and the pixel
// scale, or from a transformation without rotation.
bool ReadPlace(TIFF* tif, GeoTiffInfo& info, std::string& why)
{
    std::uint32_t scaleCount = 0, tieCount = 0, matrixCount = 0;
    const double* scale = TagValues<double>(tif, kPixelScale, TIFF_DOUBLE, scaleCount);
    const double* tie = TagValues<double>(tif, kTiepoint, TIFF_DOUBLE, tieCount);
    const double* matrix = TagValues<double>(tif, kTransformation, TIFF_DOUBLE, matrixCount);
    double x0 = 0, y0 = 0, dx = 0, dy = 0, i0 = 0, j0 = 0;
    if (scale && scaleCount >= 2 && tie && tieCount >= 6)
    {
        dx = scale[0];
        dy = scale[1];
        i0 = tie[0];
        j0 = tie[1];
        x0 = tie[3];
        y0 = tie[4];
    }
    else if (matrix && matrixCount >= 16 && matrix[1] == 0 && matrix[4] == 0)
    {
        dx = matrix[0];
        dy = -matrix[5];
        x0 = matrix[3];
        y0 = matrix[7];
    }
    else
    {
        why = "it is not a GeoTIFF whose rows run along parallels: it has no pixel scale and tie point";
        return false;
    }
    if (!(dx > 0 && dy > 0 && dx < 360 && dy < 180) || !std::isfinite(x0) || !std::isfinite(y0) ||
        !std::isfinite(i0) || !std::isfinite(j0))
    {
        why = "its georeferencing is not that of a north-up raster in degrees";
        return false;
    }
    if (dx < kFinestStep || dy < kFinestStep)
    {
        char steps[96];
        std::snprintf(steps, sizeof steps, "%g by %g", dx, dy);
        why = std::string("its pixel scale (") + steps + " degrees) is finer than any raster of the terrain";
        return false;
    }
    info.longitudeStep = dx;
    info.latitudeStep = dy;
    info.left = x0 - i0 * dx;
    info.top = y0 + j0 * dy;
    if (!info.pointRaster)
    {
        // The tags place the corner of the first cell; its sample is at its centre.
        info.left += dx / 2;
        info.top -= dy / 2;
    }
    // No sample north of the pole or south of the other one (a hundredth of
    // a step allows for the rounding of the tags); longitudes wrap.
    if (!(info.top <= 90 + dy / 100 && info.Bottom() >= -90 - dy / 100 && info.left >= -180 - dx &&
          info.Right() <= 360 + dx))
    {
        why = "it lies beyond the globe's latitudes and longitudes";
        return false;
    }
    return true;
}
}

bool GeoTiff::Inspect(std::string& why)
{
    TIFF* const tif = m_handle->tif;
    GeoTiffInfo info;
    std::uint16_t compression = 0;
    int kind = 0;
    if (!ReadLayout(tif, info, compression, kind, why) || !ReadCoordinateSystem(tif, info, why) ||
        !ReadPlace(tif, info, why))
        return false;
    const std::string noData = TagText(tif, kNoData);
    if (!noData.empty())
    {
        char* end = nullptr;
        const double value = std::strtod(noData.c_str(), &end);
        if (end != noData.c_str())
        {
            info.hasNoData = !std::isnan(value);
            info.noData = value;
        }
    }
    // DEFLATE with the floating-point predictor (Copernicus), or with no
    // predictor in the host's byte order, is inflated here: libtiff undoes
    // that predictor a byte at a time, at half the speed.
    std::uint16_t predictor = PREDICTOR_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PREDICTOR, &predictor);
    m_predictor = predictor;
    const bool deflate = compression == COMPRESSION_ADOBE_DEFLATE || compression == COMPRESSION_DEFLATE;
    m_deflate = deflate && ((predictor == PREDICTOR_FLOATINGPOINT && kind == 332) ||
                            (predictor == PREDICTOR_NONE && !TIFFIsByteSwapped(tif)));
    m_info = info;
    return true;
}

bool GeoTiff::ReadRows(int first, int count, float* out, std::string& why)
{
    if (!m_handle || !m_handle->tif || first < 0 || count <= 0 || first + count > m_info.height)
    {
        why = "rows beyond the raster were asked for";
        return false;
    }
    const int blocksAcross = (m_info.width + m_info.blockWidth - 1) / m_info.blockWidth;
    const Region region{first, count, 0, blocksAcross - 1, m_info.width, 0};
    return m_deflate ? ReadRowsDeflate(region, out, why) : ReadRowsLibtiff(region, out, why);
}

bool GeoTiff::ReadBlock(int band, int across, float* out, std::string& why)
{
    const GeoTiffInfo& info = m_info;
    const int blocksAcross = (info.width + info.blockWidth - 1) / info.blockWidth;
    const int top = band * info.blockHeight;
    if (!m_handle || !m_handle->tif || band < 0 || across < 0 || across >= blocksAcross || top >= info.height)
    {
        why = "a block beyond the raster was asked for";
        return false;
    }
    // Samples of the block beyond the raster's edges are no data (a block
    // within them is written whole).
    if (top + info.blockHeight > info.height || (across + 1) * info.blockWidth > info.width)
        std::fill(out, out + static_cast<std::size_t>(info.blockWidth) * info.blockHeight,
                  std::numeric_limits<float>::quiet_NaN());
    const Region region{top, std::min(info.blockHeight, info.height - top), across, across, info.blockWidth,
                        across * info.blockWidth};
    return m_deflate ? ReadRowsDeflate(region, out, why) : ReadRowsLibtiff(region, out, why);
}

namespace
{
// One block to inflate: its compressed bytes and where it lies.
struct RawBlock
{
    std::vector<unsigned char> bytes;
    int band, across;
};

// The floating-point predictor undone for one row of `width` 32-bit
// samples: the bytes were differenced one after the other, then laid out
// as four planes, the most significant first. The running sum is the
// costly part of reading a Copernicus block; it is taken 16 bytes at a time
// (a sum within the lanes, then the carry of the lanes before).
void UndoFloatPredictor(unsigned char* row, int width, float* out)
{
    const std::size_t n = static_cast<std::size_t>(width) * 4;
    std::size_t k = 1;
    unsigned char sum = row[0];
#if defined(__SSE2__)
    if (n >= 16)
    {
        __m128i carry = _mm_setzero_si128();
        for (k = 0; k + 16 <= n; k += 16)
        {
            __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + k));
            x = _mm_add_epi8(x, _mm_slli_si128(x, 1));
            x = _mm_add_epi8(x, _mm_slli_si128(x, 2));
            x = _mm_add_epi8(x, _mm_slli_si128(x, 4));
            x = _mm_add_epi8(x, _mm_slli_si128(x, 8));
            x = _mm_add_epi8(x, carry);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + k), x);
            // The last lane, in every lane.
            carry = _mm_shuffle_epi32(_mm_shufflehi_epi16(_mm_unpackhi_epi8(x, x), 0xFF), 0xFF);
        }
        sum = row[k - 1];
    }
#endif
    for (; k < n; ++k)
        row[k] = sum = static_cast<unsigned char>(sum + row[k]);
    const unsigned char *p0 = row, *p1 = row + width, *p2 = row + 2 * width, *p3 = row + 3 * width;
    int j = 0;
#if defined(__SSE2__)
    for (; j + 16 <= width; j += 16)
    {
        const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p0 + j));
        const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p1 + j));
        const __m128i b2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p2 + j));
        const __m128i b3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p3 + j));
        // Little-endian words: the least significant byte (plane 3) first.
        const __m128i low = _mm_unpacklo_epi8(b3, b2), high = _mm_unpackhi_epi8(b3, b2);
        const __m128i lowTop = _mm_unpacklo_epi8(b1, b0), highTop = _mm_unpackhi_epi8(b1, b0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_unpacklo_epi16(low, lowTop));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j + 4), _mm_unpackhi_epi16(low, lowTop));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j + 8), _mm_unpacklo_epi16(high, highTop));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j + 12), _mm_unpackhi_epi16(high, highTop));
    }
#endif
    for (; j < width; ++j)
    {
        const std::uint32_t bits = (std::uint32_t(p0[j]) << 24) | (std::uint32_t(p1[j]) << 16) |
                                   (std::uint32_t(p2[j]) << 8) | p3[j];
        std::memcpy(out + j, &bits, 4);
    }
}
}

template <class Each>
bool GeoTiff::ForEachBlock(const Region& region, Each each)
{
    const int firstBand = region.first / m_info.blockHeight;
    const int lastBand = (region.first + region.count - 1) / m_info.blockHeight;
    for (int band = firstBand; band <= lastBand; ++band)
        for (int across = region.acrossFirst; across <= region.acrossLast; ++across)
        {
            m_handle->error.clear();
            const std::uint32_t index =
                m_info.tiled ? TIFFComputeTile(m_handle->tif, across * m_info.blockWidth, band * m_info.blockHeight, 0, 0)
                             : static_cast<std::uint32_t>(band);
            if (!each(band, across, index))
                return false;
        }
    return true;
}

std::string GeoTiff::CannotRead() const
{
    return "a block of its samples cannot be read" +
           (m_handle->error.empty() ? std::string() : " (" + m_handle->error + ")");
}

GeoTiff::Span GeoTiff::SpanOf(const Region& region, int band, int across) const
{
    Span span;
    span.top = band * m_info.blockHeight;
    // A short last strip holds only the rows the raster has.
    span.rowsHeld = std::min(m_info.blockHeight, m_info.height - span.top);
    span.rowFrom = std::max(region.first, span.top);
    span.rowTo = std::min(region.first + region.count, span.top + span.rowsHeld);
    span.column = across * m_info.blockWidth;
    span.columns = std::min(m_info.blockWidth, m_info.width - span.column);
    span.bytesPerSample = m_info.bitsPerSample / 8;
    span.blockBytes = static_cast<std::size_t>(m_info.blockWidth) * m_info.blockHeight * span.bytesPerSample;
    return span;
}

bool GeoTiff::ReadRowsDeflate(const Region& region, float* out, std::string& why)
{
    const GeoTiffInfo& info = m_info;
    TIFF* const tif = m_handle->tif;
    const std::size_t blockBytes = SpanOf(region, 0, 0).blockBytes;

    // The compressed blocks, read in turn (the file is read by one thread) ...
    std::vector<RawBlock> blocks;
    const bool read = ForEachBlock(region, [&](int band, int across, std::uint32_t index) {
            const std::uint64_t size = TIFFGetStrileByteCount(tif, index);
            if (size == 0 || size > kLargestBlock)
            {
                why = "a block of its samples has no size that can be read";
                return false;
            }
            RawBlock block{std::vector<unsigned char>(static_cast<std::size_t>(size)), band, across};
            const tmsize_t got = info.tiled ? TIFFReadRawTile(tif, index, block.bytes.data(), static_cast<tmsize_t>(size))
                                            : TIFFReadRawStrip(tif, index, block.bytes.data(), static_cast<tmsize_t>(size));
            if (got != static_cast<tmsize_t>(size))
            {
                why = CannotRead();
                return false;
            }
            blocks.push_back(std::move(block));
            return true;
        });
    if (!read)
        return false;

    // ... then inflated and un-predicted on the cores there are, each block
    // into rows of `out` that no other block writes.
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    const auto work = [&] {
        libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
        std::vector<unsigned char> plain(blockBytes);
        std::vector<float> row(info.blockWidth);
        for (std::size_t k = next++; k < blocks.size() && inflater && !failed; k = next++)
        {
            const RawBlock& block = blocks[k];
            const Span span = SpanOf(region, block.band, block.across);
            const std::size_t expected =
                info.tiled ? blockBytes : static_cast<std::size_t>(span.rowsHeld) * info.width * span.bytesPerSample;
            // Room for a whole block: some writers fill the last strip to the
            // rows of a full one, which is read as far as the raster goes.
            std::size_t inflated = 0;
            if (libdeflate_zlib_decompress(inflater, block.bytes.data(), block.bytes.size(), plain.data(), blockBytes,
                                           &inflated) != LIBDEFLATE_SUCCESS ||
                inflated < expected)
            {
                failed = true;
                break;
            }
            for (int r = span.rowFrom; r < span.rowTo; ++r)
            {
                unsigned char* source =
                    plain.data() + static_cast<std::size_t>(r - span.top) * info.blockWidth * span.bytesPerSample;
                float* target =
                    out + static_cast<std::size_t>(r - region.first) * region.stride + (span.column - region.column);
                if (m_predictor == PREDICTOR_FLOATINGPOINT)
                {
                    UndoFloatPredictor(source, info.blockWidth, row.data());
                    Convert(reinterpret_cast<const unsigned char*>(row.data()), target, span.columns, info);
                }
                else
                    Convert(source, target, span.columns, info);
            }
        }
        if (!inflater)
            failed = true;
        libdeflate_free_decompressor(inflater);
    };
    // Up to four cores, each with a block's room, within the room of one
    // of the largest blocks; with no helper to be had, the blocks are
    // inflated here alone.
    const unsigned byRoom = static_cast<unsigned>(std::max<std::uint64_t>(1, kLargestDecodedBlock / blockBytes));
    const unsigned cores = std::max(1u, std::min({4u, byRoom, std::thread::hardware_concurrency()}));
    const unsigned helpers =
        blocks.empty() ? 0u : static_cast<unsigned>(std::min<std::size_t>(cores - 1, blocks.size() - 1));
    std::vector<std::thread> started = Threads::Start(helpers, [&](unsigned) { work(); });
    work();
    Threads::Join(started);
    if (failed)
    {
        why = "a block of its samples is corrupt";
        return false;
    }
    return true;
}

bool GeoTiff::ReadRowsLibtiff(const Region& region, float* out, std::string& why)
{
    const GeoTiffInfo& info = m_info;
    TIFF* const tif = m_handle->tif;
    const std::size_t blockBytes = SpanOf(region, 0, 0).blockBytes;
    m_block.resize(blockBytes);
    return ForEachBlock(region, [&](int band, int across, std::uint32_t index) {
            const tmsize_t got =
                info.tiled ? TIFFReadEncodedTile(tif, index, m_block.data(), static_cast<tmsize_t>(blockBytes))
                           : TIFFReadEncodedStrip(tif, index, m_block.data(), static_cast<tmsize_t>(blockBytes));
            if (got < 0)
            {
                why = CannotRead();
                return false;
            }
            // A short last strip decodes fewer bytes; the rows it lacks are
            // not asked for.
            const Span span = SpanOf(region, band, across);
            for (int row = span.rowFrom; row < span.rowTo; ++row)
            {
                const std::size_t at = static_cast<std::size_t>(row - span.top) * info.blockWidth * span.bytesPerSample;
                if (at + static_cast<std::size_t>(span.columns) * span.bytesPerSample > static_cast<std::size_t>(got))
                {
                    why = "a block of its samples is shorter than its size";
                    return false;
                }
                Convert(m_block.data() + at,
                        out + static_cast<std::size_t>(row - region.first) * region.stride + (span.column - region.column),
                        span.columns, info);
            }
            return true;
        });
}
