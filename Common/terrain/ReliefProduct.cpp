#include "terrain/ReliefProduct.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/Threads.h"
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

ReliefRows::ReliefRows(HGTList& tiles, const GridGeometry& grid, const ReliefSettings& settings, ExportFormat format,
                       const wxHGTFile* whole)
    : m_grid(grid), m_settings(settings),
      m_bytes(settings.product == ReliefProduct::Hillshade || format == ExportFormat::PngHeightmap),
      m_heights(tiles, grid), m_light(settings.azimuth, settings.altitude), m_lights(settings.altitude)
{
    const std::size_t width = static_cast<std::size_t>(grid.columns) + 2;
    const float none = std::numeric_limits<float>::quiet_NaN();
    if (whole && whole->Samples() && whole->Size() == grid.rows && whole->Size() == grid.columns)
    {
        m_whole.assign(width * (grid.rows + 2), none);
        for (int i = 0; i < grid.rows; ++i)
        {
            const wxInt16* const from = whole->Samples() + static_cast<std::size_t>(i) * grid.columns;
            float* const to = m_whole.data() + (i + 1) * width + 1;
            for (int j = 0; j < grid.columns; ++j)
                to[j] = from[j] == HGT_VOID ? none : from[j];
        }
        m_values.resize(static_cast<std::size_t>(kRing) * grid.columns);
    }
    else
        m_ring.assign(kRing, std::vector<float>(width, none));
    m_thread = Threads::Start(1, [this](unsigned) {
        kvThreadLog::Use reports(m_log);
        Produce();
    });
}

ReliefRows::~ReliefRows()
{
    Stop();
}

void ReliefRows::Stop()
{
    if (m_thread.empty())
        return;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_quit = true;
    }
    m_changed.notify_all();
    Threads::Join(m_thread);
    m_log.Replay();
}

void ReliefRows::Describe(ExportLayout& layout) const
{
    layout.values = m_bytes ? LayoutValues::Bytes : LayoutValues::Floats;
    layout.noData = m_bytes ? kHillshadeNoData : kReliefNoData;
    layout.nearestOverviews = m_settings.product == ReliefProduct::Aspect;
}

// Row r's heights into the ring, or its values made from the whole tile.
bool ReliefRows::Read(int r)
{
    if (!m_whole.empty())
    {
        MakeValues(r, Values(r));
        return true;
    }
    float* const row = m_ring[static_cast<std::size_t>((r + 1) % kRing)].data();
    if (r < m_grid.rows)
        return m_heights.Read(r, row + 1);
    std::fill(row, row + m_grid.columns + 2, std::numeric_limits<float>::quiet_NaN());
    return true;
}

// Every row (and, for heights, the one below the last), each into a place
// of the ring that the row being made or written no longer needs: heights
// of row r take row r - kRing's place, free once row r - kRing + 2 is being
// made; values take it once row r - kRing + 1 is being written. Told a band
// at a time.
void ReliefRows::Produce()
{
    const int last = m_whole.empty() ? m_grid.rows : m_grid.rows - 1;
    const int reach = m_whole.empty() ? kRing - 2 : kRing - 1;
    for (int r = 0; r <= last; ++r)
    {
        {
            std::unique_lock<std::mutex> hold(m_lock);
            m_changed.wait(hold, [&] { return m_quit || r <= m_making + reach; });
            if (m_quit)
                return;
        }
        const bool read = Read(r);
        if (!read || r % kBand == kBand - 1 || r == last)
        {
            {
                std::lock_guard<std::mutex> hold(m_lock);
                m_produced = read ? r + 1 : m_produced;
                m_failed = !read;
            }
            m_changed.notify_all();
            if (!read)
                return;
        }
    }
}

bool ReliefRows::WaitFor(int last)
{
    if (m_seen > last)
        return true;
    if (m_thread.empty())
    {
        // No thread to be had: the rows are produced here.
        for (; m_seen <= last; ++m_seen)
            if (!Read(m_seen))
                return false;
        return true;
    }
    std::unique_lock<std::mutex> hold(m_lock);
    m_changed.wait(hold, [&] { return m_failed || m_produced > last; });
    m_seen = m_produced;
    return m_produced > last;
}

bool ReliefRows::Row(int i, double* values)
{
    if (i % kBand == 0 && !m_thread.empty())
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_making = i;
        }
        m_changed.notify_all();
    }
    const bool whole = !m_whole.empty();
    if (!WaitFor(whole ? i : i + 1))
    {
        Stop();   // its reports first: the export's follow
        return false;
    }
    if (whole)
    {
        const double* const made = Values(i);
        std::copy(made, made + m_grid.columns, values);
    }
    else
        MakeValues(i, values);
    if (i + 1 == m_grid.rows)
        Stop();   // every row read: the thread's reports now
    return true;
}

void ReliefRows::MakeValues(int i, double* values) const
{
    switch (m_settings.product)
    {
    case ReliefProduct::Hillshade:
        if (m_settings.multidirectional)
            MakeRow(i, values, [this](const Terrain::Gradient& g) {
                return RoundHalfUp(Terrain::HillshadeLevel(m_lights.Lit(g)));
            });
        else
            MakeRow(i, values, [this](const Terrain::Gradient& g) {
                return RoundHalfUp(Terrain::HillshadeLevel(m_light.Lit(g)));
            });
        break;
    case ReliefProduct::Slope:
        if (m_bytes)
            MakeRow(i, values,
                    [](const Terrain::Gradient& g) { return RoundHalfUp(1 + 254 * Terrain::SlopeDegrees(g) / 90); });
        else if (m_settings.percent)
            MakeRow(i, values, [](const Terrain::Gradient& g) { return Terrain::SlopePercent(g); });
        else
            MakeRow(i, values, [](const Terrain::Gradient& g) { return Terrain::SlopeDegrees(g); });
        break;
    case ReliefProduct::Aspect:
        MakeRow(i, values, [](const Terrain::Gradient& g) {
            const double aspect = Terrain::AspectDegrees(g);
            return aspect < 0 ? kReliefNoData : aspect;
        });
        break;
    }
}

template <class Value>
void ReliefRows::MakeRow(int i, double* values, const Value& value) const
{
    const double latitude = m_grid.Latitude(i);
    const double east = Terrain::MetresEast(latitude, m_grid.LongitudeStep());
    const double north = Terrain::MetresNorth(latitude, m_grid.resolution);
    const double noData = m_bytes ? kHillshadeNoData : kReliefNoData;
    const Terrain::Gradient scales = Terrain::HornScales(east, north, m_settings.zFactor);
    // At a pole a row of samples is one point: no slope can be had there.
    if (!(east > 1e-6))
    {
        std::fill(values, values + m_grid.columns, noData);
        return;
    }
    const float* const above = Heights(i - 1);
    const float* const here = Heights(i);
    const float* const below = Heights(i + 1);
    for (int j = 0; j < m_grid.columns; ++j)
    {
        double w[9] = {above[j], above[j + 1], above[j + 2], here[j], here[j + 1],
                       here[j + 2], below[j], below[j + 1], below[j + 2]};
        // A NaN anywhere makes the sum NaN: one test for the whole window
        // where every sample is there, as almost everywhere; summed as a
        // tree, not a chain of nine additions each waiting for the last.
        const double sum = ((w[0] + w[1]) + (w[2] + w[3])) + ((w[4] + w[5]) + (w[6] + w[7])) + w[8];
        if (std::isnan(sum) && !Terrain::FillWindow(w))
            values[j] = noData;
        else
            values[j] = value(Terrain::Horn(w, scales));
    }
}

bool RunRelief(const ExportJob& job, const ReliefSettings& settings, HGTList& tiles, const ProgressCallback& progress,
               bool* missingTiles, const wxHGTFile* whole)
{
    job.Attach(tiles);
    // The reader asks the tiles as a grid export does, from its start.
    HGTList::ExportScope exporting(tiles);
    ReliefRows rows(tiles, job.grid, settings, job.format, whole);
    const bool done = RunExport(job, ExportSource(rows), progress);
    rows.Stop();
    if (missingTiles)
        *missingTiles = rows.MissingTiles();
    return done;
}
