// kestrome-cli profile as a user runs it: the table's rows against `points`,
// the ways of GPX files and tables, the summary against `gpx`, the
// pictures, gaps, and refusals.
#include <gtest/gtest.h>

#include <sstream>

#include <wx/file.h>
#include <wx/filename.h>

#include "CliRunner.h"
#include "TestSupport.h"
#include "profile/ProfileChart.h"
#include "profile/ProfileJob.h"
#include "profile/ProfileStyle.h"
#include "relief/PngWriter.h"

namespace
{
// Gives UTF-8 whatever the locale, for arguments and for the messages expected back.
std::string S(const wxString& s) { return std::string(s.utf8_str()); }

// Cuts text at a character. An empty piece at the very end is dropped, as getline finds nothing
// after the last separator: "a\nb\n" gives two lines, but "1,2,3," gives three cells, which Rows
// makes up for. Empty pieces in the middle stay, and an empty text gives no parts.
std::vector<std::string> Split(const std::string& text, char at)
{
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, at);)
        parts.push_back(part);
    return parts;
}

// Packs a pixel as 0xRRGGBB, the form in which the tests compare it with the ProfileStyle colours.
// It does not check the position, so x and y must lie inside the image.
std::uint32_t Rgb(const RgbImage& image, int x, int y)
{
    const std::uint8_t* p = image.At(x, y);
    return (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
}

// Each test runs the program on a fresh folder with two tiles, N45E006 and N45E008. N45E007
// between them is left out on purpose, as the gap tests need a hole there. Most tests call Profile
// and pass the table it writes to Rows; the picture tests instead draw the same profile in this
// process and compare.
class ProfileCliTest : public ::testing::Test
{
protected:
    TempDir dir;

    void SetUp() override
    {
        ASSERT_TRUE(wxFileName::Mkdir(dir.File("tiles")));
        // Rising to the south and to the east, with a ridge across it.
        const auto terrain = [](int i, int j) { return 500 + 2 * i + j + (std::abs(j - 600) < 40 ? 300 : 0); };
        ASSERT_TRUE(WriteTile(dir.File("tiles/N45E006.hgt"), 1201, terrain));
        ASSERT_TRUE(WriteTile(dir.File("tiles/N45E008.hgt"), 1201, terrain));
    }
    std::string Tiles() { return S(dir.File("tiles")); }
    // Runs the profile command over the fixture's tiles. It takes args by value because it puts
    // the command and the folder in front. Inside the tests this name hides the type Profile,
    // which is why they write ::Profile for the type.
    CliRun Profile(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"profile", Tiles()});
        return RunCli(args);
    }
    /// The table's rows, split into cells, without the header.
    std::vector<std::vector<std::string>> Rows(const std::string& csv)
    {
        // The table ends in a newline, which Split turns into no extra line, so what follows the
        // header is exactly the rows. A function that returns a value cannot use ASSERT, hence the
        // EXPECT and the early return that keeps lines[0] valid.
        std::vector<std::string> lines = Split(csv, '\n');
        EXPECT_FALSE(lines.empty());
        if (lines.empty())
            return {};
        EXPECT_EQ(lines[0], "distance,latitude,longitude,elevation");
        std::vector<std::vector<std::string>> rows;
        for (std::size_t k = 1; k < lines.size(); ++k)
        {
            // A row without a height, such as "10.000,45.5,7.5,", comes out of Split with three
            // cells. Padding it lets callers read cell 3 of such a row as an empty text instead of
            // running past the end.
            std::vector<std::string> cells = Split(lines[k], ',');
            if (cells.size() == 3)
                cells.push_back("");   // an empty last cell
            rows.push_back(cells);
        }
        return rows;
    }
};
}

TEST_F(ProfileCliTest, TheTablesHeightsAreThoseOfPointsAtTheTablesOwnPlaces)
{
    const std::string out = S(dir.File("line.csv"));
    CliRun run = Profile({"--line=45.8,6.2;45.3,6.9;45.31,6.95", out, "--step=250"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto rows = Rows(ReadFileBytes(out));
    // The way is roughly 78 km long, which a step of 250 m cuts into more than 300 pieces. The
    // bound only makes sure that there is enough to compare.
    ASSERT_GT(rows.size(), 200u);
    EXPECT_EQ(rows.front()[0], "0.000");
    EXPECT_EQ(rows.front()[1], "45.8");
    EXPECT_EQ(rows.front()[2], "6.2");
    // The last row is the way's end itself, although the length is no multiple of the step.
    EXPECT_EQ(rows.back()[1], "45.31");
    EXPECT_EQ(rows.back()[2], "6.95");
    // Row 0 is at distance 0, so row 4 is four steps of 250 m along.
    EXPECT_EQ(rows[4][0], "1000.000");

    // The same places through `points`, bilinear and nearest.
    for (const char* interpolation : {"bilinear", "nearest"})
    {
        run = Profile({"--line=45.8,6.2;45.3,6.9;45.31,6.95", out, "--step=250",
                       std::string("--interpolation=") + interpolation});
        ASSERT_EQ(run.status, 0) << run.err;
        const auto again = Rows(ReadFileBytes(out));
        std::string table = "lat,lon\n";
        // The places are passed on as the text the table printed, not as recomputed numbers. So
        // the heights must belong to the rounded positions a reader sees; heights taken at
        // unrounded positions could differ in some rows.
        for (const auto& row : again)
            table += row[1] + "," + row[2] + "\n";
        ASSERT_TRUE(WriteFileBytes(dir.File("places.csv"), table));
        const CliRun points = RunCli({"points", Tiles(), S(dir.File("places.csv")), S(dir.File("heights.csv")),
                                      std::string("--interpolation=") + interpolation});
        ASSERT_EQ(points.status, 0) << points.err;
        const std::vector<std::string> heights = Split(ReadFileBytes(dir.File("heights.csv")), '\n');
        // One line more than there are rows, for the header that points writes; hence heights[k +
        // 1] in the comparison below.
        ASSERT_EQ(heights.size(), again.size() + 1);
        for (std::size_t k = 0; k < again.size(); ++k)
            ASSERT_EQ(again[k][1] + "," + again[k][2] + "," + again[k][3], heights[k + 1]) << interpolation << " row " << k;
    }

    // The summary on standard error.
    EXPECT_NE(run.err.find("kestrome-cli: length "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("kestrome-cli: climb "), std::string::npos);
    EXPECT_NE(run.err.find("kestrome-cli: lowest "), std::string::npos);
    EXPECT_NE(run.err.find("kestrome-cli: steepest 100 m: "), std::string::npos);

    // --samples: that many rows, evenly along the way, and standard output.
    run = Profile({"--line=45.8,6.2;45.3,6.9", "-", "--samples=11"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto spread = Rows(run.out);
    ASSERT_EQ(spread.size(), 11u);
    const double length = std::stod(spread.back()[0]);
    // Eleven samples make ten equal intervals. Distances are printed to a millimetre, so a row may
    // be off by 0.0005 and the length it is compared with by as much again; 0.0015 covers both.
    for (std::size_t k = 0; k < spread.size(); ++k)
        EXPECT_NEAR(std::stod(spread[k][0]), length * k / 10, 0.0015) << k;
}

TEST_F(ProfileCliTest, AGpxFilesWaysAreItsTracksOrItsRoutesWithNothingMadeUpBetweenThem)
{
    // The waypoint belongs to no way and must not appear in any case below. The route stands
    // before the tracks in the file, yet "every way" expects the tracks first. The blanks around
    // 45.7 must be accepted and be gone from the output.
    const std::string gpx =
        "<?xml version=\"1.0\"?>\n"
        "<gpx version=\"1.1\" creator=\"t\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
        " <wpt lat=\"45.9\" lon=\"6.9\"/>\n"
        " <rte><rtept lat=\"45.1\" lon=\"6.1\"/><rtept lat=\"45.2\" lon=\"6.2\"/></rte>\n"
        " <trk><trkseg><trkpt lat=\"45.5\" lon=\"6.5\"><ele>1</ele></trkpt><trkpt lat=\"45.6\" lon=\"6.5\"/></trkseg>\n"
        "  <trkseg><trkpt lat=\" 45.7 \" lon=\"6.6\"/></trkseg></trk>\n"
        " <trk><trkseg><trkpt lat=\"45.8\" lon=\"6.7\"/></trkseg></trk>\n"
        "</gpx>\n";
    ASSERT_TRUE(WriteFileBytes(dir.File("way.gpx"), gpx));
    ASSERT_TRUE(WriteFileBytes(dir.File("route.gpx"), "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\"><rte>"
                                                      "<rtept lat=\"45.1\" lon=\"6.1\"/><rtept lat=\"45.2\" lon=\"6.2\"/>"
                                                      "</rte></gpx>\n"));
    // Each segment, track and route a way; from one to the next the
    // distance stands still: the gap is not counted.
    const double tenth = 11120, route = 13614;   // a tenth of a degree north; the route's diagonal
    // places holds the expected "latitude,longitude" of each row and distances the metres along
    // the way, one for one. gaps is the text expected in the report, or null when the report must
    // not mention a gap at all.
    struct Case
    {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> places;
        std::vector<double> distances;
        const char* gaps;
    } cases[] = {
        {"the tracks", {S(dir.File("way.gpx"))}, {"45.5,6.5", "45.6,6.5", "45.7,6.6", "45.8,6.7"},
         {0, tenth, tenth, tenth}, "2 gaps: 3 ways"},
        {"the routes", {S(dir.File("way.gpx")), "--ways=routes"}, {"45.1,6.1", "45.2,6.2"}, {0, route}, nullptr},
        {"every way", {S(dir.File("way.gpx")), "--ways=all"},
         {"45.5,6.5", "45.6,6.5", "45.7,6.6", "45.8,6.7", "45.1,6.1", "45.2,6.2"},
         {0, tenth, tenth, tenth, tenth, tenth + route}, "3 gaps: 4 ways"},
        {"a file of routes only", {S(dir.File("route.gpx"))}, {"45.1,6.1", "45.2,6.2"}, {0, route}, nullptr},
    };
    for (const Case& c : cases)
    {
        const CliRun run = Profile(c.args);
        ASSERT_EQ(run.status, 0) << c.what << ": " << run.err;
        const auto rows = Rows(run.out);
        ASSERT_EQ(rows.size(), c.places.size()) << c.what << ": " << run.out;
        for (std::size_t k = 0; k < rows.size(); ++k)
        {
            EXPECT_EQ(rows[k][1] + "," + rows[k][2], c.places[k]) << c.what;
            // The tolerance of 15 m covers the rounded lengths above. A gap counted by mistake
            // would add kilometres: 45.6,6.5 to 45.7,6.6 is already over 13 km.
            EXPECT_NEAR(std::stod(rows[k][0]), c.distances[k], 15) << c.what << ", row " << k;
        }
        // Checks both directions: a gap must be reported where one is expected, and the word must
        // be missing where there is none.
        EXPECT_EQ(run.err.find("gap") != std::string::npos, c.gaps != nullptr) << c.what << ": " << run.err;
        if (c.gaps)
        {
            EXPECT_NE(run.err.find(c.gaps), std::string::npos) << c.what << ": " << run.err;
        }
    }
}

TEST_F(ProfileCliTest, AStepSamplesNothingInTheGapAndTheClimbAndPictureLeaveItOut)
{
    // Two segments at either end of the tile (the terrain rises 2 m a row to
    // the south): the jump between them, about 1,000 m of height, is no
    // climb, no point of the step falls in it, and the picture breaks its
    // line there with a dashed mark.
    ASSERT_TRUE(WriteFileBytes(dir.File("two.gpx"),
                               "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\"><trk>"
                               "<trkseg><trkpt lat=\"45.95\" lon=\"6.2\"/><trkpt lat=\"45.95\" lon=\"6.21\"/></trkseg>"
                               "<trkseg><trkpt lat=\"45.05\" lon=\"6.2\"/><trkpt lat=\"45.05\" lon=\"6.21\"/></trkseg>"
                               "</trk></gpx>\n"));
    // 100 m is far shorter than the jump, so if the way were sampled across it, many rows would
    // lie between the two latitudes.
    const CliRun run = Profile({S(dir.File("two.gpx")), "--step=100"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto rows = Rows(run.out);
    double length = 0;
    for (const auto& row : rows)
    {
        const double latitude = std::stod(row[1]);
        // Each row must lie on one of the two segments. The margin of 1e-4 degrees is about 11 m
        // north or south.
        EXPECT_TRUE(std::abs(latitude - 45.95) < 1e-4 || std::abs(latitude - 45.05) < 1e-4)
            << "a point in the gap: " << row[1];
        // Overwritten by each row, so that after the loop it holds the last distance, the length
        // of the whole way.
        length = std::stod(row[0]);
    }
    EXPECT_NEAR(length, 1563, 3);   // a hundredth of a degree east at 45.95° and at 45.05°: not the 100 km between
    // Both segments run 0.01 degrees east along one row. That is 12 columns at 1 m each, so they
    // climb 12 m apiece and 24 m together. Columns 240 to 252 are well west of the ridge, and
    // nothing goes down.
    EXPECT_NE(run.err.find("climb 24 m, descent 0 m"), std::string::npos) << run.err;

    const CliRun picture = Profile({S(dir.File("two.gpx")), S(dir.File("two.png")), "--step=100"});
    ASSERT_EQ(picture.status, 0) << picture.err;
    RgbImage image;
    ASSERT_TRUE(LoadPng(S(dir.File("two.png")), image));
    // The mark: a column of the plot in the axis' colour, in dashes (the
    // axis itself is solid), where the two ways meet, half way along.
    const int top = image.height / 4, bottom = image.height * 3 / 4;
    int dashed = -1;
    // Stops at the first column that fits. If there is none, dashed stays -1 and the first check
    // after the loop fails.
    for (int x = image.width / 4; x < image.width * 3 / 4 && dashed < 0; ++x)
    {
        int marked = 0;
        for (int y = top; y < bottom; ++y)
            marked += Rgb(image, x, y) == ProfileStyle::kAxis;
        // A solid line would fill the whole span and a crossing horizontal one would give a few
        // pixels; dashes lie between the two. In a picture 400 high the span is 200 rows, so a
        // column with 67 to 199 marked pixels counts.
        if (marked > (bottom - top) / 3 && marked < bottom - top)
            dashed = x;
    }
    // The two segments are nearly the same length, so the mark belongs near the middle: between
    // 400 and 600 in a picture 1000 wide.
    EXPECT_GT(dashed, image.width * 2 / 5);
    EXPECT_LT(dashed, image.width * 3 / 5);
}

TEST_F(ProfileCliTest, ATablesWayIsReadAsPointsReadsIt)
{
    // Semicolons between cells leave the comma free as the decimal sign, quoted or not. The
    // columns are found by their headings, as the first one is a name, and the rows end in CRLF
    // while the header does not. The table written must use points and commas all the same.
    ASSERT_TRUE(WriteFileBytes(dir.File("way.csv"), "name;Latitude (deg);Longitude (deg)\n"
                                                    "a;45,5;6,5\r\n"
                                                    "b;\"45,6\";6,55\r\n"));
    const CliRun run = Profile({S(dir.File("way.csv")), "-"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto rows = Rows(run.out);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][1] + "," + rows[0][2], "45.5,6.5");
    EXPECT_EQ(rows[1][1] + "," + rows[1][2], "45.6,6.55");
}

TEST_F(ProfileCliTest, ClimbAndDescentAreTheTracksAsGpxCountsThem)
{
    std::string gpx = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"t\" "
                      "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg>\n";
    // Sixty points going north, while the longitude swings through offsets of 0, 0.1, 0.2, 0.05
    // and 0.15 degrees. That makes many rises and falls: the point for k = 2, at 6.502 east, is
    // column 602, on the ridge, and its neighbours are not.
    for (int k = 0; k < 60; ++k)
        gpx += "<trkpt lat=\"" + std::to_string(45.2 + 0.01 * k) + "\" lon=\"" +
               std::to_string(6.3 + 0.2 * ((k * 7) % 5) / 4.0 + 0.001 * k) + "\"/>\n";
    gpx += "</trkseg></trk></gpx>\n";
    ASSERT_TRUE(WriteFileBytes(dir.File("zigzag.gpx"), gpx));
    const CliRun track = RunCli({"gpx", Tiles(), S(dir.File("zigzag.gpx")), S(dir.File("out.gpx"))});
    ASSERT_EQ(track.status, 0) << track.err;
    const std::size_t at = track.err.find("climb ");
    ASSERT_NE(at, std::string::npos) << track.err;
    // "tracks: no heights before; climb X m and descent Y m after"
    const std::string gpxClimb = track.err.substr(at, track.err.find(" after") - at);
    const CliRun profile = Profile({S(dir.File("zigzag.gpx"))});
    ASSERT_EQ(profile.status, 0) << profile.err;
    const std::size_t from = profile.err.find("kestrome-cli: climb ");
    ASSERT_NE(from, std::string::npos) << profile.err;
    // 14 is the length of "kestrome-cli: ", so the text starts at "climb" and runs to the end of
    // the line.
    std::string profileClimb = profile.err.substr(from + 14, profile.err.find('\n', from) - from - 14);
    // The two commands word the same figures differently. "climb 24 m, descent 0 m" becomes "climb
    // 24 m and descent 0 m", so that the texts can be compared whole; 9 is the length of ",
    // descent".
    profileClimb.replace(profileClimb.find(", descent"), 9, " and descent");
    EXPECT_EQ(profileClimb, gpxClimb);
    EXPECT_NE(gpxClimb.find("climb 0 m"), 0u);   // a climb worth comparing
}

TEST_F(ProfileCliTest, ThePngIsTheProfilesPictureWithItsLineAndLabels)
{
    const std::string line = "45.5,6.2;45.6,6.9;45.2,6.95";
    const std::string png = S(dir.File("p.png"));
    CliRun run = Profile({"--line=" + line, png, "--samples=400", "--width=800", "--height=300"});
    ASSERT_EQ(run.status, 0) << run.err;
    RgbImage picture;
    ASSERT_TRUE(LoadPng(png, picture));
    ASSERT_EQ(picture.width, 800);
    ASSERT_EQ(picture.height, 300);

    // The same profile, made here: the picture is its drawing, pixel for pixel.
    ProfileJob job;
    job.folder = Tiles();
    wxString problem;
    ASSERT_TRUE(WayInput::ParseLine(line, job.way, problem));
    job.samples = 400;
    PointsReport report;
    const ::Profile profile = job.Run(report);
    const ProfileChart chart = ProfileChart::For(profile, 800, 300);
    // An exact match also covers the PNG writing and reading: a pixel changed on the way to the
    // file or back would show.
    EXPECT_EQ(picture.pixels, DrawProfile(profile, chart).pixels);

    // The line passes through its points: the line's colour at or next to each.
    for (std::size_t k = 0; k < profile.points.size(); k += 37)
    {
        const int x = static_cast<int>(chart.X(profile.points[k].distance));
        const int y = static_cast<int>(chart.Y(*profile.points[k].height));
        bool found = false;
        // The casts above cut off the fraction, so the line may be drawn one pixel beside x,y.
        // Contains comes first since Rgb does not check its position.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                found |= picture.Contains(x + dx, y + dy) && Rgb(picture, x + dx, y + dy) == ProfileStyle::kLine;
        EXPECT_TRUE(found) << "point " << k << " at " << x << "," << y;
    }
    // Letters in the title's band and under the distance axis; the lowest
    // and highest marks in their colours.
    int title = 0, axis = 0, lowest = 0, highest = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
        {
            const std::uint32_t c = Rgb(picture, x, y);
            title += y < chart.top / 2 && c == ProfileStyle::kTitle;
            axis += y > chart.bottom && c == ProfileStyle::kText;
            lowest += c == ProfileStyle::kLowest;
            highest += c == ProfileStyle::kHighest;
        }
    EXPECT_GT(title, 100);
    EXPECT_GT(axis, 100);
    EXPECT_GT(lowest, 20);
    EXPECT_GT(highest, 20);
}

TEST_F(ProfileCliTest, TheSvgHoldsTheLineTheAxesAndTheTitle)
{
    const std::string svg = S(dir.File("p.svg"));
    const CliRun run = Profile({"--line=45.5,6.2;45.6,6.9", svg, "--step=100"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string text = ReadFileBytes(svg);
    // rfind from position 0 can match only at the very start, so this asks whether the text begins
    // with the declaration.
    EXPECT_EQ(text.rfind("<?xml", 0), 0u);
    // No size is given on the command line, so this is also the check of the default, 1000 by 400.
    EXPECT_NE(text.find("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000\" height=\"400\""), std::string::npos);
    EXPECT_NE(text.find("<polyline points=\""), std::string::npos);
    EXPECT_NE(text.find("<polygon points=\""), std::string::npos);
    EXPECT_NE(text.find(">Distance (km)</text>"), std::string::npos);
    EXPECT_NE(text.find(">Height (m)</text>"), std::string::npos);
    EXPECT_NE(text.find("climb "), std::string::npos);
    EXPECT_NE(text.find(">lowest "), std::string::npos);
    EXPECT_NE(text.find(">highest "), std::string::npos);
    EXPECT_NE(text.find(">0</text>"), std::string::npos);   // the distance axis starts at 0 km
    // The closing tag and its newline are the last 7 bytes, which shows that the drawing was
    // written to its end.
    EXPECT_EQ(text.substr(text.size() - 7), "</svg>\n");
}

TEST_F(ProfileCliTest, PointsWithoutHeightsAreGapsAndTheStatusSaysSo)
{
    // From N45E006 over the missing N45E007 to N45E008.
    const std::string line = "--line=45.5,6.5;45.5,8.5";
    // Two degrees in 20 intervals is about 0.1 degrees a sample: row 2 is near 6.7 east in the
    // first tile and row 18 near 8.3 in the last, on either side of the hole.
    CliRun run = Profile({line, "-", "--samples=21"});
    // The table is still written in full, with all 21 rows. The status is what tells a script that
    // heights are missing.
    EXPECT_EQ(run.status, 1) << run.err;
    const auto rows = Rows(run.out);
    ASSERT_EQ(rows.size(), 21u);
    EXPECT_NE(rows[2][3], "");
    EXPECT_EQ(rows[10][3], "");   // 7.5°E
    EXPECT_NE(rows[18][3], "");
    EXPECT_NE(run.err.find("in missing tiles: N45E007.hgt"), std::string::npos) << run.err;

    const std::string svg = S(dir.File("gap.svg"));
    run = Profile({line, svg, "--samples=201"});
    EXPECT_EQ(run.status, 1);
    const std::string text = ReadFileBytes(svg);
    std::size_t polylines = 0;
    // Counts the matches; the ++at steps past the start of the one just found, or find would
    // return it for ever.
    for (std::size_t at = 0; (at = text.find("<polyline", at)) != std::string::npos; ++at)
        ++polylines;
    // One line on each side of the hole. A single one would mean that the missing heights had been
    // bridged.
    EXPECT_EQ(polylines, 2u);

    const std::string png = S(dir.File("gap.png"));
    run = Profile({line, png, "--samples=201"});
    RgbImage picture;
    ASSERT_TRUE(LoadPng(png, picture));
    // Nothing of the ground or the line in the middle of the plot.
    ProfileJob job;
    job.folder = Tiles();
    wxString problem;
    // 7 is the length of "--line=", leaving just the places for the parser.
    ASSERT_TRUE(WayInput::ParseLine(line.substr(7), job.way, problem));
    job.samples = 201;
    PointsReport report;
    const ::Profile profile = job.Run(report);
    const ProfileChart chart = ProfileChart::For(profile, ProfileChart::kDefaultWidth, ProfileChart::kDefaultHeight);
    // Half way along is 7.5 east, the middle of the missing tile. The chart is rebuilt to learn
    // which column that is, so its samples and size must be those of the picture.
    const int middle = static_cast<int>(chart.X(profile.summary.length / 2));
    for (int y = chart.top; y < chart.bottom; ++y)
    {
        EXPECT_NE(Rgb(picture, middle, y), ProfileStyle::kGround) << y;
        EXPECT_NE(Rgb(picture, middle, y), ProfileStyle::kLine) << y;
    }
}

TEST_F(ProfileCliTest, AWayThatCannotBeAProfileIsAUsageError)
{
    ASSERT_TRUE(WriteFileBytes(dir.File("one.csv"), "lat,lon\n45.5,6.5\n"));
    ASSERT_TRUE(WriteFileBytes(dir.File("bad.csv"), "lat,lon\n45.5,6.5\n95,6.6\n"));
    ASSERT_TRUE(WriteFileBytes(dir.File("bad.gpx"), "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\">\n<trk><trkseg>\n"
                                                    "<trkpt lat=\"45.5\" lon=\"6.5\"/>\n<trkpt lat=\"x\" lon=\"6.5\"/>\n"
                                                    "</trkseg></trk></gpx>\n"));
    ASSERT_TRUE(WriteFileBytes(dir.File("notgpx.gpx"), "<kml/>"));
    ASSERT_TRUE(WriteFileBytes(dir.File("one.gpx"), "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg>"
                                                    "<trkpt lat=\"45.5\" lon=\"6.5\"/><trkpt lat=\"45.6\" lon=\"6.5\"/>"
                                                    "</trkseg></trk></gpx>\n"));
    // args follow the command and the folder, and says is a part of the message. Status 2 is for
    // options or a way that cannot make a profile, including unreadable positions inside a file.
    // Status 1 is for what goes wrong with the files themselves: absent, not GPX, without the
    // chosen kind of way, or input and output the same.
    struct Case
    {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"--line=45.5,6.5"}, 2, "at least two points; the way has 1"},
        {{S(dir.File("one.csv"))}, 2, "at least two points"},
        {{"--line=45.5,6.5;91,6"}, 2, "--line: place 2, '91,6', is off the globe"},
        {{"--line=45.5,6.5;x"}, 2, "is not LAT,LON"},
        {{"--line=45.5,6.5;45.6,6.5", "--step=0"}, 2, "--step must be a positive number of metres"},
        {{"--line=45.5,6.5;45.6,6.5", "--step=-5"}, 2, "--step must be a positive number of metres"},
        {{"--line=45.5,6.5;45.6,6.5", "--samples=1"}, 2, "--samples"},
        {{"--line=45.5,6.5;45.6,6.5", "--samples=0"}, 2, "--samples"},
        {{"--line=45.5,6.5;45.6,6.5", "--step=10", "--samples=5"}, 2, "cannot go together"},
        {{"--line=45.5,6.5;45.6,6.5", "--step=0.0001"}, 2, "makes more than"},
        {{"--line=45.5,6.5;45.6,6.5", "--width=800"}, 2, "--width and --height size a picture"},
        {{"--line=45.5,6.5;45.6,6.5", S(dir.File("p.png")), "--width=50"}, 2, "--width"},
        {{S(dir.File("bad.csv"))}, 2, "line 3: a point whose position cannot be read, or off the globe"},
        {{S(dir.File("bad.gpx"))}, 2, "line 4: a <trkpt> whose position cannot be read"},
        {{S(dir.File("notgpx.gpx"))}, 1, "not a GPX file: its root element is <kml>"},
        {{S(dir.File("bad.csv")), "--ways=all"}, 2, "--ways chooses among a GPX file's tracks and routes: INPUT"},
        {{"--line=45.5,6.5;45.6,6.5", "--ways=tracks"}, 2, "not --line's places"},
        {{S(dir.File("one.gpx")), "--ways=both"}, 2, "--ways takes tracks, routes or all, not 'both'"},
        {{S(dir.File("one.gpx")), "--ways=routes"}, 1, "it holds no route point"},
        {{S(dir.File("absent.gpx"))}, 1, "absent.gpx"},
        {{}, 2, "INPUT (a GPX file or a CSV table, - for the standard input) or --line is needed"},
        {{S(dir.File("one.csv")), S(dir.File("one.csv"))}, 1, "the output is the input file itself"},
        {{"--line=45.5,6.5;45.6,6.5", S(dir.File("N45E006.hgt"))}, 1, "N45E006.hgt"},
    };
    for (const Case& c : cases)
    {
        const CliRun run = Profile(c.args);
        // One case has no arguments, so args[0] may be read for the label only after the test for
        // empty.
        EXPECT_EQ(run.status, c.status) << (c.args.empty() ? std::string() : c.args[0]) << ": " << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        // Refusals leave standard output empty, so a program reading from a pipe never gets the
        // start of a table that then breaks off.
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(ProfileCliTest, ABrokenTileMetByTheLookupThreadIsReportedOnceAsTheProgramsOwn)
{
    // The way's own places are looked up on a second thread: its report
    // comes out as the main thread's do, once, naming the file.
    wxFile broken(dir.File("tiles/N46E006.hgt"), wxFile::write);
    ASSERT_TRUE(broken.Write("not a tile", 10));
    // Closed before the run, so that the program finds the file complete and not held open by the
    // test.
    broken.Close();
    const CliRun run = Profile({"--line=45.5,6.5;46.5,6.5;46.6,6.6", S(dir.File("p.csv"))});
    EXPECT_EQ(run.status, 1) << run.err;   // a tile that did not load fails the run
    const std::string report = "kestrome-cli: Error: Unsupported HGT file size: " + S(dir.File("tiles/N46E006.hgt")) + "\n";
    EXPECT_NE(run.err.find(report), std::string::npos) << run.err;
    // The first and the last match are at the same position, so the report is there exactly once.
    EXPECT_EQ(run.err.find(report), run.err.rfind(report)) << run.err;
    // A message that already carried its prefix when passed on to the main thread would come out
    // with "Error:" twice.
    EXPECT_EQ(run.err.find("Error: Error"), std::string::npos) << run.err;
}
