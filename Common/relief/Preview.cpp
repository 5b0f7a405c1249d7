// What a preview shows, and the picture of it.
#include "relief/Preview.h"

#include <cmath>

#include <wx/filename.h>

#include "tiles/HGTList.h"
#include "files/kvLog.h"
#include "files/kvwxFileCommon.h"

bool PreviewRequest::HasRectangle() const
{
    return std::isfinite(grid.top) && std::isfinite(grid.bottom) && std::isfinite(grid.left) &&
           std::isfinite(grid.right) && grid.HasArea() && grid.WithinGlobe();
}

bool PreviewRequest::operator==(const PreviewRequest& o) const
{
    auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    return tileMode == o.tileMode && tile == o.tile && folder == o.folder && same(grid.top, o.grid.top) &&
           same(grid.bottom, o.grid.bottom) && same(grid.left, o.grid.left) && same(grid.right, o.grid.right) &&
           same(grid.resolution, o.grid.resolution);
}

bool PreviewRequest::DefaultView(int width, ReliefView& view) const
{
    if (tileMode)
    {
        // From the name, without reading the tile: the window asks this on
        // its own thread, which must not wait for a disk.
        const wxFileName file(tile);
        if (!file.FileExists())
        {
            kvFileCommon::FileNotFoundMessage(file.GetFullPath());
            return false;
        }
        wxInt16 south = 0, west = 0;
        wxHGTFile::CornerFromName(file.GetName(), south, west);
        view = ReliefView::Of(south + 1, south, west, west + 1, width);
        return true;
    }
    if (!HasRectangle())
    {
        GridGeometry::ReportInvalid("PreviewRequest::DefaultView");
        return false;
    }
    view = ReliefView::AroundGrid(grid, width);
    return true;
}

ReliefOverlay GridOverlay(const PreviewRequest& request, const ReliefView& view)
{
    ReliefOverlay overlay;
    overlay.showGrid = true;
    overlay.grid = request.grid;
    overlay.missingTiles = Relief::MissingTiles(request.folder, view);
    return overlay;
}

bool DrawPreview(const PreviewRequest& request, const ReliefView& view, PreviewSources& sources,
                 RgbImage& picture, const Relief::KeepGoing& keepGoing,
                 const std::function<void(const RgbImage&)>& quick)
{
    HeightField field;
    ReliefOverlay overlay;
    if (request.tileMode)
    {
        if (!sources.tile || sources.tilePath != request.tile)
        {
            sources.tile = std::make_unique<wxHGTFile>();
            sources.tilePath = request.tile;
            sources.tile->LoadFromFile(wxFileName(request.tile), false);
        }
        if (!sources.tile->IsLoaded())
            return false;
        Relief::SampleTile(*sources.tile, view, field);
        overlay.info = Relief::TileInfo(*sources.tile);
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
            quick(Relief::Render(field, view, overlay));
        }
        sources.tiles.Clear();
        sources.tiles.m_folder = request.folder;
        const bool whole = Relief::SampleExact(sources.tiles, view, field, keepGoing);
        sources.tiles.Clear();
        if (!whole)
            return false;
    }
    picture = Relief::Render(field, view, overlay);
    return true;
}

bool MakePreview(const PreviewRequest& request, const ReliefView& view, RgbImage& picture,
                 const Relief::KeepGoing& keepGoing)
{
    PreviewSources sources;
    return DrawPreview(request, view, sources, picture, keepGoing);
}
