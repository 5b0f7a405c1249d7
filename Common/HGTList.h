#ifndef HGT_LIST_H
#define HGT_LIST_H

#include <map>
#include <memory>
#include <string>

#include <wx/arrstr.h>
#include <wx/string.h>

#include "wxHGTFile.h"

/// The tiles of one folder, loaded on first use and kept until Clear; heights
/// are looked up anywhere on the globe by the tile that covers the point.
class HGTList
{
public:
    wxString m_folder;
    /// Tile name (N45E006) to loaded tile, or to null for a tile whose file
    /// was missing or could not be loaded. Only ever added to, and emptied
    /// through Clear, which the lookups' memory of the last tile relies on.
    std::map<wxString, std::unique_ptr<wxHGTFile>> m_tiles;
    bool m_invalidFolder = false;

    HGTList() = default;
    ~HGTList() { Clear(); }
    HGTList(const HGTList&) = delete;
    HGTList& operator=(const HGTList&) = delete;

    /// "N45E006" for the tile holding (latitude, longitude).
    static wxString GetTileName(double latitude, double longitude);
    /// The height at a point, HGT_VOID or HGT_MISSING_TILE.
    wxInt16 GetAltitude(double latitude, double longitude);
    /// Drops every cached tile and the invalid-folder mark.
    void Clear();
    /// True while the folder is set, exists and was not rejected by the latest lookup.
    bool IsValid();
    /// File names of the rectangle's tiles that the folder lacks, south to
    /// north and west to east.
    wxArrayString GetMissingFiles(double bottom, double top, double left, double right) const;

private:
    bool FolderExists();
    const wxHGTFile* FindOrLoad(int floorLatitude, int floorLongitude, double latitude, double longitude);

    // The folder as the file system sees it, converted once per change.
    wxString m_statFolder;
    std::string m_statPath;
    // The tile of the previous lookup: consecutive lookups mostly fall in
    // the same tile, and a cache entry never changes until Clear.
    bool m_lastValid = false;
    int m_lastLatitude = 0;
    int m_lastLongitude = 0;
    const wxHGTFile* m_lastTile = nullptr;
};

#endif
