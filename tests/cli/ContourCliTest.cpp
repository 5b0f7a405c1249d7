// kestrome-cli contour as a user runs it: one line across the edges of
// four tiles, one tile alone, the GeoJSON it writes, and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <rapidjson/document.h>
#include <wx/dir.h>
#include <wx/filename.h>

#include "CliRunner.h"
#include "TestSupport.h"

namespace
{
// Runs the contour and relief commands of kestrome-cli on small made-up tiles and checks the exit
// status, the text on the error output and the files written. Before each test the fixture writes
// four tiles of one cone, so the tests can tell from plain geometry which lines, levels and
// extents must come out. Contour output is read back into Feature or OsmData values, which the
// tests compare with that geometry. Refused command lines go into tables of Case instead, which
// ExpectRefused runs one by one.
std::string S(const wxString& s) { return std::string(s.utf8_str()); }

struct Feature
{
    double elevation;
    bool index;
    std::vector<std::pair<double, double>> points;
    // Compares the doubles exactly, so a ring counts as closed only when its last point is written
    // just as its first. The smallest ring has four points: three corners and the first one again.
    bool Closed() const { return points.size() > 3 && points.front() == points.back(); }
};

// The features of a contour GeoJSON file; fails the test when it is not one.
std::vector<Feature> Features(const std::string& text)
{
    rapidjson::Document d;
    d.Parse(text.c_str(), text.size());
    std::vector<Feature> features;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and do not
    // compile in a function that returns one. The check is therefore repeated below to leave by
    // hand with an empty list.
    EXPECT_FALSE(d.HasParseError());
    if (d.HasParseError() || !d.IsObject() || !d.HasMember("features"))
        return features;
    EXPECT_STREQ(d["type"].GetString(), "FeatureCollection");
    for (const auto& f : d["features"].GetArray())
    {
        Feature feature;
        feature.elevation = f["properties"]["elevation"].GetDouble();
        feature.index = f["properties"]["index"].GetBool();
        EXPECT_STREQ(f["geometry"]["type"].GetString(), "LineString");
        // GeoJSON puts longitude before latitude, so in every point `first` is the longitude and
        // `second` the latitude; the range checks in the tests depend on it.
        for (const auto& p : f["geometry"]["coordinates"].GetArray())
            feature.points.emplace_back(p[0].GetDouble(), p[1].GetDouble());
        features.push_back(feature);
    }
    return features;
}

class ContourCliTest : public ::testing::Test
{
protected:
    // gtest builds a new fixture for each test, so each has its own folder and tiles, and output
    // names may be used again from test to test.
    TempDir dir;

    // A cone of 3000 m on the corner the four tiles share (46 N, 7 E),
    // falling 3 m a sample to a plain at 0: every ring crosses the tiles'
    // edges.
    void SetUp() override
    {
        // A fatal failure in SetUp keeps gtest from running the test body, so no test goes on with
        // tiles missing.
        ASSERT_TRUE(wxFileName::Mkdir(dir.File("tiles")));
        for (int south : {45, 46})
            for (int west : {6, 7})
                ASSERT_TRUE(WriteTile(dir.File(wxString::Format("tiles/N%02dE%03d.hgt", south, west)), 1201,
                                      [=](int i, int j) {
                                          // Sample offsets from the summit, with row 0 at the
                                          // tile's north edge and column 0 at its west edge. In
                                          // N45E006, row 0 and column 1200 give y = 0 and x = 0;
                                          // in N46E007 the same point is row 1200 and column 0.
                                          // Neighbouring tiles so hold equal heights along their
                                          // shared edge, without which the rings would break
                                          // there.
                                          const double y = (south + 1 - 46) * 1200.0 - i, x = (west - 7) * 1200.0 + j;
                                          // The slope reaches 0 at 1000 samples from the summit,
                                          // inside the 1200 of a tile, so no ring runs off the
                                          // outer edge. Further out the formula goes negative,
                                          // about -2091 at the far corner, and is cut to 0. The 0L
                                          // matches the long that lround returns, as std::max
                                          // needs both of one type.
                                          return static_cast<int>(std::max(0L, std::lround(3000 - 3 * std::hypot(x, y))));
                                      }));
    }
    std::string Tiles() { return S(dir.File("tiles")); }

    /// A command line refused: its exit status and what it says.
    struct Case
    {
        std::vector<std::string> args;
        // 2 for a command line that is wrong in itself, 1 for one that reads well but fails when
        // run, such as on a folder that does not exist.
        int status;
        const char* said;
    };
    /// Each case exits as it says and writes no `output`.
    void ExpectRefused(const std::vector<Case>& cases, const char* output)
    {
        // The checks are EXPECTs, so one failing case does not hide those after it; the last
        // argument is printed to tell which case it was.
        for (const Case& c : cases)
        {
            const CliRun run = RunCli(c.args);
            EXPECT_EQ(run.status, c.status) << c.args.back() << "\n" << run.err;
            EXPECT_NE(run.err.find(c.said), std::string::npos) << c.said << "\n" << run.err;
            EXPECT_FALSE(wxFileName::FileExists(dir.File(output))) << output;
        }
    }
};
}

TEST_F(ContourCliTest, ARingAcrossFourTilesIsOneClosedLine)
{
    const std::string out = S(dir.File("c.geojson"));
    const CliRun run = RunCli({"contour", Tiles(), out, "--interval=100", "--top=47", "--left=6", "--bottom=45",
                               "--right=8", "--quiet"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<Feature> features = Features(ReadFileBytes(dir.File("c.geojson")));
    // Keys are doubles, but the levels are whole numbers, which a double holds exactly, so looking
    // them up with an int finds them.
    std::map<double, int> rings;
    for (const Feature& f : features)
    {
        EXPECT_TRUE(f.Closed()) << f.elevation << " m: a piece, not a ring";
        ++rings[f.elevation];
        // No --index is given here, so this pins the default: every fifth level, which at 100 m
        // apart means 500, 1000 and so on.
        EXPECT_EQ(f.index, std::fmod(f.elevation, 500) == 0) << f.elevation;
    }
    // 100 m to 2900 m, one ring each; nothing crosses 0 m (the plain is on it).
    for (int level = 100; level <= 2900; level += 100)
        EXPECT_EQ(rings[level], 1) << level;
    // The lookups above have already added any missing level with a count of 0, so this line
    // catches the opposite: a level that should not be there, such as 0 or 3000.
    EXPECT_EQ(rings.size(), 29u);
    // Two tiles of 1201 samples share one row or column, so a side has 2 * 1201 - 1 = 2401
    // samples. The summary is expected even with --quiet.
    EXPECT_NE(run.err.find("c.geojson: 29 lines (29 closed), every 100 m, on a lattice of 2401 x 2401 samples"),
              std::string::npos)
        << run.err;
}

TEST_F(ContourCliTest, OneTileIsTracedWholeOnItsOwnLattice)
{
    const std::string out = S(dir.File("one.geojson"));
    const CliRun run = RunCli({"contour", S(dir.File("tiles/N45E006.hgt")), out, "--interval=250", "--index=2", "-q"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<Feature> features = Features(ReadFileBytes(dir.File("one.geojson")));
    ASSERT_FALSE(features.empty());
    for (const Feature& f : features)
    {
        // A quarter of each ring, from the tile's northern edge to its eastern one.
        EXPECT_FALSE(f.Closed());
        // Every second level at 250 m apart is an index line: 500 and 1000 are, 250 and 750 are
        // not.
        EXPECT_EQ(f.index, std::fmod(f.elevation, 500) == 0) << f.elevation;
        for (const auto& p : f.points)
        {
            EXPECT_TRUE(p.first >= 6 && p.first <= 7 && p.second >= 45 && p.second <= 46)
                << p.first << ", " << p.second;
        }
    }
    EXPECT_NE(run.err.find("on a lattice of 1201 x 1201 samples"), std::string::npos) << run.err;
}

TEST_F(ContourCliTest, SimplifiedLinesKeepTheirEndsAndAreFewerPoints)
{
    const std::string tile = S(dir.File("tiles/N46E007.hgt"));
    ASSERT_EQ(RunCli({"contour", tile, S(dir.File("a.geojson")), "--interval=500", "-q"}).status, 0);
    ASSERT_EQ(RunCli({"contour", tile, S(dir.File("b.geojson")), "--interval=500", "--simplify=30", "-q"}).status, 0);
    const auto plain = Features(ReadFileBytes(dir.File("a.geojson")));
    const auto simple = Features(ReadFileBytes(dir.File("b.geojson")));
    // Must stop the test when it fails, as the loop uses one index for both lists. It also relies
    // on both runs writing their lines in the same order.
    ASSERT_EQ(plain.size(), simple.size());
    std::size_t before = 0, after = 0;
    for (std::size_t k = 0; k < plain.size(); ++k)
    {
        // Exact equality: simplifying may drop points between the ends but not move the ends, so a
        // line cut at the tile's edge still stops there.
        EXPECT_EQ(plain[k].points.front(), simple[k].points.front());
        EXPECT_EQ(plain[k].points.back(), simple[k].points.back());
        before += plain[k].points.size();
        after += simple[k].points.size();
    }
    // Less than a quarter of the points may remain: of 1000, at most 249.
    EXPECT_LT(after * 4, before) << after << " of " << before;
}

TEST_F(ContourCliTest, AnAreaBeyondTheTilesIsSaidAndLeftBlank)
{
    // The top edge lies half a degree north of the tiles, which end at 47 N. The run still
    // succeeds; the gap is only reported.
    const CliRun run = RunCli({"contour", Tiles(), S(dir.File("c.geojson")), "--interval=100", "--top=47.5",
                               "--left=6", "--bottom=45", "--right=8", "--resolution=0.005", "-q"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("part of the area lies in no tile of the folder: no line is drawn there"),
              std::string::npos)
        << run.err;
    // The 100 m ring, the widest, reaches about 967 samples or 0.81 degrees north of the summit,
    // to 46.81 N. A point above 47 could only come from drawing lines in the blank, for instance
    // by taking its missing samples for heights.
    for (const Feature& f : Features(ReadFileBytes(dir.File("c.geojson"))))
        for (const auto& p : f.points)
            EXPECT_LE(p.second, 47.0);
}

TEST_F(ContourCliTest, AFullDiskKeepsTheOldFilesAndLeavesNoneHalfWritten)
{
    // Lines every metre over a tile: far more than a small file system holds.
    const wxString small = dir.File("small");
    // The tiles lie outside this mount, so its 256k is there for the output alone. Being local to
    // the test, the mount is destroyed before the fixture's folder that holds it.
    ScopedTmpfs mounted(small, false, "256k");
    if (!mounted.IsOk())
        GTEST_SKIP() << "cannot mount a small file system here to fill it";
    for (const char* name : {"lines.geojson", "lines.shp", "lines.gpkg", "lines.osm.pbf", "lines.osm"})
    {
        const wxString out = small + "/" + name;
        ASSERT_TRUE(WriteFileBytes(out, "the old file"));
        // A level every metre up to nearly 3000 m makes the output outgrow the space in each of
        // the formats.
        const CliRun run = RunCli({"contour", S(dir.File("tiles/N45E006.hgt")), S(out), "--interval=1", "-q"});
        EXPECT_EQ(run.status, 1) << name;
        EXPECT_NE(run.err.find("kestrome-cli: Error"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(S(out)), std::string::npos) << run.err;
        EXPECT_EQ(ReadFileBytes(out), "the old file") << name;
        wxArrayString left;
        // Hidden files are counted too, so a temporary file left under a dotted name is also
        // found.
        wxDir::GetAllFiles(small, &left, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN);
        EXPECT_EQ(left.size(), 1u) << name << ": " << (left.empty() ? "" : S(left.back()));
        // The next format has to start from an empty file system, or the count of one file would
        // be wrong.
        wxRemoveFile(out);
    }
}

TEST_F(ContourCliTest, BadArgumentsAreRefusedSayingWhy)
{
    const std::string tile = S(dir.File("tiles/N45E006.hgt")), out = S(dir.File("x.geojson"));
    // The area options go both ways: --top is refused with a single tile and required with a
    // folder. The last case has a complete command line and fails only on the folder, hence status
    // 1.
    const std::vector<Case> cases = {
        {{"contour", tile, out}, 2, "--interval is needed"},
        {{"contour", tile, out, "--interval=0"}, 2, "--interval must be more than 0"},
        {{"contour", tile, out, "--interval=ten"}, 2, "--interval"},
        {{"contour", tile, S(dir.File("x.csv")), "--interval=10"}, 2, "OUTPUT must end in .geojson"},
        {{"contour", tile, out, "--interval=10", "--top=46"}, 2, "--top is for a FOLDER"},
        {{"contour", tile, out, "--interval=10", "--index=-1"}, 2, "--index"},
        {{"contour", tile, out, "--interval=10", "--simplify=-5"}, 2, "--simplify must be from 0"},
        {{"contour", Tiles(), out, "--interval=10"}, 2, "--top is needed"},
        {{"contour", S(dir.File("nowhere")), out, "--interval=10", "--top=46", "--left=6", "--bottom=45",
          "--right=7"},
         1, "nowhere"},
    };
    ExpectRefused(cases, "x.geojson");
}

// kestrome-cli relief over the same four tiles.
TEST_F(ContourCliTest, ReliefOverFourTilesAndBeyondThemIsNoDataThere)
{
    const std::string out = S(dir.File("slope.asc"));
    const CliRun run = RunCli({"relief", Tiles(), out, "--product=slope", "--top=47.5", "--left=6.5", "--bottom=45.5",
                               "--right=7.5", "--resolution=0.01", "-q"});
    ASSERT_EQ(run.status, 0) << run.err;
    // One degree at 0.01 is 100 steps and so 101 columns; two degrees are 200 steps and so 201
    // rows.
    EXPECT_NE(run.err.find("slope.asc: slope on a lattice of 101 x 201 samples"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("part of the area lies in no tile of the folder: it has no data there"), std::string::npos)
        << run.err;
    const std::vector<std::string> lines = SplitLines(ReadFileBytes(out));
    // Six header lines and then one line a row. It must stop the test if the file is shorter,
    // because lines are picked by index below.
    ASSERT_GE(lines.size(), 6u + 201u);
    EXPECT_EQ(lines[5], "NODATA_value -9999");
    // Row 0 lies at 47.5 N, beyond the tiles; row 100 at 46.5 N, inside.
    EXPECT_EQ(lines[6].substr(0, 6), "-9999 ");
    // The whole row is searched, not just its start: it runs from 6.5 to 7.5 E across the edge
    // between two tiles, and no gap may show there.
    EXPECT_EQ(lines[6 + 100].find("-9999"), std::string::npos);
    EXPECT_TRUE(wxFileName::FileExists(dir.File("slope.prj")));
}

TEST_F(ContourCliTest, ReliefRefusesWhatItCannotMakeSayingWhy)
{
    const std::string tile = S(dir.File("tiles/N45E006.hgt")), out = S(dir.File("x.tif"));
    // Which endings and options are taken depends on the product: hillshade wants .tif or .png,
    // aspect .tif or .asc, and --azimuth goes with hillshade while --percent goes with slope.
    const std::vector<Case> cases = {
        {{"relief", tile, out}, 2, "--product is needed"},
        {{"relief", tile, out, "--product=contours"}, 2, "--product"},
        {{"relief", tile, S(dir.File("x.png")), "--product=aspect"}, 2, "OUTPUT of --product=aspect must end in .tif or .asc"},
        {{"relief", tile, S(dir.File("x.asc")), "--product=hillshade"}, 2, "must end in .tif or .png"},
        {{"relief", tile, S(dir.File("x.png")), "--product=slope", "--percent"}, 2, "--percent is for .tif and .asc"},
        {{"relief", tile, out, "--product=slope", "--azimuth=90"}, 2, "--azimuth is for --product=hillshade"},
        {{"relief", tile, out, "--product=hillshade", "--percent"}, 2, "--percent is for --product=slope"},
        {{"relief", tile, out, "--product=hillshade", "--azimuth=400"}, 2, "--azimuth must be from 0 to 360"},
        {{"relief", tile, out, "--product=hillshade", "--altitude=-1"}, 2, "--altitude must be from 0 to 90"},
        {{"relief", tile, out, "--product=hillshade", "--z-factor=0"}, 2, "--z-factor must be from"},
        {{"relief", tile, out, "--product=hillshade", "--multidirectional", "--azimuth=10"}, 2, "--azimuth is not taken"},
        {{"relief", tile, out, "--product=hillshade", "--top=46"}, 2, "--top is for a FOLDER"},
        {{"relief", Tiles(), out, "--product=hillshade"}, 2, "--top is needed"},
        {{"relief", tile, tile + ".tif", "--product=slope", "--left=x"}, 2, "--left is for a FOLDER"},
        {{"relief", S(dir.File("nowhere")), out, "--product=slope", "--top=46", "--left=6", "--bottom=45",
          "--right=7"},
         1, "nowhere"},
    };
    ExpectRefused(cases, "x.tif");
}

TEST_F(ContourCliTest, ReliefOfATileAloneIsThatOfItsBoxInTheFolder)
{
    // A .hgt tile alone is read whole at once; its box in the folder is read
    // a row at a time through the folder's tiles: the same samples, the
    // same values, byte for byte.
    for (const char* product : {"hillshade", "aspect"})
    {
        const std::string alone = S(dir.File("alone.tif")), boxed = S(dir.File("boxed.tif"));
        ASSERT_EQ(RunCli({"relief", S(dir.File("tiles/N45E006.hgt")), alone, std::string("--product=") + product, "-q"})
                      .status,
                  0);
        // The box is exactly the extent of N45E006. The folder also holds tiles beyond its north
        // and east edges, so the two runs agree only if both treat the samples on those edges
        // alike.
        ASSERT_EQ(RunCli({"relief", Tiles(), boxed, std::string("--product=") + product, "--top=46", "--left=6",
                          "--bottom=45", "--right=7", "-q"})
                      .status,
                  0);
        const std::string a = ReadFileBytes(alone), b = ReadFileBytes(boxed);
        // Two empty files would be equal as well, so the comparison means something only when
        // there is real content.
        EXPECT_GT(a.size(), 1000u);
        // EXPECT_TRUE on the comparison, since EXPECT_EQ would print both binary files on failure.
        EXPECT_TRUE(a == b) << product;
    }
}

namespace
{
// The ways of an .osm file as libosmium writes it (an element a line): their
// node refs and tags; and the ids of its nodes.
struct OsmWay
{
    std::vector<long> refs;
    std::map<std::string, std::string> tags;
};
struct OsmData
{
    // A list rather than a set, so that an id written twice can still be noticed.
    std::vector<long> nodes;
    std::vector<OsmWay> ways;
};

// Gives the text between the quotes, or an empty string when the attribute is absent; entities are
// not decoded. The leading space keeps "id" from matching the end of a longer name such as "uid".
// The 3 added to the name's length covers that space, the equals sign and the opening quote: in
// <nd ref="-12"/> the match is at 3, and the value starts at 3 + 3 + 3 = 9.
std::string Attribute(const std::string& line, const std::string& name)
{
    const std::size_t at = line.find(" " + name + "=\"");
    if (at == std::string::npos)
        return {};
    const std::size_t from = at + name.size() + 3;
    return line.substr(from, line.find('"', from) - from);
}

OsmData ReadOsm(const wxString& path)
{
    OsmData data;
    // No real XML parsing: it works only while each element has a line to itself. Node refs and
    // tags go to the way opened last, and tags before the first way are dropped.
    for (const std::string& raw : SplitLines(ReadFileBytes(path)))
    {
        const std::string line = raw.substr(raw.find_first_not_of(' ') == std::string::npos ? 0 : raw.find_first_not_of(' '));
        // rfind with position 0 can match only at the start of the line, so it serves as a
        // starts-with test.
        if (line.rfind("<node ", 0) == 0)
            data.nodes.push_back(std::stol(Attribute(line, "id")));
        else if (line.rfind("<way ", 0) == 0)
            data.ways.emplace_back();
        else if (line.rfind("<nd ", 0) == 0)
            data.ways.back().refs.push_back(std::stol(Attribute(line, "ref")));
        else if (line.rfind("<tag ", 0) == 0 && !data.ways.empty())
            data.ways.back().tags[Attribute(line, "k")] = Attribute(line, "v");
    }
    return data;
}
}

TEST_F(ContourCliTest, OsmWaysAreSplitUnderTwoThousandNodesSharingTheirEndsAndTaggedForMapMakers)
{
    // Rings round the cone every 200 m, some of thousands of points; index
    // lines every 4th level, the half-way ones medium.
    const std::string out = S(dir.File("cone.osm"));
    const CliRun run = RunCli({"contour", Tiles(), out, "--interval=200", "--index=4", "--top=47", "--left=6",
                               "--bottom=45", "--right=8", "-q"});
    ASSERT_EQ(run.status, 0) << run.err;
    const OsmData data = ReadOsm(out);
    ASSERT_FALSE(data.ways.empty());
    std::set<long> nodes(data.nodes.begin(), data.nodes.end());
    EXPECT_EQ(nodes.size(), data.nodes.size()) << "a node id twice";
    // The set is sorted, so if its greatest id is negative all are. Negative ids are the OSM
    // custom for objects that are not in the public database.
    EXPECT_LT(*nodes.rbegin(), 0);
    // Each level's ways, joined end to start, make one closed ring.
    std::map<std::string, std::vector<const OsmWay*>> levels;
    for (const OsmWay& way : data.ways)
    {
        EXPECT_GE(way.refs.size(), 2u);
        // Keeps ways below the 2000 nodes that the OSM database allows in one way.
        EXPECT_LE(way.refs.size(), 1999u);
        for (long ref : way.refs)
            EXPECT_TRUE(nodes.count(ref)) << "way refers to a node not in the file: " << ref;
        // at() throws when the tag is missing, which fails the test; the way is const, so [] could
        // not be used.
        EXPECT_EQ(way.tags.at("contour"), "elevation");
        const int ele = std::stoi(way.tags.at("ele"));
        // With 200 m between levels and every fourth an index line, major lines are 800 m apart.
        // 1600 leaves 0 and is major, 1200 leaves 400 and is medium, 1000 leaves 200 and is minor.
        const char* expected = ele % 800 == 0 ? "elevation_major" : ele % 800 == 400 ? "elevation_medium" : "elevation_minor";
        EXPECT_EQ(way.tags.at("contour_ext"), expected) << ele;
        // Pointers into data.ways, which stays unchanged for the rest of the test. Ways are added
        // in file order, and the joining check below depends on that order.
        levels[way.tags.at("ele")].push_back(&way);
    }
    bool split = false;
    for (const auto& [ele, ways] : levels)
    {
        split |= ways.size() > 1;
        // A level with a single way skips this loop, and the check after it then compares that
        // way's own two ends.
        for (std::size_t k = 1; k < ways.size(); ++k)
            EXPECT_EQ(ways[k]->refs.front(), ways[k - 1]->refs.back()) << ele << " m: way " << k << " does not go on";
        EXPECT_EQ(ways.back()->refs.back(), ways.front()->refs.front()) << ele << " m: the ring is not closed";
    }
    // Guards the test itself. The 200 m ring has a radius of about 933 samples and so a length of
    // some 5860, far too long for one way when traced at full detail.
    EXPECT_TRUE(split) << "no ring was long enough to be split: the test tells nothing";
}
