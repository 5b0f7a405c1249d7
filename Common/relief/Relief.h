#ifndef KV_RELIEF_H
#define KV_RELIEF_H

#include <functional>
#include <string>
#include <vector>

#include <wx/string.h>

#include "relief/RgbImage.h"
#include "tiles/GridGeometry.h"
#include "tiles/wxHGTFile.h"

class HGTList;

/// Metres on the ground in a degree of latitude.
constexpr double kMetresPerDegree = 111320.0;

/// A rectangle of the globe shown as a picture: plate carrée, its pixels as
/// wide on the ground as they are tall at the middle latitude.
struct ReliefView
{
    double north = 0, south = 0, west = 0, east = 0;
    int width = 0, height = 0;

    /// The latitude and longitude of a point of the picture (pixel (x, y)
    /// has its centre at x + 0.5, y + 0.5).
    double Latitude(double y) const { return north - y * (north - south) / height; }
    double Longitude(double x) const { return west + x * (east - west) / width; }
    /// The picture's coordinates of a latitude and a longitude.
    double Y(double latitude) const { return (north - latitude) * height / (north - south); }
    double X(double longitude) const { return (longitude - west) * width / (east - west); }
    /// Metres on the ground across one pixel, at the middle latitude.
    double MetresPerPixel() const;
    bool IsValid() const;

    /// The most pixels a picture may have: its memory stays well under a
    /// gigabyte (about ten bytes a pixel while it is drawn).
    static constexpr double kMaxPixels = 64e6;
    /// A view of these bounds `width` pixels wide and as tall as their
    /// shape needs (at least one pixel, at most eight times the width).
    static ReliefView Of(double north, double south, double west, double east, int width);
    /// The view of a grid: the rectangle and a margin around it.
    static ReliefView AroundGrid(const GridGeometry& grid, int width);
};

/// Heights for every pixel of a view: metres, HGT_VOID or HGT_MISSING_TILE.
struct HeightField
{
    int width = 0, height = 0;
    std::vector<wxInt16> heights;

    wxInt16 At(int x, int y) const { return heights[static_cast<std::size_t>(y) * width + x]; }
    void Resize(int w, int h)
    {
        width = w;
        height = h;
        heights.assign(static_cast<std::size_t>(w) * h, HGT_MISSING_TILE);
    }
};

/// What is drawn over the terrain.
struct ReliefOverlay
{
    /// Lines of text in a box at the top left (the tile's name, corners, heights).
    std::vector<std::string> info;
    /// The grid's rectangle, outlined, and its sample points once they are
    /// far enough apart to be seen.
    bool showGrid = false;
    GridGeometry grid;
    /// South-west corners (latitude, longitude) of the tiles the folder
    /// lacks: hatched and labelled with their names.
    std::vector<std::pair<int, int>> missingTiles;
};

/// Shaded-relief pictures of tiles and of folders of tiles: hypsometric
/// colours with hillshade from the north-west, sea and missing data in
/// colours of their own, a legend in metres and a scale bar in kilometres.
namespace Relief
{
/// Asked between rows; returning false stops the sampling.
using KeepGoing = std::function<bool()>;

/// Every pixel of `view` by the tile's own lookup. False when stopped.
bool SampleTile(const wxHGTFile& tile, const ReliefView& view, HeightField& field,
                const KeepGoing& keepGoing = KeepGoing());
/// Every pixel by the tile set's lookup, as the exports ask it; rows go
/// north to south and tiles are released once passed. False when stopped.
bool SampleExact(HGTList& tiles, const ReliefView& view, HeightField& field, const KeepGoing& keepGoing);
/// The nearest sample for every pixel, reading only the rows of each plain
/// tile that pixels fall on: a quick first picture of a large area. False
/// when stopped.
bool SampleQuick(const wxString& folder, const ReliefView& view, HeightField& field, const KeepGoing& keepGoing);

/// The tiles whose area `view` shows and `folder` lacks.
std::vector<std::pair<int, int>> MissingTiles(const wxString& folder, const ReliefView& view);
/// The info lines of a single tile: its file, corners and heights.
std::vector<std::string> TileInfo(const wxHGTFile& tile);
/// The name of the tile whose south-west corner is (latitude, longitude),
/// a longitude past 180 naming the tile it wraps round to, as lookups do.
std::string TileLabel(int latitude, int longitude);

/// The picture; an empty one when stopped.
RgbImage Render(const HeightField& field, const ReliefView& view, const ReliefOverlay& overlay,
                const KeepGoing& keepGoing = KeepGoing());

/// The colour of a height, shading aside; for the legend and the tests.
std::uint32_t HeightColour(int height);
constexpr std::uint32_t kSeaColour = 0x4f86c6;
constexpr std::uint32_t kVoidColour = 0xb040b0;
constexpr std::uint32_t kMissingColour = 0xdadada;
constexpr std::uint32_t kHatchColour = 0x8a8a8a;
constexpr std::uint32_t kOutlineColour = 0xe8301c;
}

#endif
