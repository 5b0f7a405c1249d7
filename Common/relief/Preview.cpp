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

bool MakePreview(const PreviewRequest& request, const ReliefView& view, RgbImage& picture,
                 const Relief::KeepGoing& keepGoing)
{
    HeightField field;
    ReliefOverlay overlay;
    if (request.tileMode)
    {
        wxHGTFile tile;
        if (!tile.LoadFromFile(wxFileName(request.tile), false))
            return false;
        Relief::SampleTile(tile, view, field);
        overlay.info = Relief::TileInfo(tile, field);
    }
    else
    {
        HGTList tiles;
        tiles.m_folder = request.folder;
        if (!Relief::SampleExact(tiles, view, field, keepGoing))
            return false;
        overlay = GridOverlay(request, view);
    }
    picture = Relief::Render(field, view, overlay);
    return true;
}
