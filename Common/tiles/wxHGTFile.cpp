// One tile in memory: loading it, and the height at a point in it.
#include "tiles/wxHGTFile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include <wx/filefn.h>

#include "tiles/Interpolation.h"
#include "tiles/TileArchive.h"
#include "tiles/TileRows.h"
#include "tiles/VoidFill.h"
#include "files/kvLog.h"
#include "files/kvwxFileCommon.h"

wxHGTFile::wxHGTFile() = default;

wxHGTFile::~wxHGTFile()
{
    FreeData();
}

void wxHGTFile::FreeData()
{
    m_samples3.reset();
    m_samples1.reset();
    m_rows.reset();
}

bool wxHGTFile::OpenRows(wxFileName file)
{
    FreeData();
    auto rows = std::make_unique<TileRows>();
    if (!rows->Open(file.GetFullPath()))
        return false;
    m_isSRTM3 = rows->Size() == kHgtSize3;
    m_arcSeconds = m_isSRTM3 ? 3 : 1;
    CornerFromName(file.GetName(), m_southLatitude, m_westLongitude);
    m_fileName = file.GetFullName();
    m_rows = std::move(rows);
    return true;
}

bool wxHGTFile::ReadFailed() const
{
    return m_rows && m_rows->Failed();
}

const wxInt16* wxHGTFile::RowsAt(int i, int below) const
{
    if (const wxInt16* grid = Samples())
        return grid + static_cast<std::size_t>(i) * Size();
    return m_rows ? m_rows->Rows(i, below) : nullptr;
}

std::size_t wxHGTFile::FillVoids(int distance, bool everyVoid)
{
    m_filledBeyond = 0;
    wxInt16* const grid = m_isSRTM3 ? m_samples3.get() : m_samples1.get();
    return grid ? VoidFill::Fill(grid, Size(), distance, everyVoid, &m_filledBeyond) : 0;
}

namespace
{
// The leading decimal integer of `text` as strtol reads it (blanks and a
// sign allowed, stops at the first non-digit, 0 without digits), kept in
// the 16-bit range of the corner fields.
wxInt16 LeadingInteger(const wxString& text)
{
    const wxScopedCharBuffer ascii = text.utf8_str();
    long value = std::strtol(ascii.data(), nullptr, 10);
    if (value > 32767) value = 32767;
    if (value < -32768) value = -32768;
    return static_cast<wxInt16>(value);
}

// Big-endian file order to host order, in one pass that the compiler turns
// into vector byte shuffles; nothing to do on a big-endian host.
void SwapToHost(wxInt16* samples, std::size_t count)
{
#if wxBYTE_ORDER == wxLITTLE_ENDIAN
    auto* words = reinterpret_cast<wxUint16*>(samples);
    for (std::size_t k = 0; k < count; ++k)
        words[k] = static_cast<wxUint16>((words[k] >> 8) | (words[k] << 8));
#else
    (void)samples;
    (void)count;
#endif
}

// The place of a point in the grid: the row from the northern edge and the
// column from the western one, in sample spacings, computed in exactly this
// order of arithmetic; their whole parts and fractions; and the last row's
// (and column's) index. Both are at least 0, so truncation is floor, and
// the fractions are exact.
struct GridPoint
{
    int i, j, last, n;
    double dy, dx;
};

inline GridPoint Locate(double y, double x, bool srtm3)
{
    y *= 3600;
    x *= 3600;
    int last = 3600;
    if (srtm3)
    {
        y /= 3;
        x /= 3;
        last = 1200;
    }
    const double row = last - y, col = x;
    const int i = static_cast<int>(row), j = static_cast<int>(col);
    return {i, j, last, last + 1, row - i, col - j};
}

// The four neighbours weighted by their distances, and rounded.
inline wxInt16 RoundedBilinear(int UL, int UR, int LL, int LR, double dy, double dx)
{
    return static_cast<wxInt16>(RoundHalfUp(Bilinear(UL, UR, LL, LR, dy, dx)));
}
}

bool wxHGTFile::ReadPlain(const wxString& fullPath, std::size_t bytes, wxInt16* samples)
{
    const int fd = kvFileCommon::OpenRegularFile(fullPath);
    if (fd < 0 || !kvFileCommon::ReadWhole(fd, fullPath, samples, bytes))
        return false;
    SwapToHost(samples, bytes / 2);
    return true;
}

bool wxHGTFile::LoadFromFile(wxFileName file, bool silentIfMissing)
{
    static const char* const op = "wxHGTFile::LoadFromFile";
    FreeData();

    if (!file.FileExists())
    {
        // Something there that is no file (a folder, a FIFO, a link to a
        // device) is not "not found".
        if (!silentIfMissing || wxFileName::Exists(file.GetFullPath()))
            kvFileCommon::NoFileMessage(file.GetFullPath());
        return false;
    }
    const wxString fullPath = file.GetFullPath();
    if (!wxIsReadable(fullPath))
    {
        kvFileCommon::FileNotReadableMessage(fullPath);
        return false;
    }
    kvPlatform::SampleArray samples;
    std::size_t bytes = 0;
    const TileArchive::Kind kind = TileArchive::KindOf(file.GetFullName());
    if (kind != TileArchive::Kind::Plain)
    {
        // A downloaded archive: its size says nothing, the tile's inside does.
        if (!TileArchive::Read(fullPath, kind, samples, bytes))
            return false;
        SwapToHost(samples.get(), bytes / 2);
    }
    else
    {
        const wxULongLong size = file.GetSize();
        if (size != kHgtBytes3 && size != kHgtBytes1)
        {
            KV_LOG_ERROR(op)("Error: Unsupported HGT file size: %s", fullPath);
            return false;
        }
        // The file is read straight into the sample grid and swapped in
        // place: one pass, and no second copy of the file in memory. Running
        // out of memory is this tile failing to load, not the end of the program.
        bytes = static_cast<std::size_t>(size.GetValue());
        samples = kvPlatform::AllocateSamples(bytes / 2);
        if (!samples)
        {
            KV_LOG_ERROR(op)("Error: Not enough memory to load HGT file: %s", fullPath);
            return false;
        }
        if (!ReadPlain(fullPath, bytes, samples.get()))
            return false;
    }
    const bool isSRTM3 = bytes == kHgtBytes3;

    m_isSRTM3 = isSRTM3;
    (isSRTM3 ? m_samples3 : m_samples1) = std::move(samples);

    CornerFromName(file.GetName(), m_southLatitude, m_westLongitude);

    m_arcSeconds = isSRTM3 ? 3 : 1;
    m_fileName = file.GetFullName();
    return true;
}

void wxHGTFile::CornerFromName(const wxString& name, wxInt16& southLatitude, wxInt16& westLongitude)
{
    // N45E006 and its like, in any letter case: a lower-case s or w is as
    // southern or western as an upper-case one.
    int south = 0, west = 0;
    // NASADEM_HGT_n45e006 holds n45e006.
    if (name.Lower().StartsWith("nasadem_hgt_") && ParseTileName(name.Mid(12), south, west))
    {
        southLatitude = static_cast<wxInt16>(south);
        westLongitude = static_cast<wxInt16>(west);
        return;
    }
    if (ParseTileName(name, south, west))
    {
        southLatitude = static_cast<wxInt16>(south);
        westLongitude = static_cast<wxInt16>(west);
        return;
    }
    // Any other name is read as a tile's would be: the number after the
    // first letter, and the one after the fourth character.
    const wxString latitudeLetter = name.Left(1);
    const wxString longitudeLetter = name.length() >= 4 ? name.Mid(3, 1) : wxString();
    southLatitude = LeadingInteger(name.Mid(1));
    if (latitudeLetter == "S")
        southLatitude = static_cast<wxInt16>(-southLatitude);
    westLongitude = LeadingInteger(name.length() > 4 ? name.Mid(4) : wxString());
    if (longitudeLetter == "W")
        westLongitude = static_cast<wxInt16>(-westLongitude);
}

wxInt16 wxHGTFile::GetAltitude(double latitude, double longitude) const
{
    if (!IsLoaded())
    {
        KV_LOG_ERROR("wxHGTFile::GetAltitude")("Error: HGT data not intialised");
        return HGT_VOID;
    }
    double y = latitude - m_southLatitude;
    if (!(y >= 0 && y < 1))
        return HGT_VOID;
    double x = TileLongitude(longitude) - m_westLongitude;
    if (!(x >= 0 && x < 1))
        return HGT_VOID;

    const auto [i, j, last, n, dy, dx] = Locate(y, x, m_isSRTM3);
    // On the southern edge row there is no row below: its two neighbours
    // have zero weight, so they reuse the edge row and add nothing to the
    // void test.
    const int below = i < last ? i + 1 : i;
    const wxInt16* const top = RowsAt(i, below);
    if (!top)
        return HGT_VOID;
    if (dy == 0 && dx == 0)
        return top[j];
    const wxInt16* const under = top + static_cast<std::ptrdiff_t>(below - i) * n;
    const int UL = top[j];
    const int UR = top[j + 1];
    const int LL = under[j];
    const int LR = under[j + 1];
    if (UL == HGT_VOID || UR == HGT_VOID || LL == HGT_VOID || LR == HGT_VOID)
        return HGT_VOID;
    return RoundedBilinear(UL, UR, LL, LR, dy, dx);
}

wxInt16 wxHGTFile::GetCubic(double latitude, double longitude) const
{
    const wxInt16* const grid = Samples();
    const double y = latitude - m_southLatitude;
    const double x = TileLongitude(longitude) - m_westLongitude;
    if (grid && y >= 0 && y < 1 && x >= 0 && x < 1)
    {
        const auto [i, j, last, n, dy, dx] = Locate(y, x, m_isSRTM3);
        if (dy == 0 && dx == 0)
            return grid[static_cast<std::size_t>(i) * n + j];
        if (i >= 1 && i + 2 <= last && j >= 1 && j + 2 <= last)
        {
            int window[4][4];
            bool whole = true;
            for (int r = 0; r < 4; ++r)
            {
                const wxInt16* const row = grid + static_cast<std::size_t>(i - 1 + r) * n + (j - 1);
                for (int k = 0; k < 4; ++k)
                {
                    window[r][k] = row[k];
                    whole &= row[k] != HGT_VOID;
                }
            }
            if (whole)
            {
                // Within a tile's own range: an overshoot never becomes the void value.
                const int h = RoundHalfUp(CubicConvolution(window, dy, dx));
                return static_cast<wxInt16>(std::min(32767, std::max(-32767, h)));
            }
        }
    }
    return GetAltitude(latitude, longitude);
}

void wxHGTFile::Prefetch(double latitude, double longitude) const
{
    const wxInt16* const grid = Samples();
    if (!grid)
        return;
    const double y = latitude - m_southLatitude;
    const double x = TileLongitude(longitude) - m_westLongitude;
    if (!(y >= 0 && y < 1 && x >= 0 && x < 1))
        return;
    const auto [i, j, last, n, dy, dx] = Locate(y, x, m_isSRTM3);
    (void)dy;
    (void)dx;
    const wxInt16* const top = grid + static_cast<std::size_t>(i) * n + j;
    __builtin_prefetch(top);
    if (i < last)
        __builtin_prefetch(top + n);
}

wxInt16 wxHGTFile::GetNearest(double latitude, double longitude) const
{
    if (!IsLoaded())
        return HGT_VOID;
    const double y = latitude - m_southLatitude;
    const double x = TileLongitude(longitude) - m_westLongitude;
    if (!(y >= 0 && y <= 1 && x >= 0 && x <= 1))
        return HGT_VOID;
    const auto [i, j, last, n, dy, dx] = Locate(y, x, m_isSRTM3);
    (void)n;
    const int row = std::min(last, dy >= 0.5 ? i + 1 : i);
    const int column = std::min(last, dx >= 0.5 ? j + 1 : j);
    const wxInt16* const samples = RowsAt(row, row);
    return samples ? samples[column] : HGT_VOID;
}

wxInt16 wxHGTFile::GetEdgeAltitude(double latitude, double longitude) const
{
    if (!IsLoaded())
        return HGT_VOID;
    double y = latitude - m_southLatitude;
    double x = TileLongitude(longitude) - m_westLongitude;
    // On the northern edge (y = 1) or the eastern edge (x = 1), corner included.
    if (!(y >= 0 && y <= 1 && x >= 0 && x <= 1) || (y != 1 && x != 1))
        return HGT_VOID;

    // Row 0 on the northern edge, the last column on the eastern edge.
    const auto [i, j, last, n, dy, dx] = Locate(y, x, m_isSRTM3);
    (void)last;
    // Along the edge only: the neighbours across it have no weight and are
    // neither read nor tested for voids.
    const int below = dy == 0 ? i : i + 1;
    const int right = dx == 0 ? j : j + 1;
    const wxInt16* const top = RowsAt(i, below);
    if (!top)
        return HGT_VOID;
    const wxInt16* const under = top + static_cast<std::ptrdiff_t>(below - i) * n;
    const int UL = top[j];
    const int UR = top[right];
    const int LL = under[j];
    const int LR = under[right];
    if (dy == 0 && dx == 0)
        return static_cast<wxInt16>(UL);
    if (UL == HGT_VOID || UR == HGT_VOID || LL == HGT_VOID || LR == HGT_VOID)
        return HGT_VOID;
    return RoundedBilinear(UL, UR, LL, LR, dy, dx);
}
