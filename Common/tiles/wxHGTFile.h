#ifndef WX_HGT_FILE_H
#define WX_HGT_FILE_H

#include <memory>

#include <wx/defs.h>
#include <wx/filename.h>
#include <wx/string.h>

#include "platform/kvPlatform.h"
#include "tiles/TileCoordinates.h"

class TileRows;

/// One SRTM elevation tile in memory: a square grid of big-endian signed
/// 16-bit heights read from a ".hgt" file, named after its south-west corner.
class wxHGTFile
{
public:
    wxInt16 m_southLatitude = 0;
    wxInt16 m_westLongitude = 0;
    wxInt16 m_arcSeconds = 3;
    wxString m_fileName;
    kvPlatform::SampleArray m_samples3;   ///< 1201 x 1201, row 0 north
    kvPlatform::SampleArray m_samples1;   ///< 3601 x 3601, row 0 north
    bool m_isSRTM3 = true;

    wxHGTFile();
    ~wxHGTFile();
    wxHGTFile(const wxHGTFile&) = delete;
    wxHGTFile& operator=(const wxHGTFile&) = delete;

    /// Releases both sample arrays (and closes the tile's rows).
    void FreeData();
    /// Loads `file`; on failure reports why (a missing file only when
    /// `silentIfMissing` is false), leaves the tile empty and returns false.
    bool LoadFromFile(wxFileName file, bool silentIfMissing);
    /// Instead of loading it whole: opens `file` to read its rows as the
    /// lookups need them, a few at a time (TileRows). The tile's samples
    /// are then not in memory (Samples() is null); GetAltitude and
    /// GetEdgeAltitude answer as from a loaded tile.
    bool OpenRows(wxFileName file);
    /// Its rows could not be read at some point since it was opened: a
    /// shortened file, a disk error (reported when it happened).
    bool ReadFailed() const;
    /// The interpolated height at a point of the tile, or HGT_VOID.
    wxInt16 GetAltitude(double latitude, double longitude) const;
    /// The height at a point of the tile's northern or eastern edge, which
    /// GetAltitude leaves to the neighbouring tile: interpolated along the
    /// edge only. HGT_VOID anywhere else.
    wxInt16 GetEdgeAltitude(double latitude, double longitude) const;

    /// The sample nearest a point of the tile, its northern and eastern
    /// edges included (halfway, the southern or eastern one), or HGT_VOID.
    wxInt16 GetNearest(double latitude, double longitude) const;
    /// The cubic convolution of the 16 samples around the point (Keys,
    /// a = -0.5), rounded half up; where one of them is a void or lies
    /// beyond the tile's edges, GetAltitude's bilinear height.
    wxInt16 GetCubic(double latitude, double longitude) const;

    /// Writes the whole tile, every sample at its own resolution, as an
    /// elevation CSV table to `outputPath`, naming `versionText` as its
    /// maker; true when the file was written completely (on false it has
    /// reported why). Defined with the exports (export/TileExport.cpp).
    bool SaveCSVFile(wxString outputPath, wxString versionText) const;
    /// The same as a map array file.
    bool SaveMapArray(wxString outputPath, wxString versionText) const;

    /// Fills the tile's voids from the samples around them, up to `distance`
    /// samples away (VoidFill); returns how many samples were filled.
    /// With `everyVoid`, the samples farther than that are filled too, from
    /// the outside in (VoidFill); their number is kept in m_filledBeyond.
    std::size_t FillVoids(int distance, bool everyVoid = false);
    /// Samples that the last FillVoids filled beyond its distance.
    std::size_t m_filledBeyond = 0;

    /// The south-west corner a tile file's base name gives (N45E006 gives
    /// 45 and 6), read as LoadFromFile reads it.
    static void CornerFromName(const wxString& baseName, wxInt16& southLatitude, wxInt16& westLongitude);

    bool IsLoaded() const { return m_samples3 || m_samples1 || m_rows; }
    /// Samples per row of the grid in use.
    int Size() const { return m_isSRTM3 ? kHgtSize3 : kHgtSize1; }
    const wxInt16* Samples() const { return m_isSRTM3 ? m_samples3.get() : m_samples1.get(); }

    /// Asks the processor to start fetching the samples that a lookup at
    /// this point will read, so that a batch of lookups at scattered points
    /// waits for memory once, not once a point. Only a tile held whole;
    /// answers nothing and changes nothing.
    void Prefetch(double latitude, double longitude) const;

private:
    /// Reads a plain tile file of `bytes` bytes into `samples`, in host order.
    static bool ReadPlain(const wxString& fullPath, std::size_t bytes, wxInt16* samples);
    /// Rows `i` and `below` of the tile, `below` at `top` + (`below` - `i`)
    /// rows; null when they cannot be read.
    const wxInt16* RowsAt(int i, int below) const;

    /// The rows read as needed, instead of the samples (OpenRows).
    mutable std::unique_ptr<TileRows> m_rows;
};

#endif
