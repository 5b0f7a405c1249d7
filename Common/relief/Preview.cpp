// What a preview shows, and the picture of it.
#include "relief/Preview.h"

#include <cmath>

#include <wx/filename.h>

#include "tiles/HGTList.h"
#include "tiles/LatticeTile.h"
#include "tiles/TileReader.h"
#include "tiles/TileFolder.h"
#include "files/kvLog.h"
#include "files/kvwxFileCommon.h"

bool PreviewRequest::HasRectangle() const
{
    // Bounds a little past the poles are the grid's own business (its rows
    // stop at -90); far beyond the globe there is nothing to draw.
    return std::isfinite(grid.top) && std::isfinite(grid.bottom) && std::isfinite(grid.left) &&
           std::isfinite(grid.right) && grid.HasArea() && grid.WithinGlobe() && grid.top >= -180 &&
           grid.bottom <= 180 && grid.left >= -360 && grid.right <= 720;
}

bool PreviewRequest::operator==(const PreviewRequest& o) const
{
    auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    return tileMode == o.tileMode && tile == o.tile && folder == o.folder && same(grid.top, o.grid.top) &&
           same(grid.bottom, o.grid.bottom) && same(grid.left, o.grid.left) && same(grid.right, o.grid.right) &&
           same(grid.resolution, o.grid.resolution) && contours == o.contours;
}

bool PreviewRequest::DefaultView(int width, ReliefView& view, int height) const
{
    if (tileMode)
    {
        // From the name, without reading the tile: the window asks this on
        // its own thread, which must not wait for a disk.
        const wxFileName file(tile);
        if (!file.FileExists())
        {
            kvFileCommon::NoFileMessage(file.GetFullPath());
            return false;
        }
        if (TileReaders::For(file.GetFullName()))
        {
            double north = 0, south = 0, west = 0, east = 0;
            if (!Relief::LatticeBounds(tile, north, south, west, east))
                return false;
            view = ReliefView::Of(north, south, west, east, width);
            if (height > 0)
                view = view.Filling(width, height);
            return view.IsValid();
        }
        int south = 0, west = 0;
        if (!TileFolder::CornerOf(tile, south, west))
        {
            TileFolder::CheckCornerOf(tile, "PreviewRequest::DefaultView");
            return false;
        }
        view = ReliefView::Of(south + 1, south, west, west + 1, width);
    }
    else if (!HasRectangle())
    {
        // A picture needs no step: the rectangle alone is judged.
        GridGeometry rectangle = grid;
        rectangle.resolution = 1;
        wxString why = rectangle.Problem(names);
        if (why.empty() || why.StartsWith(names.resolution))
            why = "The rectangle lies beyond the globe.";
        GridGeometry::ReportInvalid("PreviewRequest::DefaultView", why);
        return false;
    }
    else
        view = ReliefView::AroundGrid(grid, width);
    if (height > 0)
        view = view.Filling(width, height);
    // Near the poles a degree of longitude is short, and the picture tall.
    const double pixels = static_cast<double>(view.width) * view.height;
    if (pixels > ReliefView::kMaxPixels)
    {
        KV_LOG_ERROR("PreviewRequest::DefaultView")("Error: The picture would have %.0f million pixels; at most %.0f "
                                                    "million fit. Make it narrower.",
                                                    pixels / 1e6, ReliefView::kMaxPixels / 1e6);
        return false;
    }
    return view.IsValid();
}

ReliefOverlay GridOverlay(const PreviewRequest& request, const ReliefView& view)
{
    ReliefOverlay overlay;
    overlay.showGrid = true;
    overlay.grid = request.grid;
    Relief::TilesInView tiles = Relief::TilesOf(request.folder, view);
    overlay.missingTiles = std::move(tiles.missing);
    overlay.presentTiles = std::move(tiles.present);
    overlay.textScale = request.textScale;
    overlay.contours = request.contours;
    return overlay;
}

bool DrawPreview(const PreviewRequest& request, const ReliefView& view, PreviewSources& sources,
                 RgbImage& picture, const ProgressCallback& keepGoing,
                 const std::function<void(const RgbImage&)>& quick)
{
    HeightField field;
    ReliefOverlay overlay;
    bool loaded = true;
    if (request.tileMode && TileReaders::For(wxFileName(request.tile).GetFullName()))
    {
        if (!sources.lattice || sources.tilePath != request.tile)
        {
            sources.tile.reset();
            sources.tilePath = request.tile;
            std::string why;
            sources.lattice = LatticeTile::OpenFile(request.tile, why);
            if (!sources.lattice)
            {
                KV_LOG_ERROR("DrawPreview")("Error: Cannot use GeoTIFF tile %s: %s", request.tile,
                                            wxString::FromUTF8(why));
                return false;
            }
        }
        if (!Relief::SampleLattice(*sources.lattice, view, field, keepGoing))
            return false;
        overlay.info = Relief::TileInfo(*sources.lattice);
        overlay.textScale = request.textScale;
    }
    else if (request.tileMode)
    {
        if (!sources.tile || sources.tilePath != request.tile)
        {
            sources.tile = std::make_unique<wxHGTFile>();
            sources.tilePath = request.tile;
            sources.tile->LoadFromFile(wxFileName(request.tile), false);
        }
        if (!sources.tile->IsLoaded())
            return false;
        if (!Relief::SampleTile(*sources.tile, view, field, keepGoing))
            return false;
        overlay.info = Relief::TileInfo(*sources.tile);
        overlay.textScale = request.textScale;
    }
    else
    {
        overlay = GridOverlay(request, view);
        // A quick picture first, from only the rows of the tiles that
        // pixels fall on; then the exact one.
        if (quick)
        {
            if (!Relief::SampleQuick(request.folder, view, field, keepGoing))
                return false;
            RgbImage first = Relief::Render(field, view, overlay, keepGoing);
            if (first.width == 0)
                return false;
            quick(first);
        }
        // The folder is listed afresh for every exact picture: tiles added
        // since are drawn, and a tile that does not load is said again.
        if (!sources.store || sources.store->Folder() != request.folder)
            sources.store = std::make_shared<TileStore>(request.folder);
        else
            sources.store->Refresh();
        HGTList tiles(sources.store);
        const bool whole = Relief::SampleExact(tiles, view, field, keepGoing);
        // A tile that is there and does not load is drawn as no data, and
        // the picture does not count as complete.
        loaded = !tiles.HadLoadFailure();
        if (!whole)
            return false;
    }
    overlay.contours = request.contours;
    picture = Relief::Render(field, view, overlay, keepGoing);
    return picture.width > 0 && loaded;
}

bool MakePreview(const PreviewRequest& request, const ReliefView& view, RgbImage& picture,
                 const ProgressCallback& keepGoing)
{
    PreviewSources sources;
    return DrawPreview(request, view, sources, picture, keepGoing);
}
