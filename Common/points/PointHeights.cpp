// Heights at single points, by the lookup the exports use.
#include "points/PointHeights.h"


#include "points/PointsJob.h"

namespace
{
HGTList& Prepared(HGTList& tiles, const wxString& folder, bool nearest, std::size_t budget)
{
    tiles.m_folder = folder;
    tiles.SetNearest(nearest);
    tiles.SetMemoryBudget(budget);
    tiles.SetRowWindows(false);
    return tiles;
}
}

PointHeights::PointHeights(const wxString& folder, bool nearest, std::size_t budget)
    : m_scope(Prepared(m_tiles, folder, nearest, budget))
{
}

std::optional<int> PointHeights::Lookup(double latitude, double longitude, PointsReport& report)
{
    if (++m_sinceFolderCheck == kFolderCheckInterval && !m_folderGone)
    {
        m_sinceFolderCheck = 0;
        if (!m_tiles.AskFolder())
        {
            m_folderGone = true;
            HGTList::ReportInvalidFolder("PointHeights::Lookup", m_tiles.m_folder);
        }
    }
    const wxInt16 h = m_folderGone ? HGT_VOID : m_tiles.GetAltitude(latitude, longitude);
    if (h == HGT_MISSING_TILE)
    {
        m_missing.insert(HGTList::GetTileName(latitude, longitude) + ".hgt");
        ++report.inMissingTiles;
        return std::nullopt;
    }
    if (h == HGT_VOID)
    {
        ++report.noData;
        return std::nullopt;
    }
    ++report.heights;
    return h;
}

std::vector<wxString> PointHeights::MissingTiles() const
{
    return std::vector<wxString>(m_missing.begin(), m_missing.end());
}
