#ifndef KV_RELIEF_PRODUCT_H
#define KV_RELIEF_PRODUCT_H

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <wx/string.h>

#include "export/ExportJob.h"
#include "files/kvThreadLog.h"
#include "tiles/Gradient.h"
#include "terrain/HeightRows.h"

/// The rasters made from the ground's slope at every sample.
enum class ReliefProduct
{
    Hillshade,   ///< grey levels 1 to 255 lit from one side, or four
    Slope,       ///< degrees from flat, or a percentage
    Aspect,      ///< the direction downhill, degrees clockwise from north
};

/// How a product is made.
struct ReliefSettings
{
    ReliefProduct product = ReliefProduct::Hillshade;
    double azimuth = 315, altitude = 45;   ///< the light's direction and height, in degrees
    double zFactor = 1;                    ///< heights multiplied by this first
    bool multidirectional = false;         ///< four lights instead of one
    bool percent = false;                  ///< a slope as a percentage
};

/// The no-data values: a hillshade's 0, a slope's or an aspect's -9999
/// (an aspect's flat ground too).
constexpr double kHillshadeNoData = 0, kReliefNoData = -9999;

/// The format `path` asks for, if `product` is written as it: .tif for
/// every product, .png for a hillshade and a slope, .asc for a slope and an
/// aspect. False for any other.
bool ReliefFormatFor(const wxString& path, ReliefProduct product, ExportFormat& format);
/// The formats' names for `product`, for messages: ".tif, .png or .asc".
wxString ReliefFormatNames(ReliefProduct product);

/// A product's values over a grid, a row at a time, from the heights of
/// the row above, its own and the row below (Horn's method), the cells'
/// sizes in metres on the WGS 84 ellipsoid at each row's latitude. Cells on
/// the area's edge and next to voids are made from the samples there are
/// (see Terrain::FillWindow); a void sample is no data.
///
/// The heights are read on a thread of their own, rows ahead of the
/// caller's thread, which makes the values and writes them; with a whole
/// tile's heights in memory, the thread makes the values and the caller's
/// writes them. Memory holds a few bands of rows (and the tile). The
/// thread's reports reach the caller's log target once it has stopped.
class ReliefRows : public RowSource
{
public:
    /// `tiles` attached to the job's folder and in an export's scope; the
    /// reader alone asks it until the last row is handed out. `whole`, when
    /// given, is a tile whose samples are the grid's own: it is read instead.
    ReliefRows(HGTList& tiles, const GridGeometry& grid, const ReliefSettings& settings, ExportFormat format,
               const wxHGTFile* whole = nullptr);
    ~ReliefRows() override;
    void Describe(ExportLayout& layout) const override;
    bool Row(int i, double* values) override;
    bool LoadFailed() const override { return m_heights.LoadFailed(); }
    /// Stops the thread, its reports handed on (done by itself after the
    /// last row, or a failure): then MissingTiles may be asked.
    void Stop();
    bool MissingTiles() const { return m_heights.MissingTiles(); }

private:
    static constexpr int kBand = 16;
    /// Rows held: the three a row's values need and those read ahead.
    static constexpr int kRing = 4 * kBand;
    /// The heights of row r (-1 above the first, `rows` below the last: NaN),
    /// with a NaN either side.
    const float* Heights(int r) const
    {
        return m_whole.empty() ? m_ring[static_cast<std::size_t>((r + 1) % kRing)].data()
                               : m_whole.data() + static_cast<std::size_t>(r + 1) * (m_grid.columns + 2);
    }
    /// Made ahead from a whole tile: the values of row r.
    double* Values(int r) { return m_values.data() + static_cast<std::size_t>(r % kRing) * m_grid.columns; }
    bool Read(int r);
    /// The thread's work: each row's heights read, or its values made.
    void Produce();
    /// Waits for rows up to `last` to be produced; false when reading failed.
    bool WaitFor(int last);
    void MakeValues(int i, double* values) const;
    /// Row i's values, each value(gradient) where the sample is there.
    template <class Value>
    void MakeRow(int i, double* values, const Value& value) const;

    const GridGeometry& m_grid;
    ReliefSettings m_settings;
    bool m_bytes;   ///< written as bytes (a hillshade; a slope in a PNG)
    HeightRows m_heights;
    Terrain::Light m_light;
    Terrain::MultidirectionalLight m_lights;
    std::vector<std::vector<float>> m_ring;
    /// A whole tile's heights, a NaN all round; and the values made ahead.
    std::vector<float> m_whole;
    std::vector<double> m_values;
    // The thread, and what the two tell each other: the rows produced, the
    // row being made or written, a failure, a stop.
    kvThreadLog m_log;
    std::vector<std::thread> m_thread;
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_produced = 0, m_making = 0, m_seen = 0;
    bool m_failed = false, m_quit = false;
};

/// Writes `settings`' product over `job`'s grid from `tiles` as the export
/// of a grid writes (its checks done; the same progress, cancel and reports).
/// `missingTiles`, when given, tells whether some of the grid lay in no tile.
/// `whole`, when given, is the job's one tile, loaded, whose samples are
/// the grid's (see ReliefRows).
bool RunRelief(const ExportJob& job, const ReliefSettings& settings, HGTList& tiles,
               const ProgressCallback& progress = ProgressCallback(), bool* missingTiles = nullptr,
               const wxHGTFile* whole = nullptr);

#endif
