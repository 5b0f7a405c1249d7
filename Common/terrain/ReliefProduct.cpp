#include "terrain/ReliefProduct.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tiles/HGTList.h"

bool ReliefFormatFor(const wxString& path, ReliefProduct product, ExportFormat& format)
{
    const wxString lower = path.Lower();
    if (lower.length() > 4 && lower.EndsWith(".tif"))
        format = ExportFormat::GeoTiff;
    else if (lower.length() > 4 && lower.EndsWith(".png") && product != ReliefProduct::Aspect)
        format = ExportFormat::PngHeightmap;
    else if (lower.length() > 4 && lower.EndsWith(".asc") && product != ReliefProduct::Hillshade)
        format = ExportFormat::AsciiGrid;
    else
        return false;
    return true;
}

wxString ReliefFormatNames(ReliefProduct product)
{
    switch (product)
    {
    case ReliefProduct::Hillshade:
        return ".tif or .png";
    case ReliefProduct::Slope:
        return ".tif, .png or .asc";
    case ReliefProduct::Aspect:
        break;
    }
    return ".tif or .asc";
}

ReliefRows::ReliefRows(HGTList& tiles, const GridGeometry& grid, const ReliefSettings& settings, ExportFormat format)
    : m_grid(grid), m_settings(settings),
      m_bytes(settings.product == ReliefProduct::Hillshade || format == ExportFormat::PngHeightmap),
      m_heights(tiles, grid), m_light(settings.azimuth, settings.altitude), m_lights(settings.altitude)
{
    const std::size_t width = static_cast<std::size_t>(grid.columns) + 2;
    const float none = std::numeric_limits<float>::quiet_NaN();
    m_above.assign(width, none);
    m_here.assign(width, none);
    m_below.assign(width, none);
}

void ReliefRows::Describe(ExportLayout& layout) const
{
    layout.values = m_bytes ? LayoutValues::Bytes : LayoutValues::Floats;
    layout.noData = m_bytes ? kHillshadeNoData : kReliefNoData;
    layout.nearestOverviews = m_settings.product == ReliefProduct::Aspect;
}

// Moves the window down to row i: row i + 1 read (NaN below the last).
bool ReliefRows::Advance(int i)
{
    if (i == 0 && !m_heights.Read(0, m_below.data() + 1))
        return false;
    std::swap(m_above, m_here);
    std::swap(m_here, m_below);
    if (i + 1 < m_grid.rows)
        return m_heights.Read(i + 1, m_below.data() + 1);
    std::fill(m_below.begin(), m_below.end(), std::numeric_limits<float>::quiet_NaN());
    return true;
}

double ReliefRows::Value(const Terrain::Gradient& g) const
{
    switch (m_settings.product)
    {
    case ReliefProduct::Hillshade:
        return RoundHalfUp(Terrain::HillshadeLevel(m_settings.multidirectional ? m_lights.Lit(g) : m_light.Lit(g)));
    case ReliefProduct::Slope:
        if (m_bytes)
            return RoundHalfUp(1 + 254 * Terrain::SlopeDegrees(g) / 90);
        return m_settings.percent ? Terrain::SlopePercent(g) : Terrain::SlopeDegrees(g);
    case ReliefProduct::Aspect:
        break;
    }
    const double aspect = Terrain::AspectDegrees(g);
    return aspect < 0 ? kReliefNoData : aspect;
}

bool ReliefRows::Row(int i, double* values)
{
    if (!Advance(i))
        return false;
    const double latitude = m_grid.Latitude(i);
    const double east = Terrain::MetresEast(latitude, m_grid.LongitudeStep());
    const double north = Terrain::MetresNorth(latitude, m_grid.resolution);
    const double noData = m_bytes ? kHillshadeNoData : kReliefNoData;
    // At a pole a row of samples is one point: no slope can be had there.
    const bool point = !(east > 1e-6);
    const float* const rows[3] = {m_above.data(), m_here.data(), m_below.data()};
    for (int j = 0; j < m_grid.columns; ++j)
    {
        double w[9];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                w[3 * r + c] = rows[r][j + c];
        if (point || !Terrain::FillWindow(w))
        {
            values[j] = noData;
            continue;
        }
        values[j] = Value(Terrain::Horn(w, east, north, m_settings.zFactor));
    }
    return true;
}

bool RunRelief(const ExportJob& job, const ReliefSettings& settings, HGTList& tiles, const ProgressCallback& progress,
               bool* missingTiles)
{
    job.Attach(tiles);
    ReliefRows rows(tiles, job.grid, settings, job.format);
    bool done;
    {
        HGTList::ExportScope exporting(tiles);
        done = RunExport(job, ExportSource(rows), progress);
    }
    if (missingTiles)
        *missingTiles = rows.MissingTiles();
    return done;
}
