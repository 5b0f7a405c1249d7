#ifndef KV_PREVIEW_H
#define KV_PREVIEW_H

#include <wx/string.h>

#include "tiles/GridGeometry.h"
#include "relief/Relief.h"

/// What a preview shows: one tile, or the area of a grid over a folder.
struct PreviewRequest
{
    bool tileMode = true;
    wxString tile;       ///< tile mode: the tile file
    wxString folder;     ///< grid mode: the tile folder
    GridGeometry grid;   ///< grid mode: the rectangle (and its step, if any)

    /// The view a picture `width` pixels wide starts with: the tile, or the
    /// grid's rectangle with a margin. False with a report when the request
    /// shows nothing (no tile file, a rectangle with no area).
    bool DefaultView(int width, ReliefView& view) const;
    /// The rectangle has an area on the globe; the step may be missing.
    bool HasRectangle() const;
    bool operator==(const PreviewRequest& o) const;
    bool operator!=(const PreviewRequest& o) const { return !(*this == o); }
};

/// The complete picture of a request in `view`, every height by the
/// exports' own lookup: what the window shows once it has refined its
/// picture, and what kestrome-cli preview writes. False when stopped, or
/// when a tile does not load (reported).
bool MakePreview(const PreviewRequest& request, const ReliefView& view, RgbImage& picture,
                 const Relief::KeepGoing& keepGoing = Relief::KeepGoing());

/// The overlay of a grid request in `view`: outline, sample points, missing tiles.
ReliefOverlay GridOverlay(const PreviewRequest& request, const ReliefView& view);

#endif
