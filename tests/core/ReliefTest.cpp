// The relief picture: its pixels at known places, the PNG it is saved as,
// and the memory it holds.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <set>

#include "tiles/HGTList.h"
#include "relief/BitmapFont.h"
#include "relief/PngWriter.h"
#include "relief/Preview.h"
#include "relief/Relief.h"
#include "relief/TextFont.h"
#include "TestSupport.h"

namespace
{
std::uint32_t Pixel(const RgbImage& image, int x, int y)
{
    const std::uint8_t* p = image.At(x, y);
    return (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
}

class ReliefTest : public ::testing::Test
{
protected:
    TempDir dir;
    RecordingLog log;

    /// The picture of tile N45E006, whose sample at row i and column j is
    /// height(i, j), `width` pixels wide, with nothing drawn over it.
    RgbImage TilePicture(const std::function<int(int, int)>& height, int width, ReliefView& view)
    {
        EXPECT_TRUE(WriteTile(dir.File("N45E006.hgt"), 1201, height));
        wxHGTFile tile;
        EXPECT_TRUE(tile.LoadFromFile(wxFileName(dir.File("N45E006.hgt")), false));
        view = ReliefView::Of(46, 45, 6, 7, width);
        Relief::SampleTile(tile, view, field);
        return Relief::Render(field, view, ReliefOverlay());
    }
    HeightField field;   ///< the heights of the last TilePicture
};
}

TEST_F(ReliefTest, FlatTerracesShowTheRampsColoursInOrder)
{
    // Four flat terraces from west to east, then sea and a void block: on
    // flat ground the shading leaves the ramp's colour exactly as it is.
    const int heights[] = {100, 1000, 2000, 3500};
    ReliefView view;
    const RgbImage picture = TilePicture(
        [&](int i, int j) {
            if (i >= 900 && j >= 900)
                return -32768;
            if (i >= 900)
                return 0;
            return heights[std::min(3, j / 300)];
        },
        400, view);
    ASSERT_EQ(picture.width, 400);
    ASSERT_EQ(picture.height, view.height);
    // From 100 to 3500 m: steps of 500 m from 0 to 3500.
    const Relief::HeightRange range = Relief::FitRange(field);
    EXPECT_EQ(range, (Relief::HeightRange{0, 3500, 500}));
    std::uint32_t previous = 0;
    for (int k = 0; k < 4; ++k)
    {
        const int x = static_cast<int>(view.X(6 + (k * 300 + 150) / 1200.0));
        const int y = static_cast<int>(view.Y(45.7));
        const std::uint32_t colour = Pixel(picture, x, y);
        EXPECT_EQ(colour, Relief::HeightColour(heights[k], range)) << heights[k];
        EXPECT_NE(colour, previous) << "terraces " << k - 1 << " and " << k << " look alike";
        previous = colour;
    }
    // Lowland green, upland tan, high brown, rock grey: green falls, red rises.
    EXPECT_GT((Relief::HeightColour(100, range) >> 8) & 0xFF, Relief::HeightColour(100, range) >> 16);
    EXPECT_GT(Relief::HeightColour(2000, range) >> 16, (Relief::HeightColour(2000, range) >> 8) & 0xFF);
    EXPECT_EQ(Pixel(picture, static_cast<int>(view.X(6.3)), static_cast<int>(view.Y(45.1))), Relief::kSeaColour);
    EXPECT_EQ(Pixel(picture, static_cast<int>(view.X(6.9)), static_cast<int>(view.Y(45.1))), Relief::kVoidColour);
}

TEST_F(ReliefTest, ASlopeFacingTheNorthWestIsLighterThanOneFacingAway)
{
    // A ridge along the tile's diagonal: its north-west face catches the light.
    ReliefView view;
    const RgbImage picture = TilePicture([](int i, int j) { return 2000 - 2 * std::abs(i - j); }, 300, view);
    auto brightness = [&](double lat, double lon) {
        const std::uint32_t c = Pixel(picture, static_cast<int>(view.X(lon)), static_cast<int>(view.Y(lat)));
        return (c >> 16) + ((c >> 8) & 0xFF) + (c & 0xFF);
    };
    // Above the diagonal (north-east of it) the ground falls to the north-east.
    EXPECT_GT(brightness(45.3, 6.4), brightness(45.7, 6.6)) << "south-west side vs north-east side";
}

TEST_F(ReliefTest, MissingTilesAreHatchedAndNamedAndTheOutlineFollowsTheGrid)
{
    ASSERT_TRUE(WriteTile(dir.File("N45E006.hgt"), 1201, [](int, int) { return 500; }));
    PreviewRequest request;
    request.tileMode = false;
    request.folder = dir.Path();
    request.grid = GridGeometry(45.8, 45.2, 6.5, 7.5, 0.1);
    ReliefView view;
    ASSERT_TRUE(request.DefaultView(600, view));
    RgbImage picture;
    ASSERT_TRUE(MakePreview(request, view, picture));

    // N45E007 is missing: its area is grey with hatching, and its name is on it.
    int grey = 0, hatch = 0, dark = 0;
    for (int y = static_cast<int>(view.Y(45.95)); y < static_cast<int>(view.Y(45.05)); ++y)
        for (int x = static_cast<int>(view.X(7.02)); x < std::min(view.width, static_cast<int>(view.X(7.6))); ++x)
        {
            const std::uint32_t c = Pixel(picture, x, y);
            grey += c == Relief::kMissingColour;
            hatch += c == Relief::kHatchColour;
            dark += c == 0x202020;
        }
    EXPECT_GT(grey, 1000);
    EXPECT_GT(hatch, grey / 20) << "no hatching";
    EXPECT_GT(dark, 50) << "no name on the missing tile";
    // The view reaches 0.15 degree around the rectangle: into N45E007 only.
    const Relief::TilesInView tiles = Relief::TilesOf(dir.Path(), view);
    EXPECT_EQ(tiles.missing, (std::vector<std::pair<int, int>>{{45, 7}}));
    EXPECT_EQ(tiles.present, (std::vector<std::pair<int, int>>{{45, 6}}));

    // The outline lies on the rectangle's bounds, and moves with them.
    auto outlined = [&](const RgbImage& p, const ReliefView& v, double lat, double lon) {
        return Pixel(p, static_cast<int>(std::lround(v.X(lon))), static_cast<int>(std::lround(v.Y(lat)))) ==
               Relief::kOutlineColour;
    };
    EXPECT_TRUE(outlined(picture, view, 45.5, 6.5));
    EXPECT_TRUE(outlined(picture, view, 45.8, 7.0));
    EXPECT_FALSE(outlined(picture, view, 45.5, 6.7));
    request.grid = GridGeometry(45.7, 45.2, 6.7, 7.5, 0.1);
    ASSERT_TRUE(MakePreview(request, view, picture));
    EXPECT_FALSE(outlined(picture, view, 45.5, 6.5));
    EXPECT_TRUE(outlined(picture, view, 45.5, 6.7));
    EXPECT_TRUE(outlined(picture, view, 45.7, 7.0));
}

TEST_F(ReliefTest, TheGridsSamplesShowOnceFarEnoughApart)
{
    ASSERT_TRUE(WriteTile(dir.File("N45E006.hgt"), 1201, [](int, int) { return 0; }));   // all sea: one colour
    PreviewRequest request;
    request.tileMode = false;
    request.folder = dir.Path();
    auto dots = [&](double resolution) {
        request.grid = GridGeometry(45.6, 45.4, 6.4, 6.6, resolution);
        const ReliefView view = ReliefView::Of(45.65, 45.35, 6.35, 6.65, 400);
        RgbImage picture;
        EXPECT_TRUE(MakePreview(request, view, picture));
        int count = 0;
        for (int y = static_cast<int>(view.Y(45.58)); y < static_cast<int>(view.Y(45.42)); ++y)
            for (int x = static_cast<int>(view.X(6.42)); x < static_cast<int>(view.X(6.58)); ++x)
                count += Pixel(picture, x, y) == 0x202020;
        return count;
    };
    EXPECT_GT(dots(0.02), 20);   // about 20 pixels apart: marked
    EXPECT_EQ(dots(0.001), 0);   // one pixel apart: not
}

TEST_F(ReliefTest, TheQuickPictureIsCloseToTheExactOne)
{
    for (const char* name : {"N45E006.hgt", "N45E007.hgt"})
        ASSERT_TRUE(WriteTile(dir.File(name), 1201, [](int i, int j) { return 300 + (i + 2 * j) / 3; }));
    const ReliefView view = ReliefView::Of(45.9, 45.1, 6.2, 7.8, 300);
    HeightField quick, exact;
    ASSERT_TRUE(Relief::SampleQuick(dir.Path(), view, quick, {}));
    HGTList tiles;
    tiles.m_folder = dir.Path();
    ASSERT_TRUE(Relief::SampleExact(tiles, view, exact, {}));
    ASSERT_EQ(quick.heights.size(), exact.heights.size());
    int worst = 0;
    for (std::size_t k = 0; k < quick.heights.size(); ++k)
        worst = std::max(worst, std::abs(quick.heights[k] - exact.heights[k]));
    EXPECT_LE(worst, 2);   // the nearest sample against the interpolated height
    // Each pixel of the exact one is the exports' lookup.
    EXPECT_EQ(exact.At(150, 40), tiles.GetAltitude(view.Latitude(40.5), view.Longitude(150.5)));
}

TEST_F(ReliefTest, AnExactPictureHoldsOneBandOfTilesAtATime)
{
    for (int lat = 40; lat < 44; ++lat)
        for (int lon = 0; lon < 3; ++lon)
            ASSERT_TRUE(WriteTile(dir.File(wxString::Format("N%02dE%03d.hgt", lat, lon)), 1201,
                                  [](int, int) { return 100; }));
    HGTList tiles;
    tiles.m_folder = dir.Path();
    const ReliefView view = ReliefView::Of(43.9, 40.1, 0.1, 2.9, 200);
    std::size_t most = 0;
    HeightField field;
    ASSERT_TRUE(Relief::SampleExact(tiles, view, field, [&](const Progress&) {
        std::size_t loaded = 0;
        for (const auto& t : tiles.m_tiles)
            loaded += t.second != nullptr;
        most = std::max(most, loaded);
        return true;
    }));
    EXPECT_EQ(tiles.Loads(), 12u);   // each tile once
    EXPECT_LE(most, 3u);             // one band of three
}

TEST_F(ReliefTest, APngHoldsThePictureAndTheSamePictureGivesTheSameBytes)
{
    RgbImage image(37, 21);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            image.Set(x, y, static_cast<std::uint32_t>(x * 7919 + y * 104729));
    BitmapFont::Draw(image, 2, 2, "N45 1234 m", 0xffffff, 1);
    ASSERT_TRUE(SavePng(image, dir.File("a.png")));
    ASSERT_TRUE(SavePng(image, dir.File("b.png")));
    EXPECT_EQ(ReadFileBytes(dir.File("a.png")), ReadFileBytes(dir.File("b.png")));
    RgbImage back;
    ASSERT_TRUE(LoadPng(dir.File("a.png"), back));
    EXPECT_EQ(back.width, 37);
    EXPECT_EQ(back.height, 21);
    EXPECT_TRUE(back.pixels == image.pixels);
    EXPECT_FALSE(SavePng(image, dir.File("no folder/c.png")));
    ASSERT_FALSE(log.records.empty());
    EXPECT_EQ(log.records.back().text, "Error - Failed to open file:\n" + dir.File("no folder/c.png"));
}

TEST(BitmapFont, EveryCharacterThePicturesUseHasAGlyph)
{
    const std::string used = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz.,-+:/() \xB0";
    for (char c : used)
    {
        RgbImage image(8, 8);
        BitmapFont::Draw(image, 1, 0, std::string(1, c), 0xffffff, 1);
        int ink = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ink += image.At(x, y)[0] != 0;
        EXPECT_EQ(ink > 0, c != ' ') << "'" << c << "'";
    }
    EXPECT_EQ(BitmapFont::Width("20 km", 2), (5 * 6 - 1) * 2);
}

TEST(TextFont, TheTextIsDejaVuSansAntialiasedWithinTheBoxItsMetricsGive)
{
    ASSERT_TRUE(TextFont::HasRealFont()) << "DejaVu Sans (fonts-dejavu-core) is not installed";
    // Every character the pictures use leaves ink, inside the box that
    // Width and Height give, in shades between the text's colour and the
    // ground (antialiased), at every scale.
    const std::string used = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz.,-+:/()%";
    for (int scale = 1; scale <= 4; ++scale)
    {
        const int height = TextFont::Height(scale);
        EXPECT_GT(height, TextFont::Ascent(scale));
        EXPECT_GE(height, static_cast<int>(TextFont::PixelSize(scale)));
        int shades = 0;
        for (const char c : used)
        {
            const std::string text(1, c);
            const int width = TextFont::Width(text, scale);
            RgbImage image(width + 20, height + 20);
            TextFont::Draw(image, 10, 10, text, 0xffffff, scale);
            int ink = 0;
            for (int y = 0; y < image.height; ++y)
                for (int x = 0; x < image.width; ++x)
                {
                    const int v = image.At(x, y)[0];
                    if (v == 0)
                        continue;
                    ++ink;
                    shades += v < 255;
                    EXPECT_TRUE(x >= 9 - scale && x <= 11 + width && y >= 10 && y < 10 + height)   // a J reaches left
                        << "'" << c << "' at scale " << scale << " inks (" << x << ", " << y << ")";
                }
            EXPECT_GT(ink, 0) << "'" << c << "' at scale " << scale;
        }
        EXPECT_GT(shades, 0) << "no antialiasing at scale " << scale;
    }
    // Wider at a larger scale; the degree sign the same in UTF-8 and as the
    // Latin-1 byte that the info box writes.
    EXPECT_LT(TextFont::Width("20 km", 1), TextFont::Width("20 km", 2));
    EXPECT_EQ(TextFont::Width("45\xB0N", 2), TextFont::Width("45\xC2\xB0N", 2));
    RgbImage latin(80, 30), utf8(80, 30);
    TextFont::Draw(latin, 2, 2, "45\xB0N", 0xffffff, 2);
    TextFont::Draw(utf8, 2, 2, "45\xC2\xB0N", 0xffffff, 2);
    EXPECT_TRUE(latin.pixels == utf8.pixels);
    EXPECT_GT(TextFont::Width("45\xB0N", 2), TextFont::Width("45N", 2));
}

TEST(ReliefRange, TheColoursSpanTheLandsHeightsRoundedToAStep)
{
    struct Case { std::vector<wxInt16> heights; Relief::HeightRange expected; };
    const Case cases[] = {
        {{-6, 0, 1, 80, 163}, {0, 200, 50}},            // a coastal tile: sea and low land
        {{500, 2300, 4800}, {0, 5000, 1000}},           // mountains
        {{1203, 1230, 1258}, {1200, 1260, 10}},         // a plateau: its own few metres
        {{7, 7, 7}, {6, 16, 2}},                        // flat: at least ten metres
        {{0, -20, HGT_VOID, HGT_MISSING_TILE}, {0, 100, 50}},   // no land at all
        {{1, 32767}, {0, 35000, 5000}},
    };
    for (const auto& c : cases)
    {
        HeightField field;
        field.width = static_cast<int>(c.heights.size());
        field.height = 1;
        field.heights = c.heights;
        const Relief::HeightRange got = Relief::FitRange(field);
        EXPECT_EQ(got, c.expected) << c.heights.back() << ": " << got.low << " to " << got.high << " by " << got.step;
        EXPECT_EQ((got.high - got.low) % got.step, 0);
    }
    // The ends of the range take the ends of the ramp, whatever the range.
    EXPECT_EQ(Relief::HeightColour(0, {0, 200, 50}), Relief::HeightColour(1200, {1200, 1260, 10}));
    EXPECT_EQ(Relief::HeightColour(200, {0, 200, 50}), Relief::HeightColour(5000, {0, 5000, 1000}));
}

TEST_F(ReliefTest, ACoastalTileUsesTheWholeRampAndTheLegendShowsItsRange)
{
    // Heights from -6 to 163 m, rising west to east.
    ReliefView view;
    const RgbImage picture = TilePicture([](int, int j) { return j * 169 / 1200 - 6; }, 600, view);
    const Relief::HeightRange range = Relief::FitRange(field);
    EXPECT_EQ(range, (Relief::HeightRange{0, 200, 50}));
    // Low and high ground differ plainly (the ramp once spanned 4000 m, and
    // all of this was one green).
    const std::uint32_t low = Relief::HeightColour(20, range), high = Relief::HeightColour(150, range);
    int difference = 0;
    for (int shift : {16, 8, 0})
        difference += std::abs(int((low >> shift) & 0xFF) - int((high >> shift) & 0xFF));
    EXPECT_GT(difference, 60);
    // The legend's bar starts at the range's low end and ends at its high end.
    const Relief::Layout layout = Relief::LayOut(view, ReliefOverlay());
    ASSERT_FALSE(layout.legend.Empty());
    const int pad = 4 * layout.scale, barWidth = 130 * layout.scale;
    const int barY = layout.legend.y0 + pad + layout.scale;
    EXPECT_EQ(Pixel(picture, layout.legend.x0 + pad, barY), Relief::HeightColour(range.low, range));
    EXPECT_EQ(Pixel(picture, layout.legend.x0 + pad + barWidth - 1, barY),
              Relief::HeightColour(range.low + (range.high - range.low) * (barWidth - 1) / barWidth, range));
}

TEST_F(ReliefTest, LabelsKeepClearOfTheLegendTheScaleBarAndTheDots)
{
    // Only N45E006 is there; the grid reaches into the missing tiles around
    // it, whose names must not hide under the legend or carry a dot.
    ASSERT_TRUE(WriteTile(dir.File("N45E006.hgt"), 1201, [](int, int) { return 500; }));
    PreviewRequest request;
    request.tileMode = false;
    request.folder = dir.Path();
    for (int textScale : {1, 2, 3})
        for (double resolution : {0.05, 0.1, 0.25})
        {
            request.grid = GridGeometry(46.4, 44.6, 5.6, 7.4, resolution);
            request.textScale = textScale;
            for (int width : {394, 559, 800})
            {
                ReliefView view;
                ASSERT_TRUE(request.DefaultView(width, view));
                const ReliefOverlay overlay = GridOverlay(request, view);
                const Relief::Layout layout = Relief::LayOut(view, overlay);
                EXPECT_EQ(layout.scale, textScale);
                const std::string at = std::to_string(textScale) + "x, " + std::to_string(width) + " px, " +
                                       std::to_string(resolution);
                EXPECT_FALSE(layout.labels.empty()) << at;
                for (const auto& label : layout.labels)
                {
                    EXPECT_FALSE(label.second.Overlaps(layout.legend)) << at;
                    EXPECT_FALSE(label.second.Overlaps(layout.scaleBar)) << at;
                    EXPECT_FALSE(label.second.Overlaps(layout.info)) << at;
                    // Where no place clear of the dots is left, a name lies
                    // over dots of its own tile only (a tile without
                    // heights, whose dots show nothing).
                    if (layout.dots && Relief::DotsIn(request.grid, view, label.second, layout.scale))
                    {
                        const int south = label.first.first, west = label.first.second;
                        EXPECT_GE(view.Longitude(label.second.x0), west) << at;
                        EXPECT_LE(view.Longitude(label.second.x1), west + 1) << at;
                        EXPECT_LE(view.Latitude(label.second.y0), south + 1) << at;
                        EXPECT_GE(view.Latitude(label.second.y1), south) << at;
                    }
                }
                // The legend's size follows the letters' size alone (a
                // picture too small for it has none).
                const Relief::Box wide = Relief::LayOut(ReliefView::Of(46, 45, 6, 7, 1000), overlay).legend;
                if (!layout.legend.Empty())
                {
                    EXPECT_EQ(layout.legend.x1 - layout.legend.x0, wide.x1 - wide.x0) << at;
                    EXPECT_EQ(layout.legend.y1 - layout.legend.y0, wide.y1 - wide.y0) << at;
                }
            }
        }
    // A grid whose dots cover the missing tiles whole, as a fine resolution
    // over a wide area makes them: each is named still, over its own dots.
    request.grid = GridGeometry(46.9, 44.1, 5.1, 7.9, 0.05);
    request.textScale = 2;
    {
        ReliefView view;
        ASSERT_TRUE(request.DefaultView(800, view));
        const ReliefOverlay overlay = GridOverlay(request, view);
        const Relief::Layout layout = Relief::LayOut(view, overlay);
        ASSERT_TRUE(layout.dots);
        std::set<std::pair<int, int>> named;
        for (const auto& label : layout.labels)
        {
            named.insert(label.first);
            EXPECT_FALSE(label.second.Overlaps(layout.legend));
            EXPECT_FALSE(label.second.Overlaps(layout.scaleBar));
            EXPECT_FALSE(label.second.Overlaps(layout.info));
        }
        // The eight around N45E006, all under the grid's dots.
        for (int south = 44; south <= 46; ++south)
            for (int west = 5; west <= 7; ++west)
                if (south != 45 || west != 6)
                {
                    EXPECT_TRUE(named.count({south, west})) << Relief::TileLabel(south, west) << " is not named";
                }
    }
    // A label drawn is a label seen: its box is lightened and holds dark text.
    request.grid = GridGeometry(46.4, 44.6, 5.6, 7.4, 0.1);
    request.textScale = 2;
    ReliefView view;
    ASSERT_TRUE(request.DefaultView(559, view));
    RgbImage picture;
    ASSERT_TRUE(MakePreview(request, view, picture));
    const Relief::Layout layout = Relief::LayOut(view, GridOverlay(request, view));
    ASSERT_FALSE(layout.labels.empty());
    for (const auto& label : layout.labels)
    {
        int dark = 0;
        for (int y = label.second.y0; y < label.second.y1; ++y)
            for (int x = label.second.x0; x < label.second.x1; ++x)
                dark += Pixel(picture, x, y) == 0x202020;
        EXPECT_GT(dark, 40) << Relief::TileLabel(label.first.first, label.first.second);
    }
}

TEST_F(ReliefTest, AtTheWorldsScalePresentTilesAreFramed)
{
    ASSERT_TRUE(WriteTile(dir.File("N45E006.hgt"), 1201, [](int, int) { return 500; }));
    PreviewRequest request;
    request.tileMode = false;
    request.folder = dir.Path();
    request.grid = GridGeometry(60, 30, -10, 30, 1);
    const ReliefView view = ReliefView::Of(80, -60, -180, 180, 720);   // two pixels a degree
    RgbImage picture;
    ASSERT_TRUE(MakePreview(request, view, picture));
    // A frame around the tile's two-pixel square, a few pixels across.
    const int x = static_cast<int>(view.X(6.5)), y = static_cast<int>(view.Y(45.5));
    int frame = 0;
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx)
            frame += Pixel(picture, x + dx, y + dy) == 0x202020;
    EXPECT_GE(frame, 8);
    // Far from it, only hatched grey.
    const int fx = static_cast<int>(view.X(100.5)), fy = static_cast<int>(view.Y(10.5));
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx)
            EXPECT_NE(Pixel(picture, fx + dx, fy + dy), 0x202020u);
}

TEST(ReliefViewFill, AFilledViewShowsAllOfTheOriginalAtOneScale)
{
    struct Case { ReliefView view; int width, height; };
    const Case cases[] = {
        {ReliefView::Of(46, 45, 6, 7, 300), 800, 300},     // a wide window: more east and west
        {ReliefView::Of(46, 45, 6, 7, 300), 300, 900},     // a tall one: more north and south
        {ReliefView::Of(89.5, 80, 0, 10, 200), 400, 800},  // at the pole: south of it only
        {ReliefView::Of(-80, -89.9, 0, 1, 200), 200, 900},
    };
    for (const auto& c : cases)
    {
        const ReliefView f = c.view.Filling(c.width, c.height);
        EXPECT_EQ(f.width, c.width);
        EXPECT_EQ(f.height, c.height);
        EXPECT_LE(f.west, c.view.west + 1e-9);
        EXPECT_GE(f.east, c.view.east - 1e-9);
        EXPECT_GE(f.north, c.view.north - 1e-9);
        EXPECT_LE(f.south, c.view.south + 1e-9);
        EXPECT_LE(f.north, std::max(90.0, c.view.north));
        EXPECT_GE(f.south, std::min(-90.0, c.view.south));
        // Pixels keep their shape: degrees across and up grow alike.
        const double across = (f.east - f.west) / f.width / ((c.view.east - c.view.west) / c.view.width);
        const double up = (f.north - f.south) / f.height / ((c.view.north - c.view.south) / c.view.height);
        EXPECT_NEAR(across, up, 1e-9);
    }
}

TEST_F(ReliefTest, AGeoTiffTilesPictureShowsItsOwnSamplesAndBounds)
{
    // A GeoTIFF of any extent: the picture starts at its own bounds, its
    // heights as its lattice gives them, and its info names its product.
    TestGeoTiff raster;
    raster.top = 45.8;
    raster.left = 6.1;
    raster.rows = 61;
    raster.columns = 81;
    raster.latitudeStep = raster.longitudeStep = 0.005;
    raster.value = [](int i, int j) { return i < 30 ? 1500.25 : 200 + j; };
    ASSERT_TRUE(WriteGeoTiff(dir.File("survey.tif"), raster));
    PreviewRequest request;
    request.tileMode = true;
    request.tile = dir.File("survey.tif");
    ReliefView view;
    ASSERT_TRUE(request.DefaultView(400, view));
    EXPECT_NEAR(view.north, 45.8025, 1e-9);   // half a cell beyond the first sample
    EXPECT_NEAR(view.west, 6.0975, 1e-9);
    PreviewSources sources;
    RgbImage picture;
    ASSERT_TRUE(DrawPreview(request, view, sources, picture, ProgressCallback()));
    EXPECT_EQ(picture.width, 400);
    HeightField field;
    ASSERT_TRUE(Relief::SampleLattice(*sources.lattice, view, field));
    EXPECT_EQ(field.At(200, 10), 1500);                       // the north half, rounded
    EXPECT_EQ(field.At(0, field.height - 5), 200);            // the south-west corner
    const std::vector<std::string> info = Relief::TileInfo(*sources.lattice);
    ASSERT_EQ(info.size(), 3u);
    EXPECT_EQ(info[0], "survey.tif");
    EXPECT_EQ(info[1], "GeoTIFF, 81 x 61 samples");
    EXPECT_EQ(info[2], "min 200 m, max 1500 m");
    EXPECT_TRUE(log.records.empty());
}

TEST(ReliefContours, TheIntervalCutsTheLegendsStepAndTheTicksAreIndexLines)
{
    struct Case
    {
        int step;
        double interval;
        int index;
    };
    for (const Case& c : {Case{1000, 200, 5}, Case{500, 100, 5}, Case{200, 50, 4}, Case{20, 5, 4}, Case{10, 2, 5},
                          Case{1, 1, 0}})
    {
        Relief::HeightRange range;
        range.step = c.step;
        const Relief::ContourStyle style = Relief::ContourStyleOf(range);
        EXPECT_EQ(style.interval, c.interval) << c.step;
        EXPECT_EQ(style.index, c.index) << c.step;
    }
}

TEST_F(ReliefTest, ContourLinesDarkenOnlyThePixelsWhereTheGroundCrossesALevel)
{
    // A cone of 1900 m at the tile's middle over a plain at 100 m.
    ReliefView view;
    TilePicture([](int i, int j) { return std::max(100, 1900 - static_cast<int>(3 * std::hypot(i - 600, j - 600))); },
                400, view);
    const RgbImage plain = Relief::Render(field, view, ReliefOverlay());
    ReliefOverlay overlay;
    overlay.contours = true;
    const RgbImage lined = Relief::Render(field, view, overlay);
    const Relief::ContourStyle style = Relief::ContourStyleOf(Relief::FitRange(field));
    ASSERT_EQ(style.interval, 100);
    // A pixel darkened by a line has a level between the lowest and the
    // highest height around it (two pixels round, for the index lines'
    // width); the labels' letters, on the boxes they lighten, aside.
    const auto brightness = [](std::uint32_t c) { return (c >> 16) + ((c >> 8) & 0xFF) + (c & 0xFF); };
    const auto inLabel = [&](int x, int y) {
        for (int dy = -6; dy <= 6; ++dy)
            for (int dx = -6; dx <= 6; ++dx)
                if (lined.Contains(x + dx, y + dy) &&
                    brightness(Pixel(lined, x + dx, y + dy)) > brightness(Pixel(plain, x + dx, y + dy)))
                    return true;
        return false;
    };
    int darkened = 0;
    for (int y = 2; y < field.height - 2; ++y)
        for (int x = 2; x < field.width - 2; ++x)
        {
            if (brightness(Pixel(lined, x, y)) >= brightness(Pixel(plain, x, y)) || inLabel(x, y))
                continue;
            ++darkened;
            int low = INT_MAX, high = INT_MIN;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                {
                    low = std::min<int>(low, field.At(x + dx, y + dy));
                    high = std::max<int>(high, field.At(x + dx, y + dy));
                }
            EXPECT_GE(std::floor(high / style.interval) * style.interval, low) << "at " << x << ", " << y;
        }
    EXPECT_GT(darkened, 1000);
    // Along a row through the peak, east of it, a line for each level from
    // 1800 m down to 200 m: 17 darkened runs, the labels aside.
    const int cy = static_cast<int>(view.Y(45.5)), cx = static_cast<int>(view.X(6.5));
    int runs = 0;
    bool in = false;
    for (int x = cx + 2; x < field.width - 1; ++x)
    {
        const bool dark = brightness(Pixel(lined, x, cy)) + 30 < brightness(Pixel(plain, x, cy));
        runs += dark && !in;
        in = dark;
    }
    EXPECT_GE(runs, 15);
    EXPECT_LE(runs, 17);
}
