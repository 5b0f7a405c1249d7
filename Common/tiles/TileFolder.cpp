// The index of a folder's tile files.
#include "tiles/TileFolder.h"

#include <algorithm>

#include <dirent.h>
#include <sys/stat.h>

#include <wx/filename.h>

#include "platform/kvPlatform.h"
#include "files/kvLog.h"
#include "tiles/TileCoordinates.h"
#include "tiles/TileReader.h"

namespace
{
bool IsDigit(wxUniChar c) { return c >= '0' && c <= '9'; }

// N44W072 and its like, in any letter case, and nothing after it.
bool LooksLikeTileName(const wxString& s)
{
    int south, west;
    return s.find('.') == wxString::npos && ParseTileName(s, south, west);
}

// A latitude subfolder: N44, s05 ...
bool LooksLikeBandFolder(const wxString& s)
{
    return s.length() == 3 && wxString("NnSs").Find(s[0]) != wxNOT_FOUND && IsDigit(s[1]) && IsDigit(s[2]);
}

enum class Kind { Other, File, Folder };

Kind KindOf(const std::string& path, unsigned char type)
{
    if (type == DT_REG)
        return Kind::File;
    if (type == DT_DIR)
        return Kind::Folder;
    if (type != DT_LNK && type != DT_UNKNOWN)
        return Kind::Other;
    struct stat st;   // a link counts as what it points to
    if (::stat(path.c_str(), &st) != 0)
        return Kind::Other;
    return S_ISREG(st.st_mode) ? Kind::File : S_ISDIR(st.st_mode) ? Kind::Folder : Kind::Other;
}
}

const std::vector<wxString>& TileFolder::Suffixes()
{
    static const std::vector<wxString> suffixes = {".hgt", ".hgt.zip", ".SRTMGL1.hgt.zip",
                                                   ".SRTMGL3.hgt.zip", ".hgt.gz"};
    return suffixes;
}

int TileFolder::SuffixOf(const wxString& fileName)
{
    // The longest ending that matches: N44W072.SRTMGL1.hgt.zip is a zip of
    // the SRTMGL1 kind, not a tile named N44W072.SRTMGL1.
    int best = -1;
    const wxString lower = fileName.Lower();
    for (std::size_t k = 0; k < Suffixes().size(); ++k)
    {
        const wxString suffix = Suffixes()[k].Lower();
        if (lower.length() > suffix.length() && lower.EndsWith(suffix) &&
            (best < 0 || suffix.length() > Suffixes()[best].length()))
            best = static_cast<int>(k);
    }
    return best;
}

bool TileFolder::CornerOf(const wxString& fileName, int& south, int& west)
{
    const wxString base = wxFileName(fileName).GetFullName();
    ProductName product;
    if (TileProducts::OfName(base, product) && product.hasCell)
    {
        south = product.south;
        west = product.west;
        return true;
    }
    return ParseTileName(SuffixOf(base) >= 0 ? StripSuffix(base) : base.BeforeLast('.'), south, west);
}

bool TileFolder::CheckCornerOf(const wxString& fileName, const char* operation)
{
    int south, west;
    if (CornerOf(fileName, south, west))
        return true;
    KV_LOG_ERROR(operation)("cannot tell the tile's position from its name: %s (expected a name like N45E006.hgt)",
                            wxFileName(fileName).GetFullName());
    return false;
}

bool TileFolder::CheckOutputName(const wxString& path)
{
    if (path == "-" || SuffixOf(wxFileName(path).GetFullName()) < 0)
        return true;
    KV_LOG_ERROR("TileFolder::CheckOutputName")("Error - an output file may not be named like an HGT tile:\n%s\n",
                                                wxFileName(path).GetFullPath());
    return false;
}

wxString TileFolder::OutputBaseName(const wxString& fileName)
{
    if (SuffixOf(fileName) >= 0)
        return StripSuffix(fileName);
    ProductName name;
    return TileProducts::OfName(fileName, name) && fileName.Find('.') != wxNOT_FOUND ? fileName.BeforeLast('.')
                                                                                   : fileName;
}

wxString TileFolder::StripSuffix(const wxString& fileName)
{
    const int k = SuffixOf(fileName);
    return k < 0 ? fileName : fileName.Left(fileName.length() - Suffixes()[k].length());
}

bool TileFolder::IsNasademName(const wxString& fileName)
{
    ProductName name;
    return TileProducts::OfName(fileName, name) && name.product == TileProduct::Nasadem;
}

wxString TileFolder::NasademTile(const wxString& fileName)
{
    return fileName.Mid(12, 7);
}

TileFolder::Stamp TileFolder::StampOf(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return {path, -1, -1};
    return {path, static_cast<long>(st.st_mtim.tv_sec), static_cast<long>(st.st_mtim.tv_nsec)};
}

bool TileFolder::Changed() const
{
    for (const Stamp& s : m_stamps)
    {
        const Stamp now = StampOf(s.path);
        if (now.seconds != s.seconds || now.nanoseconds != s.nanoseconds)
            return true;
    }
    return false;
}

TileFolder::TileFolder(const wxString& folder)
{
    if (folder.empty())
        return;
    Scan(folder, wxString(), 0);
    ReadRasters(m_tiffs);
}

void TileFolder::ReadRasters(std::vector<std::pair<wxString, ProductName>>& found)
{
    // In the order of their file names, which is also the order in which
    // they answer where they overlap with the same spacing.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        const wxString na = wxFileName(a.first).GetFullName(), nb = wxFileName(b.first).GetFullName();
        return na != nb ? na < nb : a.first < b.first;
    });
    for (const auto& f : found)
    {
        std::string why;
        if (const std::unique_ptr<RasterFile> file = TileReaders::Open(f.first, why))
        {
            m_rasters.push_back({f.first, f.second, file->Info(), file->Warnings()});
            m_products |= 1 << static_cast<int>(f.second.product);
        }
        else
            m_refusals.push_back({f.first, why});
    }
    found.clear();
}

std::vector<TileFolder::Ranked> TileFolder::Tiles() const
{
    std::vector<Ranked> tiles;
    for (const auto& t : m_tiles)
        tiles.push_back({t.first, t.second.rank, t.second.arcSeconds});
    return tiles;
}

int TileFolder::ArcSecondsOf(const wxString& name) const
{
    const auto found = m_tiles.find(name);
    return found == m_tiles.end() ? 1 : found->second.arcSeconds;
}

TileProduct TileFolder::Naming() const
{
    for (int p = 0; p <= static_cast<int>(TileProduct::GeoTiff); ++p)
        if (m_products == (1 << p))
            return p == static_cast<int>(TileProduct::GeoTiff) ? TileProduct::Srtm : static_cast<TileProduct>(p);
    return TileProduct::Srtm;
}

void TileFolder::Scan(const wxString& folder, const wxString& subfolder, int rankOffset)
{
    // Paths are joined as wxFileName joins them, so that a report names a
    // tile's file the same way whichever folder form the user gave.
    const wxString here = subfolder.empty() ? folder : wxFileName(folder, subfolder).GetFullPath();
    const std::string fsHere = kvPlatform::FileSystemPath(here);
    // Taken before the listing: a change while it is made is seen later.
    m_stamps.push_back(StampOf(fsHere));
    DIR* dir = ::opendir(fsHere.c_str());
    if (!dir)
        return;
    std::vector<wxString> subfolders;
    ProductName own;
    const bool copernicusFolder = !subfolder.empty() && TileProducts::OfName(subfolder + ".tif", own) &&
                                  (own.product == TileProduct::Copernicus30 || own.product == TileProduct::Copernicus90);
    while (const dirent* e = ::readdir(dir))
    {
        const wxString name(e->d_name, wxConvFile);
        const int suffix = SuffixOf(name);
        ProductName product;
        const bool named = TileProducts::OfName(name, product);
        const bool tileFile = suffix >= 0 && LooksLikeTileName(StripSuffix(name));
        const bool nasadem = named && product.product == TileProduct::Nasadem && !copernicusFolder;
        // GeoTIFFs in the folder itself, and a Copernicus tile in its own folder.
        const bool tiff = named && product.product != TileProduct::Nasadem &&
                          (copernicusFolder ? name.Lower().BeforeLast('.') == subfolder.Lower() : subfolder.empty());
        // A Copernicus tile in a folder of its own name, as the bucket keeps it.
        ProductName folderProduct;
        const bool tileFolder = subfolder.empty() && TileProducts::OfName(name + ".tif", folderProduct) &&
                                (folderProduct.product == TileProduct::Copernicus30 ||
                                 folderProduct.product == TileProduct::Copernicus90);
        const bool bandFolder = subfolder.empty() && LooksLikeBandFolder(name);
        if (!tileFile && !bandFolder && !nasadem && !tiff && !tileFolder)
            continue;
        const Kind kind = KindOf(fsHere + "/" + e->d_name, e->d_type);
        if ((bandFolder || tileFolder) && kind == Kind::Folder)
            subfolders.push_back(name);
        if (kind != Kind::File || (!tileFile && !nasadem && !tiff))
            continue;
        const wxString path = wxFileName(here, name).GetFullPath();
        if (tiff)
        {
            m_tiffs.emplace_back(path, product);
            continue;
        }
        const wxString tile = nasadem ? TileName(product.south, product.west) : StripSuffix(name).Upper();
        // In a subfolder, only the tiles that the subfolder is named after.
        if (!subfolder.empty() && (copernicusFolder || tile.Left(3) != subfolder.Upper()))
            continue;
        m_products |= 1 << static_cast<int>(nasadem ? TileProduct::Nasadem : TileProduct::Srtm);
        // NASADEM comes after every SRTM file, in the folder or a subfolder.
        const int rank = nasadem ? 2 * static_cast<int>(Suffixes().size()) : rankOffset + suffix;
        auto found = m_tiles.find(tile);
        // Two names differing only in case: the first in character order, so
        // that the choice does not depend on the order of the listing.
        // A small plain tile, or an archive that says so, has 3 arc-seconds.
        int arcSeconds = 1;
        if (suffix == 3)
            arcSeconds = 3;
        else if (suffix == 0)
        {
            struct stat st;
            if (::stat((fsHere + "/" + e->d_name).c_str(), &st) == 0 && st.st_size == static_cast<off_t>(kHgtBytes3))
                arcSeconds = 3;
        }
        if (found == m_tiles.end() || rank < found->second.rank ||
            (rank == found->second.rank && path < found->second.path))
            m_tiles[tile] = {rank, path, arcSeconds};
    }
    ::closedir(dir);
    for (const wxString& sub : subfolders)
        Scan(folder, sub, static_cast<int>(Suffixes().size()));
}

wxString TileFolder::Find(const wxString& name) const
{
    const auto found = m_tiles.find(name);
    return found == m_tiles.end() ? wxString() : found->second.path;
}

std::vector<wxString> TileFolder::Files() const
{
    std::vector<wxString> files;
    for (const auto& t : m_tiles)
        files.push_back(t.second.path);
    return files;
}
