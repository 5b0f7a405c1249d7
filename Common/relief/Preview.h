#ifndef KV_PREVIEW_H
#define KV_PREVIEW_H

#include <functional>
#include <memory>

#include <wx/string.h>

#include "tiles/GridGeometry.h"
#include "relief/Relief.h"
#include "tiles/HGTList.h"
#include "tiles/TileStore.h"
#include "tiles/LatticeTile.h"
#include "tiles/wxHGTFile.h"

/// What a preview shows: one tile, or the area of a grid over a folder.
struct PreviewRequest
{
    bool tileMode = true;
    wxString tile;       ///< tile mode: the tile file
    wxString folder;     ///< grid mode: the tile folder
    GridGeometry grid;   ///< grid mode: the rectangle (and its step, if any)
    GridNames names = kGridBoxNames;   ///< how reports name the rectangle's bounds
    /// The letters' size in the picture (Relief overlay's textScale); not
    /// part of what is shown, so requests that differ in it alone are equal.
    int textScale = 0;
    /// Contour lines drawn over the terrain (the preview's Contours tool).
    bool contours = false;

    /// The view a picture `width` pixels wide starts with: the tile, or the
    /// grid's rectangle with a margin. False with a report when the request
    /// shows nothing (no tile file, a name that gives no corner, a rectangle
    /// with no area or off the globe) or would be too large a picture.
    /// With a `height`, the picture is that tall and shows more around the
    /// tile or the rectangle to fill it.
    bool DefaultView(int width, ReliefView& view, int height = 0) const;
    /// The rectangle has an area on the globe; the step may be missing.
    bool HasRectangle() const;
    bool operator==(const PreviewRequest& o) const;
    bool operator!=(const PreviewRequest& o) const { return !(*this == o); }
};

/// What pictures are drawn from, kept from one picture to the next by
/// whoever draws several: the tile store of a grid's folder (which the
/// caller may share with its other readers of that folder), and the tile
/// last loaded for a tile's picture.
struct PreviewSources
{
    std::shared_ptr<TileStore> store;
    std::unique_ptr<wxHGTFile> tile;
    std::unique_ptr<LatticeTile> lattice;   ///< a GeoTIFF tile's
    wxString tilePath;
};

/// The picture of a request in `view`, every height by the exports' own
/// lookup. For a grid's area, when `quick` is given, a quick picture from
/// the nearest samples is drawn first and handed to it. False when stopped
/// (`picture` is then left empty), or when a tile does not load (reported;
/// `picture` is drawn, the tile shown as no data).
bool DrawPreview(const PreviewRequest& request, const ReliefView& view, PreviewSources& sources,
                 RgbImage& picture, const ProgressCallback& keepGoing,
                 const std::function<void(const RgbImage&)>& quick = {});

/// The complete picture at once, from sources of its own: what the window
/// shows once it has refined its picture, and what kestrome-cli preview writes.
bool MakePreview(const PreviewRequest& request, const ReliefView& view, RgbImage& picture,
                 const ProgressCallback& keepGoing = ProgressCallback());

/// The overlay of a grid request in `view`: outline, sample points, missing tiles.
ReliefOverlay GridOverlay(const PreviewRequest& request, const ReliefView& view);

#endif
