#ifndef KV_TILE_FOLDER_H
#define KV_TILE_FOLDER_H

#include <map>
#include <string>
#include <vector>

#include <wx/string.h>

#include "tiles/GeoTiff.h"
#include "tiles/TileProducts.h"

/// The tile files of one folder, listed once: each tile name (N44W072) with
/// the file that the tile set reads for it. A tile may be stored plain or
/// compressed, under its name in any letter case, in the folder itself or
/// in a subfolder named after the name's first three characters (N44/).
/// Where several files hold one tile, the first of this order is used:
/// name.hgt, name.hgt.zip, name.SRTMGL1.hgt.zip, name.SRTMGL3.hgt.zip,
/// name.hgt.gz, then the same five in the subfolder, then NASADEM's
/// archive (NASADEM_HGT_n44w072.zip).
/// GeoTIFF tiles (Copernicus, AW3D30, ASTER, USGS 3DEP and any other
/// GeoTIFF in latitude and longitude) are listed beside them with where
/// their samples lie, read from their tags; a Copernicus tile may also lie
/// in a subfolder of its own name, as the public bucket keeps it.
class TileFolder
{
public:
    /// A GeoTIFF tile: its file, what its name says, and its georeferencing.
    struct Raster
    {
        wxString path;
        ProductName name;
        GeoTiffInfo info;
        std::vector<std::string> warnings;   ///< libtiff's, when the file was opened
    };
    /// A GeoTIFF that cannot be read as heights in latitude and longitude,
    /// and why.
    struct Refusal
    {
        wxString path;
        std::string why;
    };

    /// Lists `folder` and its tile subfolders now; a folder that cannot be
    /// read holds no tiles.
    explicit TileFolder(const wxString& folder);

    /// The file that holds tile `name` (upper case, as GetTileName gives
    /// it), or empty.
    wxString Find(const wxString& name) const;
    bool Has(const wxString& name) const { return m_tiles.count(name) != 0; }
    /// Every tile file found.
    std::vector<wxString> Files() const;
    /// Whether the folder, or a subfolder listed with it, has changed since
    /// it was listed: a file added, removed or renamed there, the folder
    /// gone or back. A stat of each, no listing.
    bool Changed() const;
    /// Each .hgt tile (and NASADEM archive): its name, its rank in the
    /// order of preference above, and its spacing in arc-seconds.
    struct Ranked
    {
        wxString name;
        int rank;
        int arcSeconds;
    };
    std::vector<Ranked> Tiles() const;
    /// The spacing of the samples of tile `name` in arc-seconds, as its file
    /// says: 3 for a small plain tile or an SRTMGL3 archive, 1 otherwise.
    int ArcSecondsOf(const wxString& name) const;
    /// The GeoTIFF tiles, in the order of their file names.
    const std::vector<Raster>& Rasters() const { return m_rasters; }
    /// The GeoTIFFs refused, in the order of their file names.
    const std::vector<Refusal>& Refusals() const { return m_refusals; }
    /// The product in which a list of missing tiles names them: the one
    /// product of a folder that holds tiles of one named product only;
    /// SRTM for any other (and for an empty folder).
    TileProduct Naming() const;
    /// NASADEM_HGT_n44w072.zip, in any letter case.
    static bool IsNasademName(const wxString& fileName);
    /// The tile a NASADEM archive holds: n44w072.
    static wxString NasademTile(const wxString& fileName);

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
    /// The name an output takes from a tile file's name: without its tile
    /// ending (N44W072 from N44W072.hgt.zip), or without its extension for
    /// any other tile (Copernicus_..._DEM from Copernicus_..._DEM.tif,
    /// NASADEM_HGT_n44w072 from its .zip).
    static wxString OutputBaseName(const wxString& fileName);
    /// The file name without its tile ending (N44W072 from
    /// N44W072.SRTMGL1.hgt.zip); the name unchanged when it has none.
    static wxString StripSuffix(const wxString& fileName);

private:
    struct Entry
    {
        int rank;
        wxString path;
        int arcSeconds;
    };
    void Scan(const wxString& folder, const wxString& subfolder, int rankOffset);
    /// A folder listed, and its modification time then (-1: it was not there).
    struct Stamp
    {
        std::string path;
        long seconds, nanoseconds;
    };
    static Stamp StampOf(const std::string& path);
    std::vector<Stamp> m_stamps;
    void ReadRasters(std::vector<std::pair<wxString, ProductName>>& found);
    std::map<wxString, Entry> m_tiles;
    std::vector<std::pair<wxString, ProductName>> m_tiffs;
    std::vector<Raster> m_rasters;
    std::vector<Refusal> m_refusals;
    int m_products = 0;   ///< a bit for each product found
};

#endif
