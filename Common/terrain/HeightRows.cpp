#include "terrain/HeightRows.h"

#include <limits>

#include "tiles/HGTList.h"

bool HeightRows::Read(int i, float* row)
{
    const double latitude = m_grid.Latitude(i);
    m_tiles.ReleaseNorthOf(latitude);
    if (!m_tiles.AskFolder())
    {
        m_tiles.GetHeight(latitude, m_grid.Longitude(0));   // reports the folder gone
        return false;
    }
    // Kept in a local, not the member a lookup might change: no store a sample.
    bool missing = false;
    for (int j = 0; j < m_grid.columns; ++j)
    {
        const double h = m_tiles.GetHeight(latitude, m_grid.Longitude(j));
        missing |= h == HGT_MISSING_TILE;
        row[j] = h == HGT_VOID || h == HGT_MISSING_TILE ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(h);
    }
    m_missing |= missing;
    return !m_tiles.HadLoadFailure();
}

bool HeightRows::LoadFailed() const
{
    return m_tiles.HadLoadFailure();
}
