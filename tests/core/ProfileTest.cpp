// Elevation profiles: the way's places, resampling, the summary, and the
// picture's layout and points.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "TestSupport.h"
#include "files/TextSink.h"
#include "profile/Profile.h"
#include "profile/ProfileChart.h"

namespace
{
// A profile of heights at given distances, placed nowhere in particular.
Profile Made(const std::vector<std::pair<double, std::optional<double>>>& points)
{
    Profile p;
    for (const auto& [distance, height] : points)
        p.points.push_back({distance, 45, 6, height});
    p.Summarize();
    return p;
}
}

TEST(ProfileTest, TypedLinesAreReadOrRefusedWithTheirPlace)
{
    struct Case
    {
        const char* text;
        std::size_t places;   // 0: refused
        const char* problem;
    } cases[] = {
        {"45.5,6.5;45.6,6.7", 2, ""},
        {" 45.5 , 6.5 ;-45,+170;0,-540", 3, ""},
        {"45.5,6.5", 1, ""},   // read; the count is the job's to refuse
        {"45.5;6.5", 0, "place 1, '45.5', is not LAT,LON"},
        {"45.5,6.5;", 0, "place 2, '', is not LAT,LON"},
        {"45.5,6.5;91,0", 0, "place 2, '91,0', is off the globe"},
        {"45.5,6.5;10,541", 0, "place 2, '10,541', is off the globe"},
        {"45,5,6.5", 0, "place 1, '45,5,6.5', is not LAT,LON"},
        {"nan,6", 0, "place 1, 'nan,6', is not LAT,LON"},
    };
    for (const Case& c : cases)
    {
        std::vector<WayPoint> way;
        wxString problem;
        const bool read = WayInput::ParseLine(c.text, way, problem);
        EXPECT_EQ(read, c.places > 0) << c.text;
        if (read)
            EXPECT_EQ(way.size(), c.places) << c.text;
        else
            EXPECT_TRUE(problem.StartsWith(c.problem)) << c.text << ": " << problem.utf8_str().data();
    }
}

TEST(ProfileTest, AStepPutsPointsFromTheStartAndOneAtTheEnd)
{
    // About 11.1 km north along a meridian, then 7.9 km east.
    const std::vector<WayPoint> way = {{45.0, 6.0}, {45.1, 6.0}, {45.1, 6.1}};
    const Profile along = Profile::Along(way);
    ASSERT_EQ(along.points.size(), 3u);
    const double length = along.summary.length;
    EXPECT_NEAR(along.points[1].distance, 11113.3, 0.1);   // a tenth of a degree of latitude at 45°

    const Profile stepped = Profile::EveryStep(way, 1000);
    ASSERT_EQ(stepped.points.size(), static_cast<std::size_t>(std::ceil(length / 1000)) + 1);
    for (std::size_t k = 0; k + 1 < stepped.points.size(); ++k)
        EXPECT_DOUBLE_EQ(stepped.points[k].distance, 1000.0 * k);
    EXPECT_NEAR(stepped.points.back().distance, length, 1e-6);
    EXPECT_EQ(stepped.points.back().latitude, 45.1);
    EXPECT_EQ(stepped.points.back().longitude, 6.1);
    // The 13th point lies on the second stretch, just east of its corner.
    EXPECT_NEAR(stepped.points[12].latitude, 45.1, 1e-4);
    EXPECT_NEAR(stepped.points[12].longitude, 6.0 + (12000 - 11113.3) / 7880.0 * 0.1, 1e-4);
    // The first stretch is a meridian: its points keep the longitude.
    EXPECT_EQ(stepped.points[5].longitude, 6.0);

    // A step longer than the way: its two ends.
    const Profile ends = Profile::EveryStep(way, 1e6);
    ASSERT_EQ(ends.points.size(), 2u);
    EXPECT_EQ(ends.points[0].distance, 0);
    EXPECT_NEAR(ends.points[1].distance, length, 1e-6);

    // Spread: the count asked, evenly.
    const Profile spread = Profile::Spread(way, 7);
    ASSERT_EQ(spread.points.size(), 7u);
    for (std::size_t k = 0; k < 7; ++k)
        EXPECT_NEAR(spread.points[k].distance, length * k / 6, 1e-6);
    EXPECT_EQ(spread.points.back().latitude, 45.1);

    // A line drawn with the mouse ends anywhere: every row, the last as
    // the others, is written to the ten-millionth of a degree.
    const std::vector<WayPoint> drawn = {{44.70000000000001, -71.3}, {44.71171385991059, -71.28433912345678}};
    for (const Profile& p : {Profile::EveryStep(drawn, 250), Profile::Spread(drawn, 5)})
    {
        char* bytes = nullptr;
        std::size_t size = 0;
        std::FILE* fp = open_memstream(&bytes, &size);
        ASSERT_NE(fp, nullptr);
        {
            TextSink csv(fp);
            p.WriteCsv(csv);
            ASSERT_TRUE(csv.Flush());
        }
        std::fclose(fp);
        const std::string text(bytes, size);
        std::free(bytes);
        const std::vector<std::string> lines = SplitLines(text);
        ASSERT_EQ(lines.size(), p.points.size() + 2) << text;   // the header, the rows, the end's empty line
        for (std::size_t k = 1; k + 1 < lines.size(); ++k)
        {
            const std::vector<std::string> cells = Cells(lines[k]);
            ASSERT_GE(cells.size(), 3u) << lines[k];
            for (std::size_t c = 1; c <= 2; ++c)
            {
                if (cells[c].find('.') != std::string::npos)
                {
                    EXPECT_LE(cells[c].size() - cells[c].find('.') - 1, 7u) << lines[k];
                }
            }
        }
        EXPECT_EQ(p.points.back().latitude, 44.7117139);
    }
}

TEST(ProfileTest, AWayThatStaysPutHasNoLengthAndNoDividingByIt)
{
    const std::vector<WayPoint> way = {{45.0, 6.0}, {45.0, 6.0}, {45.0, 6.0}};
    const Profile stepped = Profile::EveryStep(way, 10);
    ASSERT_EQ(stepped.points.size(), 1u);   // the start is the end
    EXPECT_EQ(stepped.summary.length, 0);
    const Profile spread = Profile::Spread(way, 5);
    ASSERT_EQ(spread.points.size(), 5u);
    for (const ProfilePoint& p : spread.points)
    {
        EXPECT_EQ(p.latitude, 45.0);
        EXPECT_EQ(p.longitude, 6.0);
    }
}

TEST(ProfileTest, ClimbAndDescentSkipGapsAsTheTracksSummaryDoes)
{
    const Profile p = Made({{0, 100.0}, {50, 120.0}, {100, std::nullopt}, {150, 90.0}, {200, 95.5}});
    EXPECT_DOUBLE_EQ(p.summary.climb, 20 + 5.5);   // 100 -> 120, (gap), 120 -> 90, 90 -> 95.5
    EXPECT_DOUBLE_EQ(p.summary.descent, 30);
    EXPECT_EQ(p.summary.lowest, 3u);
    EXPECT_EQ(p.summary.highest, 1u);
    EXPECT_TRUE(p.summary.hasHeights);

    const Profile none = Made({{0, std::nullopt}, {300, std::nullopt}});
    EXPECT_FALSE(none.summary.hasHeights);
    EXPECT_FALSE(none.summary.hasGrade);
    EXPECT_EQ(none.SummaryLines()[1], "no heights: the tiles have none along the way");
}

TEST(ProfileTest, NothingIsClimbedOrMeasuredAcrossAGapBetweenWays)
{
    // Two ways: 0 to 200 m rising 10 m, then, from the same distance, a way
    // 500 m higher rising 10 m again. The jump is neither climbed nor the
    // steepest stretch, and the summary says there were two ways.
    Profile p = Made({{0, 100.0}, {100, 105.0}, {200, 110.0}, {200, 610.0}, {300, 615.0}, {400, 620.0}});
    p.points[3].startsWay = true;
    p.Summarize();
    EXPECT_EQ(p.Breaks(), 1u);
    EXPECT_DOUBLE_EQ(p.summary.climb, 20);
    EXPECT_DOUBLE_EQ(p.summary.descent, 0);
    ASSERT_TRUE(p.summary.hasGrade);
    EXPECT_NEAR(p.summary.steepestRise, 0.05, 1e-12);
    EXPECT_DOUBLE_EQ(p.summary.length, 400);
    EXPECT_EQ(p.SummaryLines()[1], "1 gap: 2 ways, the gap between them not counted");

    // Resampled, the gap's two ends are kept at one distance, and a step
    // samples only the ways.
    std::vector<WayPoint> way = {{45.0, 6.0}, {45.01, 6.0}, {46.0, 7.0}, {46.01, 7.0}};
    way[2].startsWay = true;
    for (const Profile& r : {Profile::EveryStep(way, 300), Profile::Spread(way, 9)})
    {
        EXPECT_EQ(r.Breaks(), 1u);
        EXPECT_NEAR(r.summary.length, 2 * 1111.5, 1);
        for (std::size_t k = 1; k < r.points.size(); ++k)
        {
            const ProfilePoint& q = r.points[k];
            EXPECT_TRUE(q.latitude <= 45.01 + 1e-9 || q.latitude >= 46.0 - 1e-9) << "in the gap: " << q.latitude;
            if (q.startsWay)
            {
                EXPECT_EQ(q.latitude, 46.0);
                EXPECT_EQ(r.points[k - 1].latitude, 45.01);
                EXPECT_EQ(r.points[k - 1].distance, q.distance);
            }
        }
    }
    const Profile along = Profile::Along(way);
    EXPECT_EQ(along.points[2].distance, along.points[1].distance);
    EXPECT_TRUE(along.points[2].startsWay);
}

TEST(ProfileTest, TheSteepestHundredMetresAreMeasuredOverStretchesWithHeightsAllAlong)
{
    // Flat, then 30 m up over 100 m, then down 50 m over 100 m, then a gap
    // with a cliff across it that must not count.
    const Profile p = Made({{0, 0.0},
                            {100, 0.0},
                            {200, 30.0},
                            {250, 30.0},
                            {350, -20.0},
                            {400, -20.0},
                            {450, std::nullopt},
                            {460, 500.0},
                            {600, 500.0}});
    ASSERT_TRUE(p.summary.hasGrade);
    EXPECT_NEAR(p.summary.steepestRise, 0.30, 1e-12);
    EXPECT_DOUBLE_EQ(p.summary.steepestRiseAt, 100);
    EXPECT_NEAR(p.summary.steepestFall, -0.50, 1e-12);
    EXPECT_DOUBLE_EQ(p.summary.steepestFallAt, 250);
    const std::vector<wxString> lines = p.SummaryLines();
    EXPECT_EQ(lines.back(), "steepest 100 m: 30.0 % up at 100 m, 50.0 % down at 250 m");

    // A stretch's end between two points takes the height between them.
    const Profile between = Made({{0, 0.0}, {80, 8.0}, {160, 24.0}});
    EXPECT_NEAR(between.summary.steepestRise, (8 + 20.0 / 80 * 16) / 100, 1e-12);   // 0 -> height at 100
    EXPECT_EQ(between.SummaryLines().back(), "steepest 100 m: 12.0 % up at 0 m, nothing down");

    // Shorter than the span: no grade.
    const Profile shorter = Made({{0, 0.0}, {99, 50.0}});
    EXPECT_FALSE(shorter.summary.hasGrade);
}

TEST(ProfileTest, HeightsAndPlacesBetweenPoints)
{
    Profile p = Made({{0, 100.0}, {100, 200.0}, {200, std::nullopt}, {300, 50.0}});
    p.points[1].latitude = 46;
    p.points[1].longitude = 7;
    EXPECT_EQ(p.HeightAt(0), 100.0);
    EXPECT_EQ(p.HeightAt(25), 125.0);
    EXPECT_EQ(p.HeightAt(100), 200.0);
    EXPECT_FALSE(p.HeightAt(150));   // into the gap
    EXPECT_FALSE(p.HeightAt(200));
    EXPECT_FALSE(p.HeightAt(-1));
    EXPECT_FALSE(p.HeightAt(301));
    EXPECT_EQ(p.HeightAt(300), 50.0);
    const WayPoint half = p.PlaceAt(50);
    EXPECT_DOUBLE_EQ(half.latitude, 45.5);
    EXPECT_DOUBLE_EQ(half.longitude, 6.5);
    EXPECT_DOUBLE_EQ(p.PlaceAt(1e9).latitude, 45);   // the end
}

TEST(ProfileTest, TheChartsGridLinesAreRoundAndItsLabelsNeverNegativeZero)
{
    const Profile p = Made({{0, 236.0}, {71630, 1880.0}});
    const ProfileChart c = ProfileChart::For(p, 1000, 400);
    EXPECT_EQ(c.scale, 2);
    EXPECT_EQ(c.distanceStep, 10000);
    EXPECT_EQ(c.DistanceLabel(c.DistanceTicks().front()), "0");
    EXPECT_EQ(c.DistanceTicks().back(), 70000);
    EXPECT_LE(c.lowHeight, 236 - 0.04 * 1644);
    EXPECT_GE(c.highHeight, 1880 + 0.04 * 1644);
    for (const double h : c.HeightTicks())
    {
        EXPECT_EQ(std::fmod(h, c.heightStep), 0) << h;
        EXPECT_NE(ProfileChart::HeightLabel(h), "-0");
    }
    // Every tick inside the plot, and the plot inside the picture.
    EXPECT_GE(c.X(c.DistanceTicks().back()), c.left);
    EXPECT_LE(c.X(c.DistanceTicks().back()), c.right);
    EXPECT_GT(c.left, 0);
    EXPECT_LT(c.right, c.width);
    EXPECT_GT(c.top, 0);
    EXPECT_LT(c.bottom, c.height);

    // A short way is labelled in fractions of a kilometre.
    const ProfileChart s = ProfileChart::For(Made({{0, 10.0}, {730, 12.0}}), 1000, 400);
    EXPECT_EQ(s.distanceStep, 100);
    EXPECT_EQ(s.DistanceLabel(300), "0.3");
}

TEST(ProfileTest, APictureDrawsAFewPointsAColumnKeepingEachColumnsExtremes)
{
    Profile p;
    for (int k = 0; k <= 100000; ++k)
        p.points.push_back({k * 1.0, 45, 6, k == 50001 ? std::optional<double>() : std::optional<double>(std::sin(k * 0.37) * 100 + (k == 77777 ? 900 : 0))});
    p.Summarize();
    const ProfileChart c = ProfileChart::For(p, 1000, 400);
    const std::vector<std::size_t> drawn = DrawnPoints(p, c);
    EXPECT_LT(drawn.size(), 5u * static_cast<std::size_t>(c.right - c.left) + 10);
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), 77777u), drawn.end());   // the peak
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), 50001u), drawn.end());   // the gap
    EXPECT_EQ(drawn.front(), 0u);
    EXPECT_EQ(drawn.back(), 100000u);
    EXPECT_TRUE(std::is_sorted(drawn.begin(), drawn.end()));
}
