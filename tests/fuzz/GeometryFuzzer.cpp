// Fuzzing the grid's geometry and the preview's: any five numbers and any
// width, through the counts, the missing tiles and the picture's view.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FuzzSupport.h"
#include "relief/Preview.h"
#include "tiles/GridGeometry.h"
#include "tiles/HGTList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzSupport::Start();
    double v[5] = {};
    std::uint16_t width = 0;
    if (size < sizeof v + sizeof width)
        return 0;
    std::memcpy(v, data, sizeof v);
    std::memcpy(&width, data + sizeof v, sizeof width);
    const GridGeometry grid(v[0], v[1], v[2], v[3], v[4]);
    // The tile lists of a whole continent take a name a tile: spans of a
    // few degrees find the same paths many times faster.
    const bool small = std::fabs(grid.top - grid.bottom) <= 8 && std::fabs(grid.right - grid.left) <= 8;
    if (grid.IsValid() && small)
    {
        FuzzSupport::Check(grid.rows > 0 && grid.columns > 0, "a valid grid has rows and columns");
        FuzzSupport::Check(grid.Latitude(grid.rows - 1) >= -90, "no row south of the pole");
        (void)grid.Longitude(grid.columns - 1);
        HGTList tiles;
        tiles.m_folder = "/nonexistent/kestrome-fuzz";
        tiles.GetMissingFiles(grid);
        (void)HGTList::GetTileName(grid.top, grid.left);
    }
    PreviewRequest request;
    request.tileMode = false;
    request.folder = "/nonexistent/kestrome-fuzz";
    request.grid = grid;
    ReliefView view;
    request.textScale = width % 4;
    if (small && request.DefaultView(1 + width % 2048, view, (width >> 11) * 64))
    {
        FuzzSupport::Check(view.IsValid() && double(view.width) * view.height <= ReliefView::kMaxPixels,
                           "a view within the pixel budget");
        Relief::TilesOf(request.folder, view);
        const ReliefOverlay overlay = GridOverlay(request, view);
        // Every label placed lies in the picture, clear of the legend.
        const Relief::Layout layout = Relief::LayOut(view, overlay);
        for (const auto& label : layout.labels)
            FuzzSupport::Check(label.second.Inside({0, 0, view.width, view.height}) &&
                                   !label.second.Overlaps(layout.legend),
                               "a label inside the picture and off the legend");
    }
    const ReliefView any = ReliefView::Of(v[0], v[1], v[2], v[3], 1 + width % 4096);
    (void)any.IsValid();
    return 0;
}
