// One tile: loading, its corner, and its heights.
#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FaultInjection.h"
#include "TestSupport.h"
#include "tiles/wxHGTFile.h"

namespace
{
// A sample pattern that differs from cell to cell and from tile to tile.
int Pattern(int i, int j, int seed)
{
    // With indices and seeds that are not negative the result stays within -500 to 5499, so the
    // pattern never yields -32768 by accident and the only voids are those a test plants.
    return static_cast<int>((i * 37 + j * 101 + seed * 7919) % 6000) - 500;
}

// The height of the tile format's definition, computed from the raw samples
// written to the file: row 0 north, bilinear, round half up.
int Reference(const std::function<int(int, int)>& sample, int size, int south,
              int west, double lat, double lon)
{
    double y = lat - south;
    // Written as a negated range so that NaN, which fails every comparison, is refused too. The
    // range is half open: the northern edge belongs to the next tile.
    if (!(y >= 0 && y < 1))
        return -32768;
    // One turn is taken off longitudes above 180, so 366.5 becomes 6.5 and falls into the tile
    // that starts at 6 east.
    if (lon > 180)
        lon -= 360;
    double x = lon - west;
    if (!(x >= 0 && x < 1))
        return -32768;
    const int last = size - 1;
    // Degrees become arc seconds, then sample steps: 0.5 degrees is 1800 seconds, which is 600
    // steps in a 1201 tile and 1800 in a 3601 one.
    y *= 3600;
    x *= 3600;
    if (size == 1201)
    {
        y /= 3;
        x /= 3;
    }
    // Rows are stored from the north while y grows from the south, hence the subtraction: y = 0 is
    // the last row.
    const double row = last - y, col = x;
    const int i = static_cast<int>(std::floor(row)), j = static_cast<int>(std::floor(col));
    // A point exactly on a sample takes that sample alone, so a void beside it does no harm.
    if (i == row && j == col)
        return sample(i, j);
    // On the southern edge there is no row below, so the edge row stands in for it with weight 0.
    // The column needs no such clamp, because x < 1 keeps j + 1 within the row.
    const int below = std::min(i + 1, last);
    const int ul = sample(i, j), ur = sample(i, j + 1), ll = sample(below, j), lr = sample(below, j + 1);
    // One void among the four voids the height, even where its weight is 0.
    if (ul == -32768 || ur == -32768 || ll == -32768 || lr == -32768)
        return -32768;
    const double dy = row - std::floor(row), dx = col - std::floor(col);
    const double h = ul * (1 - dy) * (1 - dx) + ll * dy * (1 - dx) + ur * (1 - dy) * dx + lr * dy * dx;
    // Floor and a comparison round a tie upwards for negative heights too: -10.5 has floor -11 and
    // remainder 0.5, so it gives -10, where std::round would give -11.
    const double f = std::floor(h);
    return static_cast<int>(h - f >= 0.5 ? f + 1 : f);
}

// GoogleTest builds a new fixture for each test, so neither files nor log records carry over from
// one test to the next.
class HGTFileTest : public ::testing::Test
{
protected:
    TempDir dir;
    RecordingLog log;

    /// One error was reported, this one, by this operation.
    ::testing::AssertionResult OnlyError(const wxString& text, const wxString& function) const
    {
        // Only records of error level are counted; a record of another level would not make this
        // check fail.
        const auto errors = log.At(wxLOG_Error);
        if (errors.size() != 1)
            return ::testing::AssertionFailure() << errors.size() << " errors reported";
        if (errors[0].text != text || errors[0].function != function)
            return ::testing::AssertionFailure() << "reported " << errors[0].text.utf8_str().data() << " by "
                                                 << errors[0].function.utf8_str().data();
        return ::testing::AssertionSuccess();
    }
};
}

TEST_F(HGTFileTest, LoadsBothSizesWithCornerSpacingAndName)
{
    struct Case { const char* name; int size; int south, west, arc; };
    const Case cases[] = {
        {"N45E006.hgt", 1201, 45, 6, 3},
        {"S34W070.hgt", 3601, -34, -70, 1},
        {"s34w070.hgt", 1201, -34, -70, 3},   // lower-case letters keep their hemisphere
        {"n44w072.hgt", 1201, 44, -72, 3},
        {"N00E000.hgt", 1201, 0, 0, 3},
        {"S01W001.hgt", 3601, -1, -1, 1},
    };
    for (const auto& c : cases)
    {
        // The value i - j differs between a cell and its mirror image, so swapped rows and columns
        // would show: row 5, column 2 holds 3, the reverse holds -3.
        ASSERT_TRUE(WriteTile(dir.File(c.name), c.size, [](int i, int j) { return i - j; }));
        wxHGTFile tile;
        ASSERT_TRUE(tile.LoadFromFile(wxFileName(dir.File(c.name)), false)) << c.name;
        EXPECT_EQ(tile.m_southLatitude, c.south) << c.name;
        EXPECT_EQ(tile.m_westLongitude, c.west) << c.name;
        EXPECT_EQ(tile.m_arcSeconds, c.arc) << c.name;
        EXPECT_EQ(tile.m_fileName, c.name);
        EXPECT_EQ(tile.m_isSRTM3, c.size == 1201);
        // The size decides which one of the two sample arrays is filled; the other stays empty.
        // Samples() gives the filled one, indexed row by row as i * size + j.
        EXPECT_EQ(bool(tile.m_samples3), c.size == 1201);
        EXPECT_EQ(bool(tile.m_samples1), c.size == 3601);
        EXPECT_EQ(tile.Samples()[5 * c.size + 2], 3);
    }
    EXPECT_TRUE(log.records.empty());
}

TEST_F(HGTFileTest, OddNamesGiveWhatTheNameParsingReads)
{
    struct Case { const char* name; int south, west; };
    // A name without a usable corner does not fail the load: missing or unreadable numbers count
    // as 0, and a minus sign among the digits is kept. The last name is split into several
    // literals because a hex escape takes in all hex digits that follow, so \x91 would otherwise
    // swallow the 45.
    const Case cases[] = {
        {"X.hgt", 0, 0}, {"N4.hgt", 4, 0}, {"NxxEyyy.hgt", 0, 0},
        {"S 5W 12.hgt", -5, -12}, {"N-3E-07.hgt", -3, -7}, {"\xC3\x91" "45\xC3\x89" "006.hgt", 45, 6},
    };
    for (const auto& c : cases)
    {
        // The names are UTF-8 bytes; decoding them makes each accented letter one character, so
        // the digits stand where the parsing looks for them.
        const wxString path = dir.File(wxString::FromUTF8(c.name));
        ASSERT_TRUE(WriteTile(path, 1201, [](int, int) { return 1; }));
        wxHGTFile tile;
        ASSERT_TRUE(tile.LoadFromFile(wxFileName(path), false)) << c.name;
        EXPECT_EQ(tile.m_southLatitude, c.south) << c.name;
        EXPECT_EQ(tile.m_westLongitude, c.west) << c.name;
    }
}

TEST_F(HGTFileTest, BytePairsAreBigEndianSigned)
{
    // The file must have the exact size of a 1201 tile to be accepted at all, so the four pairs
    // are followed by zeros.
    std::string bytes(kHgtBytes3, '\0');
    const unsigned char pairs[] = {0x01, 0x02, 0xFF, 0xFE, 0x80, 0x00, 0x7F, 0xFF};
    std::copy(std::begin(pairs), std::end(pairs), bytes.begin());
    ASSERT_TRUE(WriteFileBytes(dir.File("N45E006.hgt"), bytes));
    wxHGTFile tile;
    ASSERT_TRUE(tile.LoadFromFile(wxFileName(dir.File("N45E006.hgt")), false));
    // The first byte is the high one: 0x01 0x02 is 1 * 256 + 2 = 258. 0xFF 0xFE is 65534 unsigned,
    // which is -2 as a signed 16-bit number.
    EXPECT_EQ(tile.m_samples3[0], 258);
    EXPECT_EQ(tile.m_samples3[1], -2);
    EXPECT_EQ(tile.m_samples3[2], -32768);
    EXPECT_EQ(tile.m_samples3[3], 32767);
    EXPECT_EQ(tile.m_samples3[4], 0);
}

TEST_F(HGTFileTest, EveryLoadFailureIsReportedAndLeavesTheTileEmpty)
{
    const wxString good = dir.File("N45E006.hgt");
    ASSERT_TRUE(WriteTile(good, 1201, [](int, int) { return 7; }));
    ASSERT_TRUE(WriteFileBytes(dir.File("N01E001.hgt"), ""));
    // One byte too few or too many is enough for refusal; the size must match exactly.
    ASSERT_TRUE(WriteFileBytes(dir.File("N02E002.hgt"), std::string(kHgtBytes3 - 1, 'a')));
    ASSERT_TRUE(WriteFileBytes(dir.File("N03E003.hgt"), std::string(kHgtBytes3 + 1, 'a')));
    ASSERT_TRUE(WriteFileBytes(dir.File("N04E004.hgt"), std::string(kHgtBytes1 + 1, 'a')));
    {   // far larger than memory would hold, but sparse on disk
        const int fd = open(dir.File("N05E005.hgt").fn_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        // 1 << 36 bytes is 64 GiB. The expected message is the one about the size, not the one
        // about memory, so the size has to be judged before any buffer is made for it.
        ASSERT_EQ(ftruncate(fd, 1LL << 36), 0);
        close(fd);
    }
    ASSERT_TRUE(wxFileName::Mkdir(dir.File("N06E006.hgt")));                        // a folder
    ASSERT_EQ(mkfifo(dir.File("N07E007.hgt").fn_str(), 0644), 0);                     // a FIFO
    ASSERT_EQ(symlink("/dev/zero", dir.File("N08E008.hgt").fn_str()), 0);             // a device

    // The silent flag holds back only the report of a missing file. A folder or a wrong size is
    // reported with the flag set as well, as the cases with true and a text show.
    struct Case { wxString path; bool silent; wxString text; const char* function; };
    const Case cases[] = {
        {dir.File("N09E009.hgt"), false, "Error - File not found:\n" + dir.File("N09E009.hgt"), "kvFileCommon::FileNotFoundMessage"},
        {dir.File("N09E009.hgt"), true, "", ""},
        // There, and no file: not "not found", even for the tile set.
        {dir.File("N06E006.hgt"), true, "Error - Not a regular file:\n" + dir.File("N06E006.hgt"), "kvFileCommon::NotRegularFileMessage"},
        {dir.File("N07E007.hgt"), false, "Error - Not a regular file:\n" + dir.File("N07E007.hgt"), "kvFileCommon::NotRegularFileMessage"},
        {dir.File("N08E008.hgt"), false, "Error - Not a regular file:\n" + dir.File("N08E008.hgt"), "kvFileCommon::NotRegularFileMessage"},
        {dir.File("N01E001.hgt"), false, "Error: Unsupported HGT file size: " + dir.File("N01E001.hgt"), "wxHGTFile::LoadFromFile"},
        {dir.File("N02E002.hgt"), false, "Error: Unsupported HGT file size: " + dir.File("N02E002.hgt"), "wxHGTFile::LoadFromFile"},
        {dir.File("N03E003.hgt"), true, "Error: Unsupported HGT file size: " + dir.File("N03E003.hgt"), "wxHGTFile::LoadFromFile"},
        {dir.File("N04E004.hgt"), false, "Error: Unsupported HGT file size: " + dir.File("N04E004.hgt"), "wxHGTFile::LoadFromFile"},
        {dir.File("N05E005.hgt"), false, "Error: Unsupported HGT file size: " + dir.File("N05E005.hgt"), "wxHGTFile::LoadFromFile"},
    };
    for (const auto& c : cases)
    {
        // Each case starts from a loaded tile, so IsLoaded() being false afterwards means the
        // failed load dropped the old samples and did not just leave a new tile as it was.
        wxHGTFile tile;
        ASSERT_TRUE(tile.LoadFromFile(wxFileName(good), false));
        // Cleared after the good load, so that the counts below cover the failing load alone.
        log.Clear();
        EXPECT_FALSE(tile.LoadFromFile(wxFileName(c.path), c.silent)) << c.path;
        EXPECT_FALSE(tile.IsLoaded()) << c.path;
        // A failed load keeps the corner and name of the previous good one.
        EXPECT_EQ(tile.m_southLatitude, 45);
        EXPECT_EQ(tile.m_westLongitude, 6);
        EXPECT_EQ(tile.m_fileName, "N45E006.hgt");
        if (c.text.empty())
        {
            EXPECT_TRUE(log.records.empty()) << c.path;
            continue;
        }
        ASSERT_EQ(log.records.size(), 1u) << c.path;
        EXPECT_EQ(log.records[0].level, wxLOG_Error);
        EXPECT_EQ(log.records[0].text, c.text);
        EXPECT_EQ(log.records[0].function, c.function);
    }
}

TEST_F(HGTFileTest, AShortReadIsAReadError)
{
    const wxString path = dir.File("S10W020.hgt");
    ASSERT_TRUE(WriteTile(path, 1201, [](int, int) { return 1; }));
    wxHGTFile tile;
    // The fault must be armed right before the load, since it strikes the next read. The load is
    // silent, yet a read error is still reported.
    Fault::ShortenNextRead();   // the file shrinks between the size check and the read
    EXPECT_FALSE(tile.LoadFromFile(wxFileName(path), true));
    // Faults are switched off before anything else is checked, so they cannot reach later reads or
    // other tests.
    Fault::Reset();
    EXPECT_FALSE(tile.IsLoaded());
    EXPECT_TRUE(OnlyError("Error Reading from File:\n" + path, "kvFileCommon::FileReadErrorMessage"));
}

TEST_F(HGTFileTest, AnUnreadableFileIsRefusedForAnOrdinaryUser)
{
    const wxString path = dir.File("N45E006.hgt");
    ASSERT_TRUE(WriteTile(path, 1201, [](int, int) { return 1; }));
    // The other user must be able to enter the folder, or the refusal would come from the folder
    // and not from the mode of the file.
    ASSERT_EQ(chmod(dir.Path().fn_str(), 0755), 0);
    // Mode 0200 leaves write permission for the owner and read permission for nobody.
    ASSERT_EQ(chmod(path.fn_str(), 0200), 0);
    bool ok = false;
    const std::string out = RunAsNobody([&] {
        // The load gets a log of its own, and its outcome comes back as one string: the result,
        // then function and text of each record, parted by bars. An unexpected extra record would
        // thus change the string and fail the comparison.
        RecordingLog childLog;
        wxHGTFile tile;
        const bool loaded = tile.LoadFromFile(wxFileName(path), false);
        std::string s = loaded ? "loaded" : "refused";
        for (const auto& r : childLog.records)
            s += "|" + std::string(r.function.utf8_str()) + "|" + std::string(r.text.utf8_str());
        return s;
    }, ok);
    if (!ok)
        GTEST_SKIP() << "cannot switch to the user 'nobody' here, and root reads any file";
    EXPECT_EQ(out, "refused|kvFileCommon::FileNotReadableMessage|Error - No read permission on file:\n" +
                       std::string(path.utf8_str()));
}

TEST_F(HGTFileTest, HeightsFollowTheDefinitionInBothSizesAndAllHemispheres)
{
    struct Case { const char* name; int size; int south, west; };
    const Case cases[] = {
        {"N45E006.hgt", 1201, 45, 6}, {"S34W070.hgt", 1201, -34, -70},
        {"N10W020.hgt", 3601, 10, -20}, {"S05E100.hgt", 3601, -5, 100},
    };
    int seed = 0;
    for (const auto& c : cases)
    {
        // A new seed for each tile gives each its own heights, so samples mixed up between tiles
        // would not match the reference.
        ++seed;
        auto sample = [seed](int i, int j) { return (i == 7 && j == 9) ? -32768 : Pattern(i, j, seed); };
        const wxString path = dir.File(c.name);
        ASSERT_TRUE(WriteTile(path, c.size, sample));
        wxHGTFile tile;
        ASSERT_TRUE(tile.LoadFromFile(wxFileName(path), false));
        const double step = (c.size == 1201 ? 3.0 : 1.0) / 3600;
        // Besides the corner and the centre these are the delicate spots: a hair inside the
        // north-east corner, the southern edge between two columns, the western edge between two
        // rows, three points just outside, and a longitude one turn too far. The void at row 7,
        // column 9 is a neighbour of the point 7.5 steps from the north and 9.5 from the west.
        std::vector<std::pair<double, double>> points = {
            {c.south, c.west}, {c.south + 0.5, c.west + 0.5}, {c.south + 1 - 1e-9, c.west + 1 - 1e-9},
            {c.south, c.west + 0.3 * step}, {c.south + 0.25 * step, c.west},
            {c.south + 1 - 7.5 * step, c.west + 9.5 * step},   // around the void sample
            {c.south + 1, c.west + 0.5}, {c.south + 0.5, c.west + 1}, {c.south - 1e-12, c.west},
            {c.south + 0.5, c.west + 360.5},
        };
        // The fractional parts of multiples of these factors scatter over the whole tile without a
        // random generator, so a failure can be repeated.
        for (int k = 0; k < 2000; ++k)
            points.push_back({c.south + (k * 0.6180339887 - std::floor(k * 0.6180339887)),
                              c.west + (k * 0.4142135623 - std::floor(k * 0.4142135623))});
        for (int k = 0; k <= 40; ++k)   // exact samples along a diagonal
            points.push_back({c.south + k * 30 * step, c.west + k * 30 * step});
        // An assertion rather than an expectation, so that a wrong formula stops at its first
        // point and does not print thousands of lines.
        for (const auto& p : points)
            ASSERT_EQ(tile.GetAltitude(p.first, p.second),
                      Reference(sample, c.size, c.south, c.west, p.first, p.second))
                << c.name << " at " << p.first << ", " << p.second;
    }
    EXPECT_TRUE(log.records.empty());
}

TEST_F(HGTFileTest, EdgesAndExactSamples)
{
    const wxString path = dir.File("N45E006.hgt");
    // The largest value is 1200 * 10 + 9 = 12009, which fits a 16-bit sample.
    ASSERT_TRUE(WriteTile(path, 1201, [](int i, int j) { return i * 10 + j % 10; }));
    wxHGTFile tile;
    ASSERT_TRUE(tile.LoadFromFile(wxFileName(path), false));
    EXPECT_EQ(tile.GetAltitude(45.0, 6.0), 1200 * 10 + 0);       // row 1200, column 0
    EXPECT_EQ(tile.GetAltitude(45.5, 6.5), 600 * 10 + 0);        // row 600, column 600
    EXPECT_EQ(tile.GetAltitude(46.0, 6.5), HGT_VOID);            // northern edge: next tile's
    EXPECT_EQ(tile.GetAltitude(45.5, 7.0), HGT_VOID);            // eastern edge: next tile's
    EXPECT_EQ(tile.GetAltitude(45.5, 366.5), tile.GetAltitude(45.5, 6.5));
    // NaN and the infinities lie in no tile, so they give the void height like any point outside,
    // and without a log record.
    for (double bad : {NAN, INFINITY, -INFINITY})
    {
        EXPECT_EQ(tile.GetAltitude(bad, 6.5), HGT_VOID);
        EXPECT_EQ(tile.GetAltitude(45.5, bad), HGT_VOID);
    }
    EXPECT_TRUE(log.records.empty());
}

TEST_F(HGTFileTest, RoundsHalfUp)
{
    // Column 37.5 exactly (1/32 degree east of the corner) on the exact row
    // 600: the height is the mean of the two samples of that row.
    struct Case { int left, right; int expected; };
    // The pairs with means of -10.5 and -0.5 tell rounding up from rounding away from zero: they
    // must give -10 and 0, not -11 and -1. Swapped sides must not change the result.
    const Case cases[] = {{10, 11, 11}, {-10, -11, -10}, {-11, -10, -10}, {0, 1, 1}, {-1, 0, 0}, {7, 7, 7}};
    for (const auto& c : cases)
    {
        const wxString path = dir.File("N45E006.hgt");
        // All rows are alike and the value changes between columns 37 and 38, so only the position
        // along the row matters.
        ASSERT_TRUE(WriteTile(path, 1201, [&](int, int j) { return j <= 37 ? c.left : c.right; }));
        wxHGTFile tile;
        ASSERT_TRUE(tile.LoadFromFile(wxFileName(path), false));
        // 6.03125 has an exact binary form, and 0.03125 * 1200 is exactly 37.5, so this is a true
        // tie and not a value a hair beside it.
        EXPECT_EQ(tile.GetAltitude(45.5, 6.03125), c.expected) << c.left << " " << c.right;
    }
    // A quarter and three quarters of the way: 10.25 and 10.75.
    ASSERT_TRUE(WriteTile(dir.File("N45E006.hgt"), 1201, [](int, int j) { return j <= 37 ? 10 : 11; }));
    wxHGTFile tile;
    ASSERT_TRUE(tile.LoadFromFile(wxFileName(dir.File("N45E006.hgt")), false));
    EXPECT_EQ(tile.GetAltitude(45.5, 6.0 + 37.25 / 1200), 10);
    EXPECT_EQ(tile.GetAltitude(45.5, 6.0 + 37.75 / 1200), 11);
}

TEST_F(HGTFileTest, AVoidNeighbourMakesTheHeightVoid)
{
    // Sample (601, 40) is void: row 600 lies exactly on a sample row, yet a
    // column between 40 and 41 still looks at the row below.
    const wxString path = dir.File("N45E006.hgt");
    ASSERT_TRUE(WriteTile(path, 1201, [](int i, int j) { return (i == 601 && j == 40) ? -32768 : 100; }));
    wxHGTFile tile;
    ASSERT_TRUE(tile.LoadFromFile(wxFileName(path), false));
    // Column 40.5 draws on columns 40 and 41 of rows 600 and 601. The void at (601, 40) has weight
    // 0 here and still decides the result.
    EXPECT_EQ(tile.GetAltitude(45.5, 6.0 + 40.5 / 1200), HGT_VOID);
    // One column further the neighbours are 41 and 42, so the void is out of reach.
    EXPECT_EQ(tile.GetAltitude(45.5, 6.0 + 41.5 / 1200), 100);
    // Should rounding put the point slightly beside the sample, the void is still one of the four
    // neighbours, so the result holds either way.
    EXPECT_EQ(tile.GetAltitude(45.5 - 1.0 / 1200, 6.0 + 40.0 / 1200), HGT_VOID);  // the void sample itself
}

TEST_F(HGTFileTest, SouthernEdgeRowBetweenSamplesReadsOnlyTheEdgeRow)
{
    // Latitude on the southern edge: row 1200 (or 3600) exactly, no row below.
    for (int size : {1201, 3601})
    {
        const int last = size - 1;
        const wxString path = dir.File("N45E006.hgt");
        // All rows above the edge hold 9000, so any share taken from them would spoil the small
        // expected heights. The edge row holds 40, 42, 44 and so on, with a void at column 3.
        ASSERT_TRUE(WriteTile(path, size, [&](int i, int j) {
            return (i == last && j == 3) ? -32768 : (i == last ? 40 + j * 2 : 9000);
        }));
        wxHGTFile tile;
        ASSERT_TRUE(tile.LoadFromFile(wxFileName(path), false));
        const double step = (size == 1201 ? 3.0 : 1.0) / 3600;
        // Midway between 40 and 42.
        EXPECT_EQ(tile.GetAltitude(45.0, 6.0 + 0.5 * step), 41) << size;   // between columns 0 and 1
        EXPECT_EQ(tile.GetAltitude(45.0, 6.0 + 2.5 * step), HGT_VOID) << size;   // next to the void
        // The last pair is columns last - 1 and last, so for 1201 the height is 40 + 1199 * 2 + 1
        // = 2439. Reading one column too far would leave the row.
        EXPECT_EQ(tile.GetAltitude(45.0, 7.0 - 0.5 * step), 40 + (last - 1) * 2 + 1) << size;   // last column pair
    }
}

TEST_F(HGTFileTest, AnEmptyTileReportsEveryQuery)
{
    wxHGTFile tile;
    // Three queries must give three records: the error is reported each time, not just the first.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(tile.GetAltitude(45.5, 6.5), HGT_VOID);
    ASSERT_EQ(log.records.size(), 3u);
    for (const auto& r : log.records)
    {
        EXPECT_EQ(r.text, "Error: HGT data not intialised");
        EXPECT_EQ(r.function, "wxHGTFile::GetAltitude");
        EXPECT_EQ(r.level, wxLOG_Error);
    }
}

TEST_F(HGTFileTest, RunningOutOfMemoryIsAFailedLoadNotAnAbort)
{
    const wxString path = dir.File("N45E006.hgt");
    ASSERT_TRUE(WriteTile(path, 3601, [](int, int) { return 1; }));
    wxHGTFile tile;
    // 3601 * 3601 samples of 2 bytes are 25934402 bytes.
    Fault::FailLargeAllocations();   // the 26 MB of samples find no memory, aligned or not
    EXPECT_FALSE(tile.LoadFromFile(wxFileName(path), false));
    // Memory is given back before the checks, so that the test's own allocations cannot fail.
    Fault::Reset();
    EXPECT_FALSE(tile.IsLoaded());
    EXPECT_TRUE(OnlyError("Error: Not enough memory to load HGT file: " + path, "wxHGTFile::LoadFromFile"));
    // The same object loads after the failure, so running out of memory leaves nothing behind that
    // blocks a second try.
    EXPECT_TRUE(tile.LoadFromFile(wxFileName(path), false));   // and with memory, it loads
}

TEST_F(HGTFileTest, ATileSwappedForAFifoIsRefusedWithoutWaiting)
{
    // The checks see a regular tile; by the open it has become a FIFO with
    // nobody writing to it, which a blocking open would wait on for ever.
    const wxString path = dir.File("N45E006.hgt");
    ASSERT_TRUE(WriteTile(path, 1201, [](int, int) { return 1; }));
    // The old file is removed first because mkfifo fails on a path that exists.
    Fault::BeforeNextOpen([&] {
        unlink(path.fn_str());
        mkfifo(path.fn_str(), 0644);
    });
    wxHGTFile tile;
    EXPECT_FALSE(tile.LoadFromFile(wxFileName(path), false));
    Fault::Reset();
    const auto errors = log.At(wxLOG_Error);
    ASSERT_EQ(errors.size(), 1u);
    // The report is the same as for a FIFO found by the earlier checks, so the file type has to be
    // looked at again once the file is open.
    EXPECT_EQ(errors[0].text, "Error - Not a regular file:\n" + path);
    EXPECT_EQ(errors[0].function, "kvFileCommon::NotRegularFileMessage");
}

TEST(TileName, OneParserForEveryTileName)
{
    struct Case { const char* name; bool ok; int south, west; };
    // At least two digits of latitude and three of longitude are needed, and further ones may
    // follow, as in N045E0006. After the digits only the end or a dot suffix is accepted here.
    // Corners run from -90 to 89 and from -180 to 179. The longitude in the last name is too large
    // for a 32-bit int and must be refused, not wrapped into range.
    const Case cases[] = {
        {"N45E006", true, 45, 6},     {"S34W070", true, -34, -70},  {"s34w070", true, -34, -70},
        {"n44W072", true, 44, -72},   {"N00E000", true, 0, 0},      {"S90W180", true, -90, -180},
        {"N45E006.SRTMGL1", true, 45, 6},                           {"N045E0006", true, 45, 6},
        {"foo", false, 0, 0},         {"N45", false, 0, 0},         {"N4E006", false, 0, 0},
        {"N45E06", false, 0, 0},      {"N45E006x", false, 0, 0},    {"X45E006", false, 0, 0},
        {"N91E000", false, 0, 0},     {"N45E181", false, 0, 0},     {"", false, 0, 0},
        // No tile begins at the pole or at 180 east, nor south of S90 or west of W180.
        {"N90E000", false, 0, 0},     {"N44E180", false, 0, 0},     {"S91E000", false, 0, 0},
        {"N44W181", false, 0, 0},     {"S90E179", true, -90, 179},  {"N89W180", true, 89, -180},
        {"N45E0060000000000000", false, 0, 0},
    };
    for (const Case& c : cases)
    {
        // 7 and 7 are marks: after a refusal 7 * 100 + 7 = 707 shows that neither output was
        // touched.
        int south = 7, west = 7;
        EXPECT_EQ(ParseTileName(c.name, south, west), c.ok) << c.name;
        if (c.ok)
        {
            EXPECT_EQ(south, c.south) << c.name;
            EXPECT_EQ(west, c.west) << c.name;
        }
        else
            EXPECT_EQ(south * 100 + west, 707) << c.name << ": nothing is set";
    }
    // Every name the tile set makes reads back as its corner.
    for (int lat : {-90, -34, -1, 0, 45, 89})
        for (int lon : {-180, -70, -1, 0, 6, 179})
        {
            // Left without values on purpose of the check below: a failed parse ends the test
            // before they are read.
            int south, west;
            ASSERT_TRUE(ParseTileName(TileName(lat, lon), south, west)) << lat << "," << lon;
            // One number stands for both coordinates: -34 and -70 give -34070. Longitudes span
            // less than 1000, so two different corners cannot give the same sum.
            EXPECT_EQ(south * 1000 + west, lat * 1000 + lon);
        }
}
