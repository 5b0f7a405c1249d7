#ifndef KV_TILE_FOLDER_H
#define KV_TILE_FOLDER_H

#include <map>
#include <vector>

#include <wx/string.h>

/// The tile files of one folder, listed once: each tile name (N44W072) with
/// the file that the tile set reads for it. A tile may be stored plain or
/// compressed, under its name in any letter case, in the folder itself or
/// in a subfolder named after the name's first three characters (N44/).
/// Where several files hold one tile, the first of this order is used:
/// name.hgt, name.hgt.zip, name.SRTMGL1.hgt.zip, name.SRTMGL3.hgt.zip,
/// name.hgt.gz, then the same five in the subfolder.
class TileFolder
{
public:
    /// Lists `folder` and its tile subfolders now; a folder that cannot be
    /// read holds no tiles.
    explicit TileFolder(const wxString& folder);

    /// The file that holds tile `name` (upper case, as GetTileName gives
    /// it), or empty.
    wxString Find(const wxString& name) const;
    bool Has(const wxString& name) const { return m_tiles.count(name) != 0; }
    /// Every tile file found.
    std::vector<wxString> Files() const;

    /// The tile file endings, in the order in which they are preferred.
    static const std::vector<wxString>& Suffixes();
    /// For a file name such as N44W072.SRTMGL1.hgt.zip, the index of its
    /// ending in Suffixes(), matched in any letter case; -1 for any other name.
    static int SuffixOf(const wxString& fileName);
    /// The south-west corner that a tile file's name gives (N44W072.hgt,
    /// n44w072.SRTMGL1.hgt.zip); false for a name that gives none.
    static bool CornerOf(const wxString& fileName, int& south, int& west);
    /// The same, reporting a name that gives no corner (naming `operation`).
    static bool CheckCornerOf(const wxString& fileName, const char* operation);
    /// An output named like a tile file (.hgt, .hgt.zip, .hgt.gz, in any
    /// letter case) would be taken for a tile by every later run: refused,
    /// reported, unless `path` is "-" (the standard output).
    static bool CheckOutputName(const wxString& path);
    /// The file name without its tile ending (N44W072 from
    /// N44W072.SRTMGL1.hgt.zip); the name unchanged when it has none.
    static wxString StripSuffix(const wxString& fileName);

private:
    struct Entry
    {
        int rank;
        wxString path;
    };
    void Scan(const wxString& folder, const wxString& subfolder, int rankOffset);
    std::map<wxString, Entry> m_tiles;
};

#endif
