/*
 * Looks up terrain heights by coordinate in one-degree tile files, loaded on first need and kept
 * in a map by name. A lookup checks the folder, floors the position to whole degrees, then reuses
 * the previous tile or goes through the map to the disk. The previous tile is held as a raw
 * pointer to an object the map owns, so both must be dropped together. The missing-file listing
 * builds the same names but only tests whether the files exist.
 */
#include "HGTList.h"

#include <climits>
#include <cmath>
#include <sys/stat.h>

#include <wx/filename.h>

#include "kvLog.h"

namespace
{
// floor(value) as an int; values beyond the int range (far outside the
// globe) saturate instead of overflowing, NaN gives 0.
int FloorToInt(double value)
{
    const double f = std::floor(value);
    if (!(f == f))
        return 0;
    if (f >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (f <= -static_cast<double>(INT_MAX))
        return -INT_MAX;
    return static_cast<int>(f);
}

wxString TileName(int floorLatitude, int floorLongitude, double latitude, double longitude)
{
    // The letter comes from the coordinate's sign and the digits from its floor, naming the tile
    // by its south-west corner: latitude 45.5, longitude -0.5 floors to 45 and -1 and gives
    // N45W001.
    return wxString::Format("%c%02i%c%03i", latitude < 0 ? 'S' : 'N',
                            std::abs(floorLatitude), longitude < 0 ? 'W' : 'E',
                            std::abs(floorLongitude));
}
}

wxString HGTList::GetTileName(double latitude, double longitude)
{
    if (longitude > 180)
        longitude -= 360;
    return TileName(FloorToInt(latitude), FloorToInt(longitude), latitude, longitude);
}

bool HGTList::FolderExists()
{
    // A plain stat() answers what wxDirExists does, at a third of the cost;
    // this question is asked for every sample of a grid export.
    if (m_folder.empty())
        return false;
    if (m_folder != m_statFolder)
    {
        m_statFolder = m_folder;
        const wxScopedCharBuffer fn = m_folder.fn_str();
        m_statPath.assign(fn.data(), fn.length());
    }
    struct stat st;
    return ::stat(m_statPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool HGTList::IsValid()
{
    return !m_folder.empty() && FolderExists() && !m_invalidFolder;
}

wxInt16 HGTList::GetAltitude(double latitude, double longitude)
{
    m_invalidFolder = false;
    // Asked before the cache, so even a point in a loaded tile gives HGT_VOID once the folder is
    // gone.
    if (!FolderExists())
    {
        KV_LOG_ERROR("HGTList::GetAltitude")("Error: Invalid Path to SRTM HGT Files: %s", m_folder);
        m_invalidFolder = true;
        return HGT_VOID;
    }
    if (longitude > 180)
        longitude -= 360;
    // No tile holds a point without a finite position.
    if (!std::isfinite(latitude) || !std::isfinite(longitude))
        return HGT_VOID;

    const int floorLatitude = FloorToInt(latitude);
    const int floorLongitude = FloorToInt(longitude);
    const wxHGTFile* tile;
    // m_lastTile is null when the previous tile could not be loaded, so m_lastValid, not the
    // pointer, tells whether there is a remembered lookup.
    if (m_lastValid && floorLatitude == m_lastLatitude && floorLongitude == m_lastLongitude)
        tile = m_lastTile;
    else
        tile = FindOrLoad(floorLatitude, floorLongitude, latitude, longitude);
    return tile ? tile->GetAltitude(latitude, longitude) : HGT_MISSING_TILE;
}

const wxHGTFile* HGTList::FindOrLoad(int floorLatitude, int floorLongitude,
                                     double latitude, double longitude)
{
    const wxString name = TileName(floorLatitude, floorLongitude, latitude, longitude);
    // Keys hold no folder: after m_folder changes, tiles already cached from the old one are still
    // found until Clear.
    auto found = m_tiles.find(name);
    if (found == m_tiles.end())
    {
        auto tile = std::make_unique<wxHGTFile>();
        // A failed load is stored as null, so later lookups in that square skip the disk until
        // Clear.
        if (!tile->LoadFromFile(wxFileName(m_folder, name, "hgt"), true))
            tile.reset();
        found = m_tiles.emplace(name, std::move(tile)).first;
    }
    m_lastValid = true;
    m_lastLatitude = floorLatitude;
    m_lastLongitude = floorLongitude;
    m_lastTile = found->second.get();
    return m_lastTile;
}

void HGTList::Clear()
{
    for (auto& entry : m_tiles)
        if (entry.second)
            entry.second->FreeData();
    m_tiles.clear();
    m_invalidFolder = false;
    m_lastValid = false;
    m_lastTile = nullptr;
}

wxArrayString HGTList::GetMissingFiles(double bottom, double top, double left, double right) const
{
    wxArrayString missing;
    // Written as a negation so that a NaN bound also returns the empty list.
    if (!(top > bottom && right > left))
        return missing;
    // A bound so large that adding a degree no longer changes it ends its walk
    // instead of walking for ever.
    for (double latitude = bottom; latitude <= top; latitude = latitude + 1)
    {
        for (double longitude = left; longitude <= right; longitude = longitude + 1)
        {
            const wxString name = GetTileName(latitude, longitude);
            if (!wxFileName(m_folder, name, "hgt").FileExists())
                missing.Add(name + ".hgt");
            if (longitude + 1 == longitude)
                break;
        }
        if (latitude + 1 == latitude)
            break;
    }
    return missing;
}
