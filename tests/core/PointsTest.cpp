// Heights at people's own points: CSV tables and GPX files, line by line
// and byte for byte, against the lookup the exports use.
#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <memory>
#include <random>

#include <unistd.h>

#include <expat.h>

#include "files/TextSink.h"
#include "points/CsvHeights.h"
#include "points/GpxHeights.h"
#include "points/PointHeights.h"
#include "points/PointsJob.h"
#include "TestSupport.h"
#include "points/Coordinates.h"
#include "points/PointsReader.h"
#include "tiles/LatticeTile.h"
#include "tiles/TileStore.h"

namespace
{
// Tile N45E006's sample at row i, column j: i + j, but for a void at row
// 100, column 100. N45E007 is missing.
int Height(int i, int j) { return i == 100 && j == 100 ? -32768 : i + j; }

// Gives each test a folder holding the single tile N45E006 and a recorder for log messages. Run
// takes the whole way through a job with files on disk; FedInChunks goes straight to a reader, so
// that the test decides where the input is cut.
class PointsTest : public ::testing::Test
{
protected:
    TempDir dir;
    RecordingLog log;

    void SetUp() override
    {
        ASSERT_TRUE(wxFileName::Mkdir(dir.File("tiles")));
        // Row 0 is the northern edge at 46 degrees and column 0 the western edge at 6, with 1,200
        // steps to a degree. So 45.5, 6.5 is row 600, column 600 with height 1200, and 45.5, 6.25
        // is row 600, column 300 with height 900. Most heights expected below are worked out this
        // way.
        ASSERT_TRUE(WriteTile(dir.File("tiles/N45E006.hgt"), 1201, Height));
    }

    /// `input` through a job of `kind`, as a user's file; the output's bytes.
    std::string Run(const std::string& input, PointsJob::Kind kind, PointsReport& report,
                    const std::function<void(PointsJob&)>& adjust = {}, PointsOutcome expected = PointsOutcome::Done)
    {
        const wxString in = dir.File(kind == PointsJob::Kind::Gpx ? "in.gpx" : "in.csv");
        EXPECT_TRUE(WriteFileBytes(in, input));
        PointsJob job;
        job.kind = kind;
        job.folder = dir.File("tiles");
        job.input = in;
        job.output = dir.File(kind == PointsJob::Kind::Gpx ? "out.gpx" : "out.csv");
        job.sync = false;
        // The caller's changes come after the defaults, so they can replace any of them, and
        // before Check, so that the job is checked as it will run.
        if (adjust)
            adjust(job);
        // Several tests call Run in a loop. Without this, a job that fails would seem to return
        // the output of the case before it, where an empty string is expected.
        wxRemoveFile(job.output);
        EXPECT_TRUE(job.Check("Test::Points"));
        EXPECT_EQ(AddHeights(job, report, "Test::Points"), expected);
        return ReadFileBytes(job.output);
    }
    /// `input` fed to a reader `chunk` bytes at a time, as a test sees it
    /// (chunks of 64 KiB and more are parsed on a second thread); the output.
    std::string FedInChunks(PointsJob::Kind kind, const std::string& input, std::size_t chunk, PointsReport& report)
    {
        char* buffer = nullptr;
        std::size_t length = 0;
        // open_memstream keeps what is written in memory and stores the address and size through
        // these two pointers. They can be relied on only after a flush or the close.
        std::FILE* fp = ::open_memstream(&buffer, &length);
        EXPECT_NE(fp, nullptr);
        {
            // The block ends the life of the sink and the heights before the stream is closed, so
            // nothing can write to a closed stream.
            PointHeights heights(dir.File("tiles"), Interpolation::Bilinear);
            TextSink out(fp);
            // A generic lambda, since it is called with two reader types. Feeding stops at the
            // first refusal, the last piece may be shorter than the others, and an empty input
            // goes straight to Finish.
            auto feed = [&](auto& reader) {
                bool fed = true;
                for (std::size_t at = 0; fed && at < input.size(); at += chunk)
                    fed = reader.Feed(input.data() + at, std::min(chunk, input.size() - at));
                EXPECT_TRUE(fed && reader.Finish()) << chunk;
            };
            if (kind == PointsJob::Kind::Gpx)
            {
                GpxHeights reader(heights, out, report, false);
                feed(reader);
            }
            else
            {
                CsvHeights reader(heights, out, report, false);
                feed(reader);
            }
            EXPECT_TRUE(out.Flush());
        }
        // Closing settles the buffer and its length, so the copy is made after it. The memory came
        // from malloc and belongs to the caller, hence the free below.
        std::fclose(fp);
        const std::string output(buffer, length);
        std::free(buffer);
        return output;
    }
    std::string Csv(const std::string& input, PointsReport& report,
                    const std::function<void(PointsJob&)>& adjust = {})
    {
        return Run(input, PointsJob::Kind::Csv, report, adjust);
    }
};

// The latitude of row i and the longitude of column j of N45E006.
std::string Lat(int i) { return std::to_string(46.0 - i / 1200.0); }
// std::to_string writes six decimals, so most of these points lie slightly off their sample:
// Lon(100) is 6.083333 instead of 6.0833333..., about 0.0004 of a column to the west. Rounding the
// height hides this, but near the void it can decide which samples are used.
std::string Lon(int j) { return std::to_string(6.0 + j / 1200.0); }
}

TEST_F(PointsTest, EveryLineComesBackWithItsHeight)
{
    // The member `without` counts points that could be read but got no height, whether from a void
    // or a missing tile; `unreadable` counts records whose coordinates made no sense.
    struct Case { const char* what; std::string input, output; std::size_t heights, without, unreadable; };
    // The new cell takes over the table's separator, a quoted header gets a quoted name, and each
    // line keeps its own ending. In the case with its own elevation column three of four points
    // get a height: 77 stays, the empty and the quoted empty cell are filled, and the short last
    // row has its missing cell added. A longitude of 366.5 is 6.5 after one turn, while 726.5
    // would need two and counts as unreadable.
    const Case cases[] = {
        {"a header, commas", "name,lat,lon\nA,45.5,6.5\n", "name,lat,lon,elevation\nA,45.5,6.5,1200\n", 1, 0, 0},
        {"a header named in capitals, other columns between",
         "ID;Longitude;Name;LATITUDE\n7;6.25;x;45.5\n", "ID;Longitude;Name;LATITUDE;elevation\n7;6.25;x;45.5;900\n", 1, 0,
         0},
        {"x and y, tabs", "x\ty\n6.5\t45.75\n", "x\ty\televation\n6.5\t45.75\t900\n", 1, 0, 0},
        {"a quoted header, CRLF", "\"lat\";\"lon\"\r\n45.5;6.25\r\n", "\"lat\";\"lon\";\"elevation\"\r\n45.5;6.25;900\r\n",
         1, 0, 0},
        {"no header: latitude first", "45.5,6.5\n45.25,6.75\n", "45.5,6.5,1200\n45.25,6.75,1800\n", 2, 0, 0},
        {"no header, tabs, spaces around", " 45.5 \t 6.5 \n", " 45.5 \t 6.5 \t1200\n", 1, 0, 0},
        {"quoted cells with separators, quotes and a line break",
         "id,lat,lon\n\"a, \"\"b\"\"\nc\",\"45.5\",6.5\n", "id,lat,lon,elevation\n\"a, \"\"b\"\"\nc\",\"45.5\",6.5,1200\n",
         1, 0, 0},
        {"the last line without a line end", "lat,lon\n45.5,6.5", "lat,lon,elevation\n45.5,6.5,1200", 1, 0, 0},
        {"a byte-order mark", "\xEF\xBB\xBFlat,lon\n45.5,6.5\n", "\xEF\xBB\xBFlat,lon,elevation\n45.5,6.5,1200\n", 1, 0,
         0},
        {"blank lines kept", "45.5,6.5\n\n45.5,6.5\n", "45.5,6.5,1200\n\n45.5,6.5,1200\n", 2, 0, 0},
        {"a leading plus", "+45.5,+6.5\n", "+45.5,+6.5,1200\n", 1, 0, 0},
        {"one sign at most", "+-45.5,6.5\n-+45.5,6.5\n++45.5,6.5\n", "+-45.5,6.5,\n-+45.5,6.5,\n++45.5,6.5,\n", 0, 0, 3},
        // Tile edges: the point on N45E007's western edge lies on N45E006's
        // eastern one, and N46E007's corner on N45E006's north-east corner.
        {"on a missing tile's edge", "45.5,7\n46,7\n", "45.5,7,1800\n46,7,1200\n", 2, 0, 0},
        {"in a missing tile: an empty cell", "45.5,7.5\n", "45.5,7.5,\n", 0, 1, 0},
        {"in a void: an empty cell", Lat(100) + "," + Lon(100) + "\n", Lat(100) + "," + Lon(100) + ",\n", 0, 1, 0},
        // Once round the globe either way, and no further.
        {"longitudes wrapped onto the globe", "45.5,366.5\n45.5,-353.5\n45.5,726.5\n45.5,-713.5\n",
         "45.5,366.5,1200\n45.5,-353.5,1200\n45.5,726.5,\n45.5,-713.5,\n", 2, 0, 2},
        {"unreadable coordinates", "45.5,6.5\n45.5,six\n91,6.5\n45.5\n,\n",
         "45.5,6.5,1200\n45.5,six,\n91,6.5,\n45.5,\n,,\n", 1, 0, 4},
        {"decimal commas in a table of semicolons", "45.5;6.5\n45,5;6,25\n", "45.5;6.5;1200\n45,5;6,25;900\n", 2, 0,
         0},
        {"... and of tabs, with a header", "name\tlat\tlon\nA\t45,5\t6,5\n", "name\tlat\tlon\televation\nA\t45,5\t6,5\t1200\n",
         1, 0, 0},
        {"a comma is no decimal mark in a table of commas", "45.5,6.5\n\"45,5\",\"6,5\"\n",
         "45.5,6.5,1200\n\"45,5\",\"6,5\",\n", 1, 0, 1},
        {"two commas are no number", "45.5;6.5\n45,5,1;6.5\n", "45.5;6.5;1200\n45,5,1;6.5;\n", 1, 0, 1},
        {"units after the names", "Latitude (deg),LON_DEG\n45.5,6.25\n", "Latitude (deg),LON_DEG,elevation\n45.5,6.25,900\n",
         1, 0, 0},
        {"the table's own elevation column: empty cells filled, others kept",
         "lat,lon,Elevation,note\n45.5,6.5,,a\n45.5,6.25,77,b\n45.5,6.5,\"\",c\n45.5,6.25\n",
         "lat,lon,Elevation,note\n45.5,6.5,1200,a\n45.5,6.25,77,b\n45.5,6.5,1200,c\n45.5,6.25,900\n", 3, 0, 0},
        {"nothing at all", "", "", 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        PointsReport report;
        EXPECT_EQ(Csv(c.input, report), c.output) << c.what;
        EXPECT_EQ(report.heights, c.heights) << c.what;
        EXPECT_EQ(report.noData + report.inMissingTiles, c.without) << c.what;
        EXPECT_EQ(report.unreadable, c.unreadable) << c.what;
        // A cell that already had a height does not make the result incomplete: the case with the
        // kept 77 has three heights for four points and is still complete.
        EXPECT_EQ(report.Complete(), c.without == 0 && c.unreadable == 0) << c.what;
    }
}

TEST_F(PointsTest, OptionsSwapTheColumnsAndPickTheNearestSample)
{
    PointsReport report;
    // Longitude first, without a header; with one, the names decide.
    EXPECT_EQ(Csv("6.75,45.25\n", report, [](PointsJob& j) { j.lonLat = true; }), "6.75,45.25,1800\n");
    // The point is row 900, column 900, hence 1800. Had the option swapped the named columns as
    // well, the lookup would have gone to latitude 6.75, longitude 45.25, where there is no tile.
    EXPECT_EQ(Csv("lat,lon\n45.25,6.75\n", report, [](PointsJob& j) { j.lonLat = true; }),
              "lat,lon,elevation\n45.25,6.75,1800\n");
    // Off row 600 and column 600 of N45E006 (whose heights are i + j): the
    // interpolated height, rounded, or the nearest sample's.
    struct Case { double rows, columns; int bilinear, nearest; };
    // With 0.4 and 0.4 the point is at row 600.4, column 600.4: the interpolated 1200.8 rounds to
    // 1201, while the nearest sample, row 600 and column 600, has 1200. With 0.6 and 0.6 it turns
    // round: 1201.2 gives 1201, but the nearest sample, 601 and 601, has 1202. So the two methods
    // cannot be mistaken for each other.
    const Case cases[] = {
        {0.4, 0.4, 1201, 1200},   // 1200.8
        {0.6, 0.6, 1201, 1202},   // 1201.2
        {0.6, 0.0, 1201, 1201},   // 1200.6
        {0.4, 0.0, 1200, 1200},   // 1200.4
    };
    for (const auto& c : cases)
    {
        char line[64];
        // Seventeen significant digits bring back the same double when read, so the point is not
        // moved by being written. Rows count southwards, which is why their share is subtracted
        // from the latitude.
        std::snprintf(line, sizeof line, "%.17g,%.17g", 45.5 - c.rows / 1200, 6.5 + c.columns / 1200);
        EXPECT_EQ(Csv(std::string(line) + "\n", report), std::string(line) + "," + std::to_string(c.bilinear) + "\n");
        EXPECT_EQ(Csv(std::string(line) + "\n", report, [](PointsJob& j) { j.interpolation = Interpolation::Nearest; }),
                  std::string(line) + "," + std::to_string(c.nearest) + "\n");
    }
}

TEST_F(PointsTest, HeightsAreTheExportsLookupAtEveryPoint)
{
    // Points anywhere over the tile and its missing neighbours, edges and
    // corners among them.
    ASSERT_TRUE(WriteTile(dir.File("tiles/N44E006.hgt"), 3601, [](int i, int j) { return (i * 7 + j * 3) % 2900; }));
    // A fixed seed gives the same points on every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> lat(44.0, 46.5), lon(5.5, 7.5);
    std::string input = "lat,lon\n";
    std::vector<std::pair<double, double>> points;
    for (int k = 0; k < 3000; ++k)
    {
        double a = lat(random), b = lon(random);
        // Multiples of 1/1200 degree are rows of the 1,201-sample tile and also, every third one,
        // of the 3,601-sample tile. Points exactly on a row or an edge are where a reader and the
        // lookup could choose different samples or tiles.
        if (k % 10 == 0)
            a = std::round(a * 1200) / 1200;   // on a row
        if (k % 7 == 0)
            b = std::round(b);   // on a tile edge
        points.emplace_back(a, b);
        char line[64];
        std::snprintf(line, sizeof line, "%.17g,%.17g\n", a, b);
        input += line;
    }
    PointsReport report;
    const std::string output = Csv(input, report);
    // The reference: a separate lookup over the same folder, asked with the doubles themselves and
    // not with their text.
    HGTList tiles;
    tiles.m_folder = dir.File("tiles");
    std::vector<std::string> lines = SplitLines(output);
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();   // after the last line end
    // One line more than there are points, for the header; this is why the loop reads line k + 1
    // for point k.
    ASSERT_EQ(lines.size(), points.size() + 1);
    for (std::size_t k = 0; k < points.size(); ++k)
    {
        const wxInt16 h = tiles.GetAltitude(points[k].first, points[k].second);
        const std::string cell = lines[k + 1].substr(lines[k + 1].rfind(',') + 1);
        // A void and a missing tile have separate codes in the lookup, but both become an empty
        // cell in the table.
        EXPECT_EQ(cell, h == HGT_VOID || h == HGT_MISSING_TILE ? std::string() : std::to_string(h)) << lines[k + 1];
    }
    // Each point falls into exactly one of the three counts, so they add up to the number of
    // points.
    EXPECT_EQ(report.heights + report.noData + report.inMissingTiles, points.size());
    // The points range over three rows of three tiles, N44 to N46 and E005 to E007. Two of the
    // nine exist; the other seven are named once each, in order, however many points fell into
    // them.
    EXPECT_EQ(report.missingTiles, (std::vector<wxString>{"N44E005.hgt", "N44E007.hgt", "N45E005.hgt", "N45E007.hgt",
                                                          "N46E005.hgt", "N46E006.hgt", "N46E007.hgt"}));
}

TEST_F(PointsTest, UnreadableLinesAreNamedUpToTwentyAndCounted)
{
    std::string input = "name,lat,lon\n";
    for (int k = 0; k < 30; ++k)
        input += k % 2 ? "ok,45.5,6.5\n" : "bad,north,6.5\n";
    PointsReport report;
    Csv(input, report);
    EXPECT_EQ(report.unreadable, 15u);
    EXPECT_EQ(report.heights, 15u);
    ASSERT_EQ(report.unreadableLines.size(), 15u);
    EXPECT_EQ(report.unreadableLines.front(), 2u);
    EXPECT_EQ(report.unreadableLines.back(), 30u);
    input.clear();
    for (int k = 0; k < 25; ++k)
        input += "\"multi\nline\",x,1\n";   // two physical lines a record
    Csv(input, report = PointsReport());
    // The list stops growing at its limit while the counter goes on, so the length of the list
    // must not be taken for the number of bad records.
    ASSERT_EQ(report.unreadableLines.size(), PointsReport::kUnreadableNamed);
    EXPECT_EQ(report.unreadableLines[1], 3u);
    const std::vector<wxString> lines = report.Lines(PointsJob::Kind::Csv);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "25 points: 0 with a height, 25 without one");
    EXPECT_TRUE(lines[1].StartsWith("25 whose coordinates cannot be read, on lines 1, 3, 5,")) << lines[1];
    EXPECT_TRUE(lines[1].EndsWith(", 39 and 5 more")) << lines[1];
}

TEST_F(PointsTest, AHeaderWithoutCoordinatesOrAnEndlessLineIsRefused)
{
    struct Case { std::string input, problem; };
    const Case cases[] = {
        {"name,height\nA,1\n", "the header names no latitude column (lat, latitude or y)"},
        {"lat,height\n45,1\n", "the header names no longitude column (lon, lng, long, longitude or x)"},
        {"\"" + std::string(CsvHeights::kLongestRecord + 10, 'a'), "line 1 is longer than 16 MB: not a table of points"},
        {"lat,lon\n45.5,6.5\n\"open,45.5,6.5\n45.5,6.5\n", "line 3 opens a quoted cell that is never closed"},
    };
    for (const auto& c : cases)
    {
        PointsReport report;
        log.Clear();
        Run(c.input, PointsJob::Kind::Csv, report, {}, PointsOutcome::Failed);
        EXPECT_TRUE(log.Has(wxLOG_Error, "Error: " + dir.File("in.csv") + ": " + c.problem)) << c.problem;
        // A failed job leaves no output file behind, not even the lines before the bad one.
        EXPECT_FALSE(wxFileName::FileExists(dir.File("out.csv")));
    }
}

TEST_F(PointsTest, TilesStayWithinTheMemoryBudget)
{
    // Twenty tiles in turn, each twice, with room for three.
    for (int k = 0; k < 20; ++k)
        ASSERT_EQ(link(dir.File("tiles/N45E006.hgt").fn_str(),
                       dir.File(wxString::Format("tiles/N%02dE010.hgt", 20 + k)).fn_str()),
                  0);
    // Two bytes a sample, which makes 2,884,802 bytes a tile.
    const std::size_t tile = 1201 * 1201 * 2;
    PointHeights heights(dir.File("tiles"), Interpolation::Bilinear, 3 * tile);
    std::size_t most = 0;
    for (int round = 0; round < 2; ++round)
        for (int k = 0; k < 20; ++k)
            for (int p = 0; p < 100; ++p)
            {
                PointsReport report;
                // The longitude is column 600 in all tiles, and each step of p is six rows. So p =
                // 0 is row 1200 with height 1800, and p = 50 is row 900 with height 1500. The
                // points lie on samples; lround only removes floating-point noise from the
                // expected value.
                const std::optional<double> h = heights.Lookup(20 + k + p / 200.0, 10.5, report);
                ASSERT_TRUE(h);
                EXPECT_EQ(*h, static_cast<int>(std::lround((1 - p / 200.0) * 1200)) + 600);
                most = std::max(most, heights.Tiles().LoadedBytes());
            }
    // The peak was taken after every lookup, so the budget has to hold while tiles are being
    // exchanged and not just at the end.
    EXPECT_LE(most, 3 * tile);
    // Twenty tiles, loaded in each of two rounds. The hundred points in a row inside a tile share
    // one load, but with room for three a tile has long been dropped when its turn comes again.
    EXPECT_EQ(heights.Tiles().Loads(), 40u);   // each tile again on the second round
}

namespace
{
// A GPX file read by expat into a list of what a reader sees: elements with
// their namespaces and attributes, and text with its blanks trimmed, the
// <ele> elements of GPX left out.
struct Reading
{
    // What was read, in document order; two files count as the same when these lists are equal.
    std::vector<std::string> events;
    // The depth inside a left-out element, 0 outside. It is a count and not a flag, so that the
    // end tag of a child does not end the skipping too early.
    int skipping = 0;
};

// Turns XML into a comparable list, so that a test can say "the same but for the heights". An
// empty tag and a start tag with its end tag give the same events, which matters because an empty
// waypoint has to be opened up to take its height.
std::vector<std::string> ReadWithoutEle(const std::string& xml)
{
    Reading reading;
    // The namespace-aware parser reports names as namespace, bar, local name. A file that uses
    // prefixes and one that does not therefore read alike.
    XML_Parser parser = XML_ParserCreateNS(nullptr, '|');
    // The handlers are plain C callbacks and cannot capture anything, so the state reaches them
    // through this pointer.
    XML_SetUserData(parser, &reading);
    XML_SetElementHandler(
        parser,
        [](void* data, const XML_Char* name, const XML_Char** attributes) {
            Reading& r = *static_cast<Reading*>(data);
            const std::string n(name);
            // The size test keeps substr from being given a negative start on short names. Only
            // the ending is compared, so an ele in another namespace is left out as well; an
            // element without a namespace has no bar and is kept.
            if (r.skipping || (n.size() >= 4 && n.substr(n.size() - 4) == "|ele"))
            {
                ++r.skipping;
                return;
            }
            std::string event = "<" + n;
            // Expat passes attributes as one array of names and values in turn, ended by a null
            // pointer.
            for (const XML_Char** a = attributes; *a; a += 2)
                event += std::string(" ") + a[0] + "=" + a[1];
            r.events.push_back(event);
        },
        [](void* data, const XML_Char* name) {
            Reading& r = *static_cast<Reading*>(data);
            if (r.skipping)
            {
                --r.skipping;
                return;
            }
            r.events.push_back(std::string("</") + name);
        });
    // Expat may hand over one run of text in several calls, each of which becomes an event of its
    // own after trimming.
    XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* text, int length) {
        Reading& r = *static_cast<Reading*>(data);
        std::string t(text, static_cast<std::size_t>(length));
        // For a piece that is all blanks find_first_not_of gives npos, which erases everything. On
        // the now empty string find_last_not_of gives npos too, and npos + 1 wraps to 0, so the
        // second erase is harmless.
        t.erase(0, t.find_first_not_of(" \t\r\n"));
        t.erase(t.find_last_not_of(" \t\r\n") + 1);
        if (!r.skipping && !t.empty())
            r.events.push_back("text " + t);
    });
    const bool ok = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree(parser);
    // Only the beginning of the text is printed, as some inputs are many megabytes long.
    EXPECT_TRUE(ok) << xml.substr(0, 300);
    return reading.events;
}

}

TEST_F(PointsTest, GpxPointsGetTheirEleAndNothingElseChanges)
{
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- from a watch -->\n"
                             "<gpx version=\"1.1\" creator=\"t\" xmlns=\"http://www.topografix.com/GPX/1/1\" "
                             "xmlns:x=\"urn:example:ext\">\n";
    // Heights are i + j at the samples; the std::to_string coordinates fall
    // a little off them, so the heights are the lookup's, checked below.
    struct Case { const char* what; std::string body, expected; bool overwrite; };
    // The new element becomes the point's first child, where the GPX schema's order puts it, and
    // copies the line break and indentation before the next child, if there are any. An ele that
    // is empty or blank counts as no height and is filled without overwrite. When the lookup has
    // no answer even overwrite leaves the old value: the point at longitude 7.5 keeps its 3.
    const Case cases[] = {
        {"a waypoint written as an empty tag",
         "  <wpt lat=\"45.5\" lon=\"6.5\"/>\n", "  <wpt lat=\"45.5\" lon=\"6.5\"><ele>1200</ele></wpt>\n", false},
        {"a waypoint with a name, on one line", "  <wpt lat=\"45.5\" lon=\"6.25\"><name>A</name></wpt>\n",
         "  <wpt lat=\"45.5\" lon=\"6.25\"><ele>900</ele><name>A</name></wpt>\n", false},
        {"a track point, indented as its next child",
         "  <trk><trkseg>\n    <trkpt lat=\"45.25\" lon=\"6.5\">\n      <time>2026-01-01T00:00:00Z</time>\n    "
         "</trkpt>\n  </trkseg></trk>\n",
         "  <trk><trkseg>\n    <trkpt lat=\"45.25\" lon=\"6.5\">\n      <ele>1500</ele>\n      "
         "<time>2026-01-01T00:00:00Z</time>\n    </trkpt>\n  </trkseg></trk>\n",
         false},
        {"a route point with extensions, comments and CDATA",
         "  <rte><rtept lat=\"45.5\" lon=\"6.5\"><!-- c --><desc><![CDATA[a <b>]]></desc>"
         "<extensions><x:speed>3</x:speed></extensions></rtept></rte>\n",
         "  <rte><rtept lat=\"45.5\" lon=\"6.5\"><ele>1200</ele><!-- c --><desc><![CDATA[a <b>]]></desc>"
         "<extensions><x:speed>3</x:speed></extensions></rtept></rte>\n",
         false},
        {"an existing height is kept", "  <wpt lat=\"45.5\" lon=\"6.5\"><ele>4807.5</ele></wpt>\n",
         "  <wpt lat=\"45.5\" lon=\"6.5\"><ele>4807.5</ele></wpt>\n", false},
        {"... and replaced with --overwrite", "  <wpt lat=\"45.5\" lon=\"6.5\"><ele> 4807.5 </ele></wpt>\n",
         "  <wpt lat=\"45.5\" lon=\"6.5\"><ele>1200</ele></wpt>\n", true},
        {"an empty ele replaced", "  <wpt lat=\"45.5\" lon=\"6.5\"><ele/></wpt>\n",
         "  <wpt lat=\"45.5\" lon=\"6.5\"><ele>1200</ele></wpt>\n", true},
        {"an empty ele is no height: filled without --overwrite", "  <wpt lat=\"45.5\" lon=\"6.5\"><ele/></wpt>\n",
         "  <wpt lat=\"45.5\" lon=\"6.5\"><ele>1200</ele></wpt>\n", false},
        {"... and so is a blank one", "  <wpt lat=\"45.5\" lon=\"6.5\"><ele> \n </ele></wpt>\n",
         "  <wpt lat=\"45.5\" lon=\"6.5\"><ele>1200</ele></wpt>\n", false},
        {"a longitude west of -180 wraps round", "  <wpt lat=\"45.5\" lon=\"-353.5\"/>\n",
         "  <wpt lat=\"45.5\" lon=\"-353.5\"><ele>1200</ele></wpt>\n", false},
        {"a sign too many is no coordinate", "  <wpt lat=\"+-45.5\" lon=\"6.5\"/>\n",
         "  <wpt lat=\"+-45.5\" lon=\"6.5\"/>\n", false},
        {"an ele of another namespace is not the point's",
         "  <wpt lat=\"45.5\" lon=\"6.5\"><extensions><x:ele>9</x:ele></extensions></wpt>\n",
         "  <wpt lat=\"45.5\" lon=\"6.5\"><ele>1200</ele><extensions><x:ele>9</x:ele></extensions></wpt>\n", false},
        {"a point in a missing tile keeps what it had", "  <wpt lat=\"45.5\" lon=\"7.5\"><ele>3</ele></wpt>\n",
         "  <wpt lat=\"45.5\" lon=\"7.5\"><ele>3</ele></wpt>\n", true},
        {"attributes in another order, single quotes", "  <wpt lon='6.5' lat='45.5'></wpt>\n",
         "  <wpt lon='6.5' lat='45.5'><ele>1200</ele></wpt>\n", false},
    };
    for (const auto& c : cases)
    {
        PointsReport report;
        const std::string input = head + c.body + "</gpx>\n";
        const std::string output =
            Run(input, PointsJob::Kind::Gpx, report, [&](PointsJob& j) { j.overwrite = c.overwrite; });
        EXPECT_EQ(output, head + c.expected + "</gpx>\n") << c.what;
        // A second check that does not depend on the expected text written by hand: with the
        // heights left out, input and output must read the same.
        EXPECT_EQ(ReadWithoutEle(output), ReadWithoutEle(input)) << c.what;
    }
}

TEST_F(PointsTest, GpxOneZeroWithPrefixesAndATrackAcrossAMissingTile)
{
    // GPX 1.0, its elements prefixed: the new ele takes the point's prefix.
    // The track climbs 10 m and falls 5 m as recorded; on the terrain it
    // goes 1200, 1500, then into N45E007, which is missing.
    const std::string input =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
        "<g:gpx version=\"1.0\" creator=\"K\xF6nig\" xmlns:g=\"http://www.topografix.com/GPX/1/0\">\n"
        " <g:trk><g:trkseg>\n"
        "  <g:trkpt lat=\"45.5\" lon=\"6.5\"><g:ele>100</g:ele></g:trkpt>\n"
        "  <g:trkpt lat=\"45.25\" lon=\"6.5\"><g:ele>110</g:ele></g:trkpt>\n"
        "  <g:trkpt lat=\"45.25\" lon=\"7.5\"><g:ele>105</g:ele></g:trkpt>\n"
        "  <g:trkpt lat=\"45.25\" lon=\"6.75\"/>\n"
        " </g:trkseg></g:trk>\n"
        "</g:gpx>\n";
    PointsReport report;
    // Overwriting is on, so the recorded 100 and 110 are replaced. The byte F6 in the creator
    // attribute is not valid UTF-8 and has to come through untouched, as the file declares
    // ISO-8859-1.
    const std::string output = Run(input, PointsJob::Kind::Gpx, report, [](PointsJob& j) { j.overwrite = true; });
    EXPECT_EQ(output, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                      "<g:gpx version=\"1.0\" creator=\"K\xF6nig\" xmlns:g=\"http://www.topografix.com/GPX/1/0\">\n"
                      " <g:trk><g:trkseg>\n"
                      "  <g:trkpt lat=\"45.5\" lon=\"6.5\"><g:ele>1200</g:ele></g:trkpt>\n"
                      "  <g:trkpt lat=\"45.25\" lon=\"6.5\"><g:ele>1500</g:ele></g:trkpt>\n"
                      "  <g:trkpt lat=\"45.25\" lon=\"7.5\"><g:ele>105</g:ele></g:trkpt>\n"
                      "  <g:trkpt lat=\"45.25\" lon=\"6.75\"><g:ele>1800</g:ele></g:trkpt>\n"
                      " </g:trkseg></g:trk>\n"
                      "</g:gpx>\n");
    EXPECT_EQ(report.points, 4u);
    EXPECT_EQ(report.heights, 3u);
    // The point in the missing tile counts as one without a height although its old value of 105
    // stays in the file. So the result is not complete, and "kept as they were" is 0.
    EXPECT_EQ(report.inMissingTiles, 1u);
    EXPECT_FALSE(report.Complete());
    EXPECT_EQ(report.missingTiles, std::vector<wxString>{"N45E007.hgt"});
    ASSERT_TRUE(report.hasTrack);
    // The fourth point had no height in the input, so the figures before come from three points:
    // up 10 from 100 to 110, down 5 to 105.
    EXPECT_EQ(report.climbBefore, 10);   // 100, 110, 105
    EXPECT_EQ(report.descentBefore, 5);
    // The kept 105 takes part in the new profile: 1200 to 1500 climbs 300, 1500 to 105 descends
    // 1395, and 105 to 1800 climbs 1695, which makes 1995 up and 1395 down.
    EXPECT_EQ(report.climbAfter, 300 + 1695);   // 1200, 1500, 105 kept, 1800
    EXPECT_EQ(report.descentAfter, 1395);
    const std::vector<wxString> lines = report.Lines(PointsJob::Kind::Gpx);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "4 points: 3 given a height, 0 kept as they were, 1 without a height");
    EXPECT_EQ(lines[1], "1 in missing tiles: N45E007.hgt");
    EXPECT_EQ(lines[2], "tracks: climb 10 m and descent 5 m before, 1995 m and 1395 m after");
}

TEST_F(PointsTest, ALongTrackStreamsThroughWhateverTheChunks)
{
    // A hundred thousand points, about 8 MB: many chunks, points split
    // between them, every one given its height.
    // A new segment every 7,000 points: the climb restarts there, wherever
    // the chunks end.
    std::string input = "<?xml version=\"1.0\"?>\n<gpx xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg>\n";
    HGTList tiles;
    tiles.m_folder = dir.File("tiles");
    // The expected climb and descent are built up here from the reference lookup, independently of
    // the reader.
    double climb = 0, descent = 0, last = 0;
    bool started = false;
    for (int k = 0; k < 100000; ++k)
    {
        if (k > 0 && k % 7000 == 0)
        {
            input += "</trkseg><trkseg>\n";
            // The first point of a segment has nothing to be compared with, so the step across the
            // gap between two segments counts neither as climb nor as descent.
            started = false;
        }
        input += "<trkpt lat=\"" + Lat(k % 1201) + "\" lon=\"" + Lon(k % 997) +
                 "\"><time>2026-01-01T00:00:00Z</time><!-- point --></trkpt>\n";
        // The lookup gets the same six-decimal text turned back into numbers, and so the same
        // slightly shifted points that the reader sees.
        const int h = tiles.GetAltitude(std::stod(Lat(k % 1201)), std::stod(Lon(k % 997)));
        // A point in the void is passed over without touching `last`, so the next height is
        // compared with the one before the void.
        if (h == HGT_VOID)
            continue;
        if (started)
        {
            climb += std::max(0, h - static_cast<int>(last));
            descent += std::max(0, static_cast<int>(last) - h);
        }
        started = true;
        last = h;
    }
    input += "</trkseg></trk></gpx>\n";
    PointsReport report;
    const std::string output = Run(input, PointsJob::Kind::Gpx, report);
    EXPECT_EQ(report.points, 100000u);
    EXPECT_EQ(report.heights + report.noData, 100000u);
    // Row and column are both 100 only at k = 100, since 1201 and 997 have no common factor and
    // their product is far above 100,000. The points just before and after, one sample away along
    // the diagonal, can touch the void through the rounding of their coordinates.
    EXPECT_LE(report.noData, 2u);   // the void at row 100, column 100
    EXPECT_EQ(ReadWithoutEle(output), ReadWithoutEle(input));
    EXPECT_EQ(report.climbAfter, climb);
    EXPECT_EQ(report.descentAfter, descent);
    // One size just above 64 KiB and one far below it, so that both ways of parsing are covered.
    // Neither divides the length of a point, so the cuts fall at changing places inside the tags.
    for (const std::size_t chunk : {std::size_t(65537), std::size_t(777)})
    {
        PointsReport direct;
        // The strings are compared inside EXPECT_TRUE so that a failure does not print two texts
        // of several megabytes.
        EXPECT_TRUE(FedInChunks(PointsJob::Kind::Gpx, input, chunk, direct) == output) << "chunks of " << chunk;
        EXPECT_EQ(direct.heights, report.heights);
        EXPECT_EQ(direct.climbAfter, report.climbAfter);
    }
    // Accounts for every byte added: 11 for the pair of tags and the characters of each height, so
    // <ele>1200</ele> adds 15. It works out because the points here have their first child on the
    // same line, and so no indentation is added.
    EXPECT_EQ(output.size() - input.size(), report.heights * std::string("<ele></ele>").size() +
                                                [&] {
                                                    std::size_t digits = 0;
                                                    for (std::size_t at = output.find("<ele>"); at != std::string::npos;
                                                         at = output.find("<ele>", at + 1))
                                                        digits += output.find('<', at + 5) - (at + 5);
                                                    return digits;
                                                }());
}

TEST_F(PointsTest, ALongTableComesBackWholeWhateverTheChunks)
{
    // About 3 MB of records of every kind, so that records, quoted line
    // ends and line endings fall across chunks, whether a chunk is read on
    // a second thread (1 MB, 65,537 bytes) or on this one (1,000 bytes).
    std::string input = "name,lat,lon\r\n", expected = "name,lat,lon,elevation\r\n";
    std::size_t unreadable = 0;
    for (int k = 0; k < 120000; ++k)
    {
        // Row and column move at different speeds, so neighbouring records differ in height and a
        // swapped pair of lines would show.
        const int i = k % 1201, j = (k * 7) % 1201;
        const std::string at = Lat(i) + "," + Lon(j);
        const std::string height = i >= 99 && i <= 101 && j >= 99 && j <= 101 ? "" : std::to_string(i + j);
        // Five kinds of record in turn: a quoted line break with CR LF, a plain line with LF, an
        // unreadable latitude, a blank line, and a plain one whose ending is left out at the very
        // end. The endings are mixed on purpose, since each line must keep its own.
        switch (k % 5)
        {
        case 0:
            input += "\"multi\nline, quoted\"," + at + "\r\n";
            expected += "\"multi\nline, quoted\"," + at + "," + height + "\r\n";
            break;
        case 1:
            input += "plain," + at + "\n";
            expected += "plain," + at + "," + height + "\n";
            break;
        case 2:
            input += "bad,north," + Lon(j) + "\n";
            expected += "bad,north," + Lon(j) + ",\n";
            ++unreadable;
            break;
        case 3:
            input += "\n";
            expected += "\n";
            break;
        default:
            input += "x," + at;   // the last record may have no line ending
            expected += "x," + at + "," + height;
            // The last record, k = 119,999, leaves 4 when divided by 5 and so is of this kind: the
            // table ends without a line end, and none may be added.
            if (k + 1 < 120000)
            {
                input += "\n";
                expected += "\n";
            }
        }
    }
    PointsReport report;
    const std::string output = Csv(input, report);
    // On a failure only the position of the first difference is reported, not megabytes of table.
    EXPECT_TRUE(output == expected) << "the output differs from byte " << [&] {
        std::size_t k = 0;
        while (k < output.size() && k < expected.size() && output[k] == expected[k])
            ++k;
        return k;
    }();
    EXPECT_EQ(report.unreadable, unreadable);
    // Blank lines are not points, and unreadable records are counted apart. That leaves three
    // kinds out of five, 120,000 × 3 / 5 = 72,000.
    EXPECT_EQ(report.points, 72000u);

    for (const std::size_t chunk : {std::size_t(65537), std::size_t(1000)})
    {
        PointsReport direct;
        EXPECT_TRUE(FedInChunks(PointsJob::Kind::Csv, input, chunk, direct) == output) << "chunks of " << chunk;
        // Quoted line breaks make line numbers run ahead of record numbers, so equal lists show
        // that the count of lines survives the cuts too.
        EXPECT_EQ(direct.unreadableLines, report.unreadableLines);
        EXPECT_EQ(direct.heights, report.heights);
    }
}

TEST_F(PointsTest, AGpxPointsLineCountsEveryKindOfLineEnd)
{
    // Lines ended by LF, CR LF and CR alone, one point a line and some of
    // them unreadable: each is reported on its own line, however the input
    // is cut into chunks (a CR and its LF in two of them included).
    const char* const ends[] = {"\n", "\r\n", "\r"};
    std::string input = "<?xml version=\"1.0\"?>\r\n<gpx xmlns=\"http://www.topografix.com/GPX/1/1\">\n<trk><trkseg>\r";
    std::vector<std::size_t> expected;
    std::size_t line = 4;
    for (int k = 0; k < 80; ++k, ++line)
    {
        // One point in four has a word for a latitude, which makes 20 of the 80. The size test
        // below keeps the expected list within the number of lines a report names.
        const bool unreadable = k % 4 == 1;
        if (unreadable && expected.size() < PointsReport::kUnreadableNamed)
            expected.push_back(line);
        // Some points are indented and others start right after the line end, so the line has to
        // be right for a tag in either place.
        input += std::string(k % 5 < 2 ? "  " : "") + "<trkpt lat=\"" + (unreadable ? std::string("north") : Lat(k)) +
                 "\" lon=\"" + Lon(k) + "\"/>" + ends[k % 3];
    }
    input += "</trkseg></trk></gpx>\n";
    PointsReport report;
    const std::string output = Run(input, PointsJob::Kind::Gpx, report);
    EXPECT_EQ(report.unreadable, 20u);
    EXPECT_EQ(report.unreadableLines, expected);
    // With chunks of one byte each CR is cut from its LF. The reader must remember the CR, or the
    // pair would count as two lines and all later numbers would be too high.
    for (const std::size_t chunk : {std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(61)})
    {
        PointsReport direct;
        EXPECT_TRUE(FedInChunks(PointsJob::Kind::Gpx, input, chunk, direct) == output) << "chunks of " << chunk;
        EXPECT_EQ(direct.unreadableLines, expected) << "chunks of " << chunk;
    }
}

TEST_F(PointsTest, WhatIsNotAGpxFileIsRefused)
{
    struct Case { std::string input, problem; };
    // The opening gpx tag is 47 bytes long, which is where the 47 in two messages comes from; in
    // the second of them the point opens there. The UTF-16 text needs its length given, as it
    // contains zero bytes. In the last input each entity repeats the one before it ten times, from
    // 10 characters for a to 100 million for h, so the parser is expected to give up with an
    // error; the column where it does so is left open.
    const Case cases[] = {
        {"<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document/></kml>",
         "not a GPX file: its root element is <kml>"},
        {"<gpx xmlns=\"http://www.topografix.com/GPX/1/1\">\n<wpt lat=\"1\" lon=\"2\">\n</gpx>",
         "not well-formed XML at line 3, column 3: mismatched tag"},
        {"", "not well-formed XML at line 1, column 1: no element found"},
        {std::string("\xFF\xFE<\0g\0", 6), "a GPX file in UTF-16 cannot be rewritten here; save it as UTF-8 first"},
        // Megabytes with no tag: refused, not held and copied a chunk at a time.
        {"<gpx xmlns=\"http://www.topografix.com/GPX/1/1\">" + std::string(17u << 20, ' ') + "</gpx>",
         "more than 16 MB without a tag after byte 47: not a GPX file that can be rewritten here"},
        {"<gpx xmlns=\"http://www.topografix.com/GPX/1/1\"><wpt lat=\"45.5\" lon=\"6.5\"><desc>" +
             std::string(17u << 20, 'a') + "</desc></wpt></gpx>",
         "more than 16 MB without a tag after byte 47"},
        // Entities that hold markup would put points or <ele> where the input
        // has only a reference.
        {"<!DOCTYPE gpx [<!ENTITY pt \"<trkpt lat='45.5' lon='6.5'></trkpt>\">]>"
         "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg>&pt;</trkseg></trk></gpx>",
         "its DOCTYPE declares the entity pt, which holds markup"},
        {"<!DOCTYPE gpx [<!ENTITY e \"<ele>5</ele>\">]>"
         "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\"><wpt lat=\"45.5\" lon=\"6.5\">&e;</wpt></gpx>",
         "its DOCTYPE declares the entity e, which holds markup"},
        {"<!DOCTYPE gpx [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
         "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">"
         "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\"><!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\">]>"
         "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\"><wpt lat=\"1\" lon=\"2\"><name>&h;</name></wpt></gpx>",
         "not well-formed XML at line 1, column"},
    };
    for (const auto& c : cases)
    {
        PointsReport report;
        log.Clear();
        Run(c.input, PointsJob::Kind::Gpx, report, {}, PointsOutcome::Failed);
        const std::vector<LoggedRecord> errors = log.At(wxLOG_Error);
        ASSERT_FALSE(errors.empty()) << c.problem;
        // Only the start is compared, since some of the expected texts leave out the end of the
        // message. The last error is taken because others may have been logged before it.
        EXPECT_TRUE(errors.back().text.StartsWith("Error: " + dir.File("in.gpx") + ": " + c.problem))
            << errors.back().text;
        EXPECT_FALSE(wxFileName::FileExists(dir.File("out.gpx")));
    }
}

TEST(PointNumbersTest, ReadNumberGivesFromCharsDoubleBitForBit)
{
    // The quick path for short decimals and from_chars for the rest must
    // give the same double: compared on written coordinates of every
    // length, and on forms only from_chars takes.
    const std::vector<std::string> table = {"45", "-0", "0.", ".5", "-.5", "5.", "45.000000", "000045.12",
                                            "123456789012345", "1234567890.12345", "1234567890123456",
                                            "0.1234567890123456789", "4.5e1", "1e-7", "-179.999999", "9007199254740993"};
    auto same = [](const std::string& text) {
        double quick = -1, exact = -1;
        const bool read = Coordinates::ReadNumber(text.data(), text.data() + text.size(), quick);
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), exact);
        EXPECT_TRUE(read) << text;
        EXPECT_TRUE(error == std::errc() && end == text.data() + text.size()) << text;
        // The bytes are compared because == takes -0 and 0 for equal, and "-0" is one of the
        // texts.
        EXPECT_EQ(std::memcmp(&quick, &exact, sizeof quick), 0) << text << ": " << quick << " against " << exact;
    };
    for (const std::string& text : table)
        same(text);
    std::mt19937_64 random(11);
    for (int k = 0; k < 200000; ++k)
    {
        char text[64];
        // Between 0 and 15 decimals on values from -180 up to 180, so the texts run from a few
        // digits to more than a double can hold.
        const int decimals = static_cast<int>(random() % 16);
        const double value = (static_cast<double>(random() % 360000000000ULL) / 1e9 - 180.0);
        std::snprintf(text, sizeof text, "%.*f", decimals, value);
        same(text);
    }
    // The whole text has to be a number: reading "1..2" as 1 and stopping there is not enough.
    // Forms that from_chars itself would accept, such as nan and inf, are refused as well, and so
    // is 1e999, which is beyond the range of a double.
    for (const char* refused : {"", "-", ".", "1..2", "1.2.3", "45,5", "1e", "nan", "inf", "1e999", "--1", "0x10"})
    {
        // Starts at a value that none of the texts spell, to show that a refusal leaves the
        // caller's variable as it was.
        double value = 7;
        EXPECT_FALSE(Coordinates::ReadNumber(refused, refused + std::strlen(refused), value)) << refused;
        EXPECT_EQ(value, 7) << refused;
    }
}

TEST_F(PointsTest, AFolderGoneDuringARunIsReportedOnceAndEndsTheHeights)
{
    PointHeights heights(dir.File("tiles"), Interpolation::Bilinear);
    PointsReport report;
    // This first lookup brings the tile into memory. Later points could be answered from there
    // without touching the disk, so only the check of the folder can notice that it is gone.
    ASSERT_TRUE(heights.Lookup(45.5, 6.5, report));
    ASSERT_TRUE(wxRenameFile(dir.File("tiles"), dir.File("moved")));
    // The folder is asked after about every few thousand points, not at each.
    std::optional<double> last;
    // Twice the interval makes certain that at least one check falls into the loop, wherever the
    // counter stood at its start.
    for (unsigned k = 0; k < 2 * PointHeights::kFolderCheckInterval; ++k)
        last = heights.Lookup(45.5, 6.5, report);
    EXPECT_TRUE(heights.FolderGone());
    EXPECT_FALSE(last);
    EXPECT_GT(report.noData, 0u);
    // Lookups made after the folder was found missing are still counted, as points without data,
    // so no point drops out of the report. The extra 1 is the lookup before the rename.
    EXPECT_EQ(report.heights + report.noData, 1 + 2 * PointHeights::kFolderCheckInterval);
    EXPECT_EQ(log.At(wxLOG_Error).size(), 1u);
    EXPECT_TRUE(log.Has(wxLOG_Error, "Error: Invalid Path to SRTM HGT Files: " + dir.File("tiles")));
}

TEST_F(PointsTest, EntitiesOfPlainTextAreReadAsExpatExpandsThem)
{
    // A name or a number from an entity is text, not markup: the points
    // stay where the input's bytes have them.
    const std::string input = "<!DOCTYPE gpx [<!ENTITY who \"a walker\"><!ENTITY h \"5\">]>\n"
                              "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\"><wpt lat=\"45.5\" lon=\"6.5\">"
                              "<ele>&h;</ele><name>&who;</name></wpt><wpt lat=\"45.5\" lon=\"6.5\"/></gpx>\n";
    PointsReport report;
    EXPECT_EQ(Run(input, PointsJob::Kind::Gpx, report),
              "<!DOCTYPE gpx [<!ENTITY who \"a walker\"><!ENTITY h \"5\">]>\n"
              "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\"><wpt lat=\"45.5\" lon=\"6.5\">"
              "<ele>&h;</ele><name>&who;</name></wpt><wpt lat=\"45.5\" lon=\"6.5\"><ele>1200</ele></wpt></gpx>\n");
    // The first point's height is a reference to an entity worth 5, which counts as a height and
    // is kept. The second point had none and is given 1200.
    EXPECT_EQ(report.kept, 1u);
    EXPECT_EQ(report.heights, 1u);
    // With overwriting on, the reference inside the ele goes with the old text, while its
    // declaration in the DOCTYPE stays. The report is reset in the call itself, so the counts of
    // the first run are not carried over.
    EXPECT_EQ(Run(input, PointsJob::Kind::Gpx, report = PointsReport(), [](PointsJob& j) { j.overwrite = true; }),
              "<!DOCTYPE gpx [<!ENTITY who \"a walker\"><!ENTITY h \"5\">]>\n"
              "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\"><wpt lat=\"45.5\" lon=\"6.5\">"
              "<ele>1200</ele><name>&who;</name></wpt><wpt lat=\"45.5\" lon=\"6.5\"><ele>1200</ele></wpt></gpx>\n");
}

TEST_F(PointsTest, AUtf16TrackIsRefusedHoweverItsFirstBytesArrive)
{
    // A pipe may give one byte at a time: the encoding waits for two.
    const std::string utf16("\xFF\xFE<\0g\0p\0x\0", 10);
    for (std::size_t chunk : {std::size_t(1), std::size_t(2), std::size_t(3)})
    {
        PointHeights heights(dir.File("tiles"), Interpolation::Bilinear);
        std::string bytes;
        char* buffer = nullptr;
        std::size_t length = 0;
        std::FILE* fp = ::open_memstream(&buffer, &length);
        PointsReport report;
        {
            TextSink out(fp);
            GpxHeights reader(heights, out, report, false);
            bool fed = true;
            for (std::size_t at = 0; fed && at < utf16.size(); at += chunk)
                fed = reader.Feed(utf16.data() + at, std::min(chunk, utf16.size() - at));
            // The refusal may come from Feed or only from Finish, depending on the chunk size;
            // either will do, as long as the problem is the same.
            EXPECT_FALSE(fed && reader.Finish()) << chunk;
            EXPECT_EQ(reader.Problem(), "a GPX file in UTF-16 cannot be rewritten here; save it as UTF-8 first");
            out.Flush();
        }
        std::fclose(fp);
        // Nothing may reach the output before the encoding is known, so even the bytes accepted
        // one at a time must not have been copied through.
        EXPECT_EQ(length, 0u) << "nothing written, in chunks of " << chunk;
        std::free(buffer);
    }
    // A whole GPX file fed a byte at a time is rewritten as fed whole.
    const std::string gpx = "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\"><wpt lat=\"45.5\" lon=\"6.5\"/></gpx>";
    // Two reports, as the two calls below are arguments of one macro and each needs counts of its
    // own.
    PointsReport a, b;
    EXPECT_EQ(FedInChunks(PointsJob::Kind::Gpx, gpx, 1, a), FedInChunks(PointsJob::Kind::Gpx, gpx, gpx.size(), b));
}

TEST_F(PointsTest, ColumnsChosenByNameOrNumberAndHeightsReplacedWhenAsked)
{
    // The job in a case only carries options; the three that matter are copied out of it below.
    struct Case { const char* what; std::string input, output; PointsJob adjust; PointsOutcome outcome; };
    PointsJob byNumber;
    byNumber.latColumn = "3";
    byNumber.lonColumn = "2";
    PointsJob byName;
    byName.latColumn = "Breite";
    // The blanks around the name are ignored and ASCII letters match in either case, so this finds
    // the header cell "Länge". The letter ä itself is written alike in both.
    byName.lonColumn = wxString::FromUTF8(" L\xC3\xA4NGE ");   // ASCII letters in any case
    PointsJob overwrite;
    overwrite.overwrite = true;
    PointsJob absent;
    absent.latColumn = "north";
    // In the second case the first record starts with an x but is data, not a header, as the
    // chosen columns hold the numbers 45,5 and 6,25; that is row 600, column 300, hence 900. In
    // the two failing cases the output is expected to be empty, meaning that no file was written.
    const Case cases[] = {
        {"by number, from 1", "a,b,c\n1,6.5,45.5\n", "a,b,c,elevation\n1,6.5,45.5,1200\n", byNumber,
         PointsOutcome::Done},
        {"by number, no header", "x;6,25;45,5\n", "x;6,25;45,5;900\n", byNumber, PointsOutcome::Done},
        {"by name, any letter case", "Ort;L\xC3\xA4nge;Breite\nA;6.25;45.5\n", "Ort;L\xC3\xA4nge;Breite;elevation\nA;6.25;45.5;900\n",
         byName, PointsOutcome::Done},
        {"the own column's heights replaced", "lat,lon,ele\n45.5,6.5,3\n45.5,6.25,\n",
         "lat,lon,ele\n45.5,6.5,1200\n45.5,6.25,900\n", overwrite, PointsOutcome::Done},
        {"a name the header lacks", "lat,lon\n45.5,6.5\n", "", absent, PointsOutcome::Failed},
        {"a name without a header", "45.5,6.5\n", "", absent, PointsOutcome::Failed},
    };
    for (const Case& c : cases)
    {
        PointsReport report;
        log.Clear();
        EXPECT_EQ(Run(c.input, PointsJob::Kind::Csv, report,
                      [&](PointsJob& j) {
                          // Only single options are taken over. Assigning the whole job would wipe
                          // the folder and the paths that Run has just set.
                          j.latColumn = wxString::FromUTF8(c.adjust.latColumn.utf8_str());
                          j.lonColumn = wxString::FromUTF8(c.adjust.lonColumn.utf8_str());
                          j.overwrite = c.adjust.overwrite;
                      },
                      c.outcome),
                  c.output)
            << c.what;
    }
    // The log is cleared before each case, so this looks at the last one only. The case without a
    // header has to stay at the end of the table.
    EXPECT_TRUE(log.Has(wxLOG_Error, "Error: " + dir.File("in.csv") + ": the first line is no header, so no column "
                                                                       "can be found by its name"));
    // What was kept is counted as kept.
    PointsReport report;
    Run("lat,lon,elevation\n45.5,6.5,3\n45.5,6.25,\n", PointsJob::Kind::Csv, report);
    EXPECT_EQ(report.kept, 1u);
    EXPECT_EQ(report.heights, 1u);
    EXPECT_EQ(report.Lines(PointsJob::Kind::Csv)[0], "2 points: 1 with a height, 1 kept as they were, 0 without one");
}

TEST_F(PointsTest, PointsCyclingOverMoreTilesThanMemoryHoldsLoadEachTileOnceAChunk)
{
    // Six tiles in turn, with room for two: in order, every point would
    // load a tile; a tile at a time, each loads once.
    for (int k = 0; k < 6; ++k)
        ASSERT_EQ(link(dir.File("tiles/N45E006.hgt").fn_str(), dir.File(wxString::Format("tiles/N44E%03d.hgt", 10 + k)).fn_str()),
                  0);
    std::string input = "lat,lon\n", gpx = "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg>\n";
    std::vector<std::pair<double, double>> points;
    for (int p = 0; p < 3000; ++p)
    {
        // The longitude moves to the next of the six tiles with every point. The fractions are
        // sixteenths of a degree, which six decimals write exactly and which fall on every 75th
        // sample, so neither rounding nor interpolation blurs the comparison.
        const double lat = 44.25 + (p % 7) / 16.0, lon = 10 + p % 6 + (p % 11) / 16.0;
        points.emplace_back(lat, lon);
        input += std::to_string(lat) + "," + std::to_string(lon) + "\n";
        gpx += "<trkpt lat=\"" + std::to_string(lat) + "\" lon=\"" + std::to_string(lon) + "\"/>\n";
    }
    gpx += "</trkseg></trk></gpx>\n";
    HGTList lookup;
    lookup.m_folder = dir.File("tiles");
    for (const PointsJob::Kind kind : {PointsJob::Kind::Csv, PointsJob::Kind::Gpx})
    {
        // Room for two tiles of 1201 by 1201 samples at two bytes each.
        PointHeights heights(dir.File("tiles"), Interpolation::Bilinear, 2 * 1201 * 1201 * 2);
        char* buffer = nullptr;
        std::size_t length = 0;
        std::FILE* fp = ::open_memstream(&buffer, &length);
        PointsReport report;
        {
            TextSink out(fp);
            // The base class is enough here, as both readers are fed and finished in the same way.
            std::unique_ptr<PointsReader> reader;
            if (kind == PointsJob::Kind::Csv)
                reader = std::make_unique<CsvHeights>(heights, out, report, false);
            else
                reader = std::make_unique<GpxHeights>(heights, out, report, false);
            const std::string& text = kind == PointsJob::Kind::Csv ? input : gpx;
            // The whole text goes in with one call, and so as one chunk; the load count below
            // depends on that.
            ASSERT_TRUE(reader->Feed(text.data(), text.size()) && reader->Finish());
            out.Flush();
        }
        std::fclose(fp);
        const std::string output(buffer, length);
        std::free(buffer);
        // Looked up in the order of the input, up to 3,000 loads would be needed, as each tile is
        // dropped before its turn comes again. Grouped by tile within the chunk it is one load
        // each.
        EXPECT_EQ(heights.Tiles().Loads(), 6u) << (kind == PointsJob::Kind::Csv ? "csv" : "gpx");
        EXPECT_EQ(report.heights, 3000u);
        // The heights are the lookup's, in the input's order.
        std::size_t at = 0;
        for (const auto& [lat, lon] : points)
        {
            const std::string h = std::to_string(lookup.GetAltitude(lat, lon));
            // The search goes on from the last match and not from the beginning, so a height
            // written out of order is not found and fails the test.
            at = output.find(kind == PointsJob::Kind::Csv ? "," + h + "\n" : "<ele>" + h + "</ele>", at);
            ASSERT_NE(at, std::string::npos) << lat << ", " << lon;
        }
    }
}

TEST_F(PointsTest, PointsScatteredOverAGeoTiffsBlocksDecodeEachBlockOnceAChunkAndFewerAfter)
{
    // 16 blocks, 8 kept: the points of each chunk, in random order, are
    // looked up a block at a time, and every other chunk the blocks are
    // visited the other way round, starting with the 8 the chunk before
    // ended with. The heights are the lookup's, in the input's order.
    TestGeoTiff raster;
    // 64 by 64 samples in blocks of 16 by 16 make four rows of four blocks, 16 in all.
    raster.rows = raster.columns = 64;
    raster.latitudeStep = raster.longitudeStep = 1 / 64.0;
    raster.block = 16;
    // The heights form a sloping plane: half a metre a row and a quarter of a metre a column.
    // Interpolated values therefore have decimals and change with every small move, so a height
    // given to the wrong point stands out.
    raster.value = [](int i, int j) { return 100 + i * 0.5 + j * 0.25; };
    ASSERT_TRUE(wxFileName::Mkdir(dir.File("cop")));
    ASSERT_TRUE(WriteGeoTiff(dir.File("cop/Copernicus_DSM_COG_10_N45_00_E006_00_DEM.tif"), raster));
    std::mt19937 random(5);
    // Stays clear of the edges of the degree, so no point can belong to a neighbouring tile.
    std::uniform_real_distribution<double> within(0.001, 0.999);
    std::vector<std::string> chunks(3, "");
    std::vector<std::pair<double, double>> points;
    chunks[0] = "lat,lon\n";
    // 2,000 random points to a chunk are enough to touch all 16 blocks each time, on which the
    // count of reads relies.
    for (std::string& chunk : chunks)
        for (int k = 0; k < 2000; ++k)
        {
            const double lat = 45 + within(random), lon = 6 + within(random);
            points.emplace_back(lat, lon);
            chunk += std::to_string(lat) + "," + std::to_string(lon) + "\n";
        }
    PointHeights heights(dir.File("cop"), Interpolation::Bilinear);
    char* buffer = nullptr;
    std::size_t length = 0;
    std::FILE* fp = ::open_memstream(&buffer, &length);
    PointsReport report;
    {
        TextSink out(fp);
        CsvHeights reader(heights, out, report, false);
        // One call to Feed for each chunk, and each chunk ends with a line end, so no record is
        // carried over and the points are grouped just as they were built.
        for (const std::string& chunk : chunks)
            ASSERT_TRUE(reader.Feed(chunk.data(), chunk.size()));
        ASSERT_TRUE(reader.Finish());
        out.Flush();
    }
    std::fclose(fp);
    const std::string output(buffer, length);
    std::free(buffer);
    EXPECT_EQ(report.heights, points.size());
    const std::shared_ptr<TileStore>& store = heights.Tiles().Store();
    const std::shared_ptr<LatticeTile> tile = store->Raster(*store->GetIndex(), 0);
    ASSERT_TRUE(tile);
    // The sum on the next line is worked out for 8 kept blocks. This stops with a clear message if
    // the constant changes, where otherwise the count would fail without a reason.
    ASSERT_EQ(LatticeTile::kKeptBlocks, 8);
    // The first chunk reads all 16 and ends with 8 in memory. The second begins with those 8 and
    // reads the other 8, and the third does the same in the opposite direction: 32 reads for 6,000
    // points.
    EXPECT_EQ(tile->BlockReads(), 16u + 8u + 8u);   // all, then the 8 not kept, twice
    HGTList lookup;
    lookup.m_folder = dir.File("cop");
    lookup.SetRowWindows(false);
    std::size_t at = 0;
    for (const auto& [lat, lon] : points)
    {
        // The coordinates are searched for from the last match on, which checks the order of the
        // lines along with the heights.
        at = output.find(std::to_string(lat) + "," + std::to_string(lon) + ",", at);
        ASSERT_NE(at, std::string::npos) << lat << ", " << lon;
        const std::size_t end = output.find('\n', at);
        // The height is the last cell of the line: from behind the last comma before the line end
        // up to the line end.
        const std::string cell = output.substr(output.rfind(',', end) + 1, end - output.rfind(',', end) - 1);
        // The table has the coordinates to six decimals and the lookup gets the full doubles. That
        // is at most 0.0000005 degrees apart, and at 32 metres a degree from north to south it
        // makes far less than a millimetre, so nearly all of the tolerance is left for how the
        // cell is written.
        EXPECT_NEAR(std::stod(cell), lookup.GetHeight(lat, lon), 0.006) << lat << ", " << lon;
    }
}
