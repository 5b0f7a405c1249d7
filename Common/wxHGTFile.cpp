#include "wxHGTFile.h"

#include <cmath>
#include <cstdlib>

#include <wx/ffile.h>
#include <wx/filefn.h>

#include "kvLog.h"
#include "kvwxFileCommon.h"

void wxHGTFile::FreeData()
{
    m_samples3.reset();
    m_samples1.reset();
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

// floor() for values known to lie well inside the range of long long (here
// row, column and height): exact, and inlined where std::floor is a library
// call on baseline x86-64.
inline double FloorInRange(double x)
{
    const double t = static_cast<double>(static_cast<long long>(x));
    return t > x ? t - 1 : t;
}

// Big-endian file order to host order, in one pass that the compiler turns
// into vector byte shuffles.
void SwapToHost(wxInt16* samples, std::size_t count)
{
    auto* words = reinterpret_cast<wxUint16*>(samples);
    for (std::size_t k = 0; k < count; ++k)
        words[k] = static_cast<wxUint16>((words[k] >> 8) | (words[k] << 8));
}
}

bool wxHGTFile::LoadFromFile(wxFileName file, bool silentIfMissing)
{
    static const char* const op = "wxHGTFile::LoadFromFile";
    FreeData();

    if (!file.FileExists())
    {
        if (!silentIfMissing)
            kvFileCommon::FileNotFoundMessage(file.GetFullPath());
        return false;
    }
    const wxString fullPath = file.GetFullPath();
    if (!wxIsReadable(fullPath))
    {
        kvFileCommon::FileNotReadableMessage(fullPath);
        return false;
    }
    const wxULongLong size = file.GetSize();
    const bool isSRTM3 = size == kHgtBytes3;
    if (!isSRTM3 && size != kHgtBytes1)
    {
        KV_LOG_ERROR(op)("Error: Unsupported HGT file size: %s", fullPath);
        return false;
    }

    // The file is read straight into the sample grid and swapped in place:
    // one pass, and no second copy of the file in memory.
    const std::size_t bytes = static_cast<std::size_t>(size.GetValue());
    std::unique_ptr<wxInt16[]> samples(new wxInt16[bytes / 2]);
    {
        wxFFile in;
        if (!in.Open(fullPath, "rb"))
        {
            kvFileCommon::OpenFailedMessage(fullPath);
            return false;
        }
        if (in.Read(samples.get(), bytes) != bytes || in.Error())
        {
            kvFileCommon::FileReadErrorMessage(fullPath);
            return false;
        }
    }
    SwapToHost(samples.get(), bytes / 2);

    m_isSRTM3 = isSRTM3;
    (isSRTM3 ? m_samples3 : m_samples1) = std::move(samples);

    // N45E006: letter, two latitude digits, letter, three longitude digits.
    const wxString name = file.GetName();
    const wxString latitudeLetter = name.Left(1);
    const wxString longitudeLetter = name.length() >= 4 ? name.Mid(3, 1) : wxString();
    m_southLatitude = LeadingInteger(name.Mid(1));
    if (latitudeLetter == "S")
        m_southLatitude = static_cast<wxInt16>(-m_southLatitude);
    m_westLongitude = LeadingInteger(name.length() > 4 ? name.Mid(4) : wxString());
    if (longitudeLetter == "W")
        m_westLongitude = static_cast<wxInt16>(-m_westLongitude);

    m_arcSeconds = isSRTM3 ? 3 : 1;
    m_fileName = file.GetFullName();
    return true;
}

wxInt16 wxHGTFile::GetAltitude(double latitude, double longitude) const
{
    const wxInt16* const grid = Samples();
    if (!grid)
    {
        KV_LOG_ERROR("wxHGTFile::GetAltitude")("Error: HGT data not intialised");
        return HGT_VOID;
    }
    double y = latitude - m_southLatitude;
    if (!(y >= 0 && y < 1))
        return HGT_VOID;
    if (longitude > 180)
        longitude -= 360;
    double x = longitude - m_westLongitude;
    if (!(x >= 0 && x < 1))
        return HGT_VOID;

    y *= 3600;
    x *= 3600;
    int last = 3600;
    if (m_isSRTM3)
    {
        y /= 3;
        x /= 3;
        last = 1200;
    }
    const int n = last + 1;
    const double row = last - y;
    const double col = x;
    // Both are at least 0 here, so truncation is floor, and the fractions
    // are exact.
    const int i = static_cast<int>(row);
    const int j = static_cast<int>(col);
    const double dy = row - i;
    const double dx = col - j;
    if (dy == 0 && dx == 0)
        return grid[i * n + j];

    // On the southern edge row there is no row below: its two neighbours have zero weight, so they reuse the edge row and add nothing to the void test.
    const int below = i < last ? i + 1 : i;
    const int UL = grid[i * n + j];
    const int UR = grid[i * n + j + 1];
    const int LL = grid[below * n + j];
    const int LR = grid[below * n + j + 1];
    if (UL == HGT_VOID || UR == HGT_VOID || LL == HGT_VOID || LR == HGT_VOID)
        return HGT_VOID;

    const double h = UL * (1 - dy) * (1 - dx) + LL * dy * (1 - dx) +
                     UR * (1 - dy) * dx + LR * dy * dx;
    // Round half up, without a branch: the fraction is as good as random,
    // and a mispredicted jump here costs more than the rest of the lookup.
    const double f = FloorInRange(h);
    return static_cast<wxInt16>(static_cast<int>(f) + static_cast<int>(h - f >= 0.5));
}
