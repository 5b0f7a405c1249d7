#ifndef KV_RELIEF_H
#define KV_RELIEF_H

#include <functional>
#include <string>
#include <vector>

#include <wx/string.h>

#include "files/Progress.h"
#include "relief/RgbImage.h"
#include "tiles/GridGeometry.h"
#include "tiles/wxHGTFile.h"

class LatticeTile;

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
    /// A view `width` by `height` pixels round the same middle that shows
    /// all of this one, and more across or up and down as the shape asks:
    /// a picture that fills a window.
    ReliefView Filling(int width, int height) const;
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
    /// ... and of those it holds: framed when a tile is too small a square
    /// to be seen among the hatched ones.
    std::vector<std::pair<int, int>> presentTiles;
    /// The size of a letter of the legend, the scale bar and the labels, in
    /// pixels per pixel of the font: a window's own, so that they keep their
    /// size whatever the picture's; 0 to fit them to the picture's width.
    int textScale = 0;
    /// Contour lines over the terrain, at an interval from the heights
    /// shown (ContourStyleOf), the index lines labelled with their height.
    bool contours = false;
};

/// Shaded-relief pictures of tiles and of folders of tiles: hypsometric
/// colours with hillshade from the north-west, sea and missing data in
/// colours of their own, a legend in metres and a scale bar in kilometres.
namespace Relief
{
// Sampling and drawing tell `keepGoing` of the rows done between rows; its
// false stops them.

/// Every pixel of `view` by the tile's own lookup. False when stopped.
bool SampleTile(const wxHGTFile& tile, const ReliefView& view, HeightField& field,
                const ProgressCallback& keepGoing = ProgressCallback());
/// Every pixel by a GeoTIFF tile's own lattice, bilinear, its edge samples
/// held beyond its last samples up to its bounds. False when stopped or
/// when the tile cannot be read (reported).
bool SampleLattice(LatticeTile& tile, const ReliefView& view, HeightField& field,
                   const ProgressCallback& keepGoing = ProgressCallback());
/// Every pixel by the tile set's lookup, as the exports ask it; rows go
/// north to south and tiles are released once passed. False when stopped.
bool SampleExact(HGTList& tiles, const ReliefView& view, HeightField& field, const ProgressCallback& keepGoing);
/// The nearest sample for every pixel, reading only the rows of each plain
/// tile that pixels fall on: a quick first picture of a large area. False
/// when stopped.
bool SampleQuick(const wxString& folder, const ReliefView& view, HeightField& field, const ProgressCallback& keepGoing);

/// The tiles whose area `view` shows, as the folder lacks them or holds them.
struct TilesInView
{
    std::vector<std::pair<int, int>> missing, present;
};
TilesInView TilesOf(const wxString& folder, const ReliefView& view);
/// The info lines of a single tile: its file, corners and heights.
std::vector<std::string> TileInfo(const wxHGTFile& tile);
std::vector<std::string> TileInfo(LatticeTile& tile);
/// Where a GeoTIFF tile's picture starts: its cell for a product that
/// names one, its samples' bounds for any other. False when it cannot be read.
bool LatticeBounds(const wxString& path, double& north, double& south, double& west, double& east);
/// The name of the tile whose south-west corner is (latitude, longitude),
/// a longitude past 180 naming the tile it wraps round to, as lookups do.
std::string TileLabel(int latitude, int longitude);

/// The picture; an empty one when stopped.
RgbImage Render(const HeightField& field, const ReliefView& view, const ReliefOverlay& overlay,
                const ProgressCallback& keepGoing = ProgressCallback());

/// The heights the colours span: the land's lowest and highest in a
/// picture, rounded out to `step`, a round number of metres that cuts the
/// span into a few parts (the legend's ticks).
struct HeightRange
{
    int low = 0, high = 4000, step = 1000;
    bool operator==(const HeightRange& o) const { return low == o.low && high == o.high && step == o.step; }
};
/// The range of the land's heights in `field`; 0 to 100 m when it has none.
HeightRange FitRange(const HeightField& field);
/// The contours a picture of `range` draws: a round interval giving a few
/// lines between two of the legend's ticks, which are the index lines.
struct ContourStyle
{
    double interval = 10;
    int index = 5;   ///< every how many levels an index line (0: none)
};
ContourStyle ContourStyleOf(const HeightRange& range);
/// The colour of a land height in `range`, shading aside: lowland green at
/// its low end to grey rock at its high end.
std::uint32_t HeightColour(int height, const HeightRange& range);

/// A rectangle of pixels, [x0, x1) by [y0, y1).
struct Box
{
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool Empty() const { return x1 <= x0 || y1 <= y0; }
    bool Overlaps(const Box& o) const
    {
        return !Empty() && !o.Empty() && x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1;
    }
    bool Inside(const Box& o) const { return x0 >= o.x0 && y0 >= o.y0 && x1 <= o.x1 && y1 <= o.y1; }
};
/// Where the picture's furniture goes: the info box, the legend, the scale
/// bar, and each missing tile's name, placed clear of them and of the
/// grid's sample dots (a tile with no such place is left unnamed).
struct Layout
{
    int scale = 1;
    Box info, legend, scaleBar;
    std::vector<std::pair<std::pair<int, int>, Box>> labels;
    /// The grid's sample dots are drawn, `dotStep` pixels apart or more.
    bool dots = false;
};
Layout LayOut(const ReliefView& view, const ReliefOverlay& overlay);
/// True when a sample dot of the grid would be drawn in `box`.
bool DotsIn(const GridGeometry& grid, const ReliefView& view, const Box& box, int scale);
constexpr std::uint32_t kSeaColour = 0x4f86c6;
constexpr std::uint32_t kVoidColour = 0xb040b0;
constexpr std::uint32_t kMissingColour = 0xdadada;
constexpr std::uint32_t kHatchColour = 0x8a8a8a;
constexpr std::uint32_t kOutlineColour = 0xe8301c;
}

#endif
