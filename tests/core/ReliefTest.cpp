// The relief picture: its pixels at known places, the PNG it is saved as,
// and the memory it holds.
#include <gtest/gtest.h>

#include "tiles/HGTList.h"
#include "relief/BitmapFont.h"
#include "relief/PngWriter.h"
#include "relief/Preview.h"
#include "relief/Relief.h"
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
        HeightField field;
        Relief::SampleTile(tile, view, field);
        return Relief::Render(field, view, ReliefOverlay());
    }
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
    std::uint32_t previous = 0;
    for (int k = 0; k < 4; ++k)
    {
        const int x = static_cast<int>(view.X(6 + (k * 300 + 150) / 1200.0));
        const int y = static_cast<int>(view.Y(45.7));
        const std::uint32_t colour = Pixel(picture, x, y);
        EXPECT_EQ(colour, Relief::HeightColour(heights[k])) << heights[k];
        EXPECT_NE(colour, previous) << "terraces " << k - 1 << " and " << k << " look alike";
        previous = colour;
    }
    // Lowland green, upland tan, high brown, rock grey: green falls, red rises.
    EXPECT_GT((Relief::HeightColour(100) >> 8) & 0xFF, Relief::HeightColour(100) >> 16);
    EXPECT_GT(Relief::HeightColour(2000) >> 16, (Relief::HeightColour(2000) >> 8) & 0xFF);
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
    EXPECT_EQ(Relief::MissingTiles(dir.Path(), view), (std::vector<std::pair<int, int>>{{45, 7}}));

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
    ASSERT_TRUE(Relief::SampleExact(tiles, view, field, [&] {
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
