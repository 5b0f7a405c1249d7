// Heights at single points, by the lookup the exports use.
#include "points/PointHeights.h"

PointHeights::PointHeights(const wxString& folder, bool nearest, std::size_t budget)
{
    m_tiles.m_folder = folder;
    m_tiles.SetNearest(nearest);
    m_tiles.SetMemoryBudget(budget);
}

PointHeights::Outcome PointHeights::At(double latitude, double longitude, int& height)
{
    const wxInt16 h = m_tiles.GetAltitude(latitude, longitude);
    if (h == HGT_MISSING_TILE)
    {
        m_missing.insert(HGTList::GetTileName(latitude, longitude) + ".hgt");
        return Outcome::MissingTile;
    }
    if (h == HGT_VOID)
        return Outcome::NoData;
    height = h;
    return Outcome::Height;
}

std::vector<wxString> PointHeights::MissingTiles() const
{
    return std::vector<wxString>(m_missing.begin(), m_missing.end());
}
