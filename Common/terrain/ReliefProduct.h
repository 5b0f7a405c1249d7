#ifndef KV_RELIEF_PRODUCT_H
#define KV_RELIEF_PRODUCT_H

#include <vector>

#include <wx/string.h>

#include "export/ExportJob.h"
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
class ReliefRows : public RowSource
{
public:
    /// `tiles` attached to the job's folder and in an export's scope.
    ReliefRows(HGTList& tiles, const GridGeometry& grid, const ReliefSettings& settings, ExportFormat format);
    void Describe(ExportLayout& layout) const override;
    bool Row(int i, double* values) override;
    bool LoadFailed() const override { return m_heights.LoadFailed(); }
    bool MissingTiles() const { return m_heights.MissingTiles(); }

private:
    bool Advance(int i);
    double Value(const Terrain::Gradient& g) const;

    const GridGeometry& m_grid;
    ReliefSettings m_settings;
    bool m_bytes;   ///< written as bytes (a hillshade; a slope in a PNG)
    HeightRows m_heights;
    /// Rows i - 1, i and i + 1, with a NaN either side.
    std::vector<float> m_above, m_here, m_below;
    Terrain::Light m_light;
    Terrain::MultidirectionalLight m_lights;
};

/// Writes `settings`' product over `job`'s grid from `tiles` as the export
/// of a grid writes (its checks done; the same progress, cancel and reports).
/// `missingTiles`, when given, tells whether some of the grid lay in no tile.
bool RunRelief(const ExportJob& job, const ReliefSettings& settings, HGTList& tiles,
               const ProgressCallback& progress = ProgressCallback(), bool* missingTiles = nullptr);

#endif
