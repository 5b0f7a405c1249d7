// Fetching tiles: the sources' layouts, the plan, the check a body passes
// before it takes a tile's name, the tiles remembered as absent, and the
// 403 rule, against a one-answer server on the loopback.
#include <gtest/gtest.h>

#include <cstdarg>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include <arpa/inet.h>
#include <libdeflate.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wx/dir.h>
#include <wx/filename.h>

#include "TestSupport.h"
#include "fetch/TileFetch.h"
#include "tiles/GridGeometry.h"

namespace
{
// Tile downloads are tested in stages: the addresses and names of a source, the plan PlanFetch
// makes from a grid and a folder, the check of a received file, and a whole TileFetcher run. The
// helpers build tile bodies in memory, and a server thread gives every request the same answer, so
// a run's outcome depends on that answer and the folder alone. A plan has to be made after the
// folder is prepared, since it leaves out tiles found there or remembered as absent. The libcurl
// options are tested apart, with a fake function that records into globals.
std::string Gzip(const std::string& data)
{
    libdeflate_compressor* c = libdeflate_alloc_compressor(1);
    std::string out(libdeflate_gzip_compress_bound(c, data.size()), '\0');
    out.resize(libdeflate_gzip_compress(c, data.data(), data.size(), &out[0], out.size()));
    libdeflate_free_compressor(c);
    return out;
}

// Samples are two bytes, high byte first. The high byte stays zero and the low one counts 0 to 199
// and starts over, so sample 201 holds 1. A size of 1201 gives 1201 x 1201 x 2 = 2884802 bytes.
std::string TileSamples(int size)
{
    std::string samples(static_cast<std::size_t>(size) * size * 2, '\0');
    for (std::size_t k = 0; k < samples.size(); k += 2)
        samples[k + 1] = static_cast<char>(k / 2 % 200);
    return samples;
}

// Names a cell by its south and west edges: Cell(44, -72) spans 44 to 45 north and 72 to 71 west.
// The address and file name stay unset, so the result suits Verify but not a run.
FetchTile Cell(int south, int west)
{
    FetchTile t;
    t.south = south;
    t.west = west;
    return t;
}

/// Answers every connection on the loopback with `response`, until it goes.
class OneAnswerServer
{
public:
    // The socket listens before the constructor returns, so a client may connect at once: its
    // connection waits in the queue until the thread accepts it.
    explicit OneAnswerServer(std::string response) : m_response(std::move(response))
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port was left at zero, so bind picks a free one and getsockname reads it back. Tests
        // running side by side thus do not compete for a fixed port.
        socklen_t length = sizeof address;
        ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_socket, 8);
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] {
            while (!m_stop)
            {
                const int client = ::accept(m_socket, nullptr, nullptr);
                // This is the way out at the end: the destructor's shutdown makes the waiting
                // accept fail.
                if (client < 0)
                    break;
                char request[4096];
                std::string seen;
                // Reads up to the blank line that ends the request's headers. The pieces are
                // joined before the search because that mark may be split between two receives.
                while (seen.find("\r\n\r\n") == std::string::npos)
                {
                    const ssize_t n = ::recv(client, request, sizeof request, 0);
                    // Leaves only the inner loop, so a client that closes early is still counted
                    // and answered.
                    if (n <= 0)
                        break;
                    seen.append(request, static_cast<std::size_t>(n));
                }
                // Counted before the answer goes out, so a client that has its answer finds its
                // own request in Requests().
                ++m_requests;
                ::send(client, m_response.data(), m_response.size(), MSG_NOSIGNAL);
                ::close(client);
            }
        });
    }
    ~OneAnswerServer()
    {
        // The order matters: the flag is set, then the shutdown wakes a blocked accept, and only
        // then is the thread joined. Joining first would wait for a connection that may not come,
        // and destroying a joinable thread would end the program.
        m_stop = true;
        ::shutdown(m_socket, SHUT_RDWR);
        ::close(m_socket);
        m_thread.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }
    int Requests() const { return m_requests; }

private:
    std::string m_response;
    int m_socket = -1;
    int m_port = 0;
    // Shared with the server's thread, as is the request count, hence atomic. The response and the
    // socket are set before the thread starts.
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
    std::thread m_thread;
};
}

// A cell is named by its south-west corner, with the sign turned into a letter and the degrees
// padded to two and three digits: -1, 10 becomes S01 and E010, and zero counts as north or east,
// as in E000. The pairs cover both hemispheres and the two different layouts.
TEST(FetchSourcesTest, EachSourcesLayout)
{
    struct Case
    {
        FetchSource source;
        int south, west;
        const char* url;
        const char* file;
    };
    const Case cases[] = {
        {FetchSource::Copernicus30, 44, -72,
         "https://copernicus-dem-30m.s3.amazonaws.com/Copernicus_DSM_COG_10_N44_00_W072_00_DEM/"
         "Copernicus_DSM_COG_10_N44_00_W072_00_DEM.tif",
         "Copernicus_DSM_COG_10_N44_00_W072_00_DEM.tif"},
        {FetchSource::Copernicus90, -1, 10,
         "https://copernicus-dem-90m.s3.amazonaws.com/Copernicus_DSM_COG_30_S01_00_E010_00_DEM/"
         "Copernicus_DSM_COG_30_S01_00_E010_00_DEM.tif",
         "Copernicus_DSM_COG_30_S01_00_E010_00_DEM.tif"},
        {FetchSource::TerrainTiles, 44, -72, "https://s3.amazonaws.com/elevation-tiles-prod/skadi/N44/N44W072.hgt.gz",
         "N44W072.hgt.gz"},
        {FetchSource::TerrainTiles, -9, 0, "https://s3.amazonaws.com/elevation-tiles-prod/skadi/S09/S09E000.hgt.gz",
         "S09E000.hgt.gz"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(FetchSources::Join(FetchSources::DefaultBase(c.source), FetchSources::Path(c.source, c.south, c.west)),
                  c.url);
        EXPECT_EQ(FetchSources::FileName(c.source, c.south, c.west), c.file);
        // A source's name has to lead back to the same source, so a new source needs both
        // directions.
        FetchSource named;
        ASSERT_TRUE(FetchSources::FromName(FetchSources::Name(c.source), named));
        EXPECT_EQ(named, c.source);
    }
    FetchSource named;
    EXPECT_FALSE(FetchSources::FromName("srtm", named));
    // A mirror replaces what comes before the layout's own path.
    EXPECT_EQ(FetchSources::Join("http://127.0.0.1:8000/", "skadi/N44/N44W072.hgt.gz"),
              "http://127.0.0.1:8000/skadi/N44/N44W072.hgt.gz");
    // Join drops however many slashes end the base and puts in one, so a base with two, one or
    // none gives the same address.
    EXPECT_EQ(FetchSources::Join("http://h/dem//", "a.tif"), "http://h/dem/a.tif");
    EXPECT_EQ(FetchSources::Join("http://h/dem", "a.tif"), "http://h/dem/a.tif");
}

TEST(FetchSourcesTest, MirrorsAreWebAddressesOnly)
{
    std::string why;
    // The scheme is matched without regard to case, and a user name before the host is allowed.
    for (const char* good : {"http://127.0.0.1:8000/", "HTTPS://mirror.example.org/dem", "http://user@h/"})
        EXPECT_TRUE(FetchSources::CheckMirror(good, why)) << good;
    // Refused are other schemes, a bare path, an address without a host and one with a space in
    // it.
    for (const char* bad : {"file:///etc/", "ftp://h/", "/srv/tiles", "http:///x", "http://h/a b", "gopher://h"})
        EXPECT_FALSE(FetchSources::CheckMirror(bad, why)) << bad;
    // The user name, scheme, path and query go, but the port stays, as it is part of which server
    // is meant.
    EXPECT_EQ(FetchSources::HostOf("https://user@copernicus.example:443/x?y"), "copernicus.example:443");
}

TEST(FetchSourcesTest, CopernicusTilesNarrowTowardsThePoles)
{
    const double full = FetchSources::EstimatedBytes(FetchSource::Copernicus30, 0);
    // The share depends on the cell's edge nearer the equator, not on its south edge alone. Cell
    // -50 spans -50 to -49 and is still full width, while -51 starts at 50 south and has two
    // thirds. Cells 50 and -51 therefore match, as do 49 and -50.
    const std::pair<int, double> shares[] = {{49, 1.0}, {-50, 1.0},      {50, 2.0 / 3}, {-51, 2.0 / 3},
                                             {60, 0.5}, {70, 1.0 / 3},   {80, 0.2},     {85, 0.1}, {-90, 0.1}};
    for (const auto& s : shares)
        EXPECT_DOUBLE_EQ(FetchSources::EstimatedBytes(FetchSource::Copernicus30, s.first), full * s.second) << s.first;
    // The 90 m product has a third of the rows and a third of the columns, so a ninth of the
    // bytes; at 60 degrees half of that is left.
    EXPECT_DOUBLE_EQ(FetchSources::EstimatedBytes(FetchSource::Copernicus90, 60), full / 9 * 0.5);
    // And their columns, which a tile fetched must have.
    const std::tuple<FetchSource, int, int> columns[] = {
        {FetchSource::Copernicus30, 44, 3600}, {FetchSource::Copernicus30, 50, 2400}, {FetchSource::Copernicus30, -61, 1800},
        {FetchSource::Copernicus30, 89, 360},  {FetchSource::Copernicus90, 44, 1200}, {FetchSource::Copernicus90, 70, 400},
        {FetchSource::TerrainTiles, 44, 0}};
    // The same bands apply to columns: 3600 x 2/3 = 2400 at 50 north, and 1200 / 3 = 400 at 70 for
    // the coarser product. Zero for the terrain tiles means that no column count is given for
    // them.
    for (const auto& [source, south, expected] : columns)
        EXPECT_EQ(FetchSources::Columns(source, south), expected) << FetchSources::Name(source) << " " << south;
}

TEST(FetchPlanTest, TheTilesTheGridNeedsLessThoseThereOrKnownAbsent)
{
    TempDir dir;
    // The tile there is a plain .hgt, while the source delivers .hgt.gz: a cell counts as present
    // by its tile, not by the exact name of the download.
    ASSERT_TRUE(WriteTile(dir.File("N44W072.hgt"), 1201, [](int, int) { return 5; }));
    // 44.2..45.5 x -72.5..-71.5: N44 and N45, W073 and W072; N44W072 is there.
    const GridGeometry grid(45.5, 44.2, -72.5, -71.5, 0.01);
    FetchPlan plan = PlanFetch(dir.Path(), grid, FetchSource::TerrainTiles, "http://m/", true, false);
    std::vector<wxString> names;
    for (const FetchTile& t : plan.tiles)
        names.push_back(t.fileName);
    // The comparison covers the order too, so the plan has to list its tiles the same way on each
    // run.
    EXPECT_EQ(names, (std::vector<wxString>{"N44W073.hgt.gz", "N45W073.hgt.gz", "N45W072.hgt.gz"}));
    EXPECT_EQ(plan.tiles[0].url, "http://m/skadi/N44/N44W073.hgt.gz");
    // Three tiles at an estimated 13 MB make the 39.0 MB of the question below.
    EXPECT_DOUBLE_EQ(plan.EstimatedBytes(), 3 * 13e6);
    EXPECT_EQ(DownloadQuestion(plan), "Download the 3 missing tiles from the terrain tiles (about 39.0 MB)?");

    // Remembered as absent at this place, not at another.
    AbsentTiles absent(dir.Path());
    // The entry is bound to the source and the base address as well as the name. It has to be
    // saved before the next plan, which reads the list from the folder.
    absent.Add(FetchSource::TerrainTiles, "http://m/", "N45W073.hgt.gz");
    std::string why;
    ASSERT_TRUE(absent.Save(why)) << why;
    plan = PlanFetch(dir.Path(), grid, FetchSource::TerrainTiles, "http://m/", true, false);
    // Of the three missing tiles one moves to knownAbsent and two are left to fetch.
    ASSERT_EQ(plan.knownAbsent.size(), 1u);
    EXPECT_EQ(plan.knownAbsent[0].fileName, "N45W073.hgt.gz");
    EXPECT_EQ(plan.tiles.size(), 2u);
    EXPECT_EQ(PlanFetch(dir.Path(), grid, FetchSource::TerrainTiles, "http://other/", true, false).tiles.size(), 3u);
    // The last argument asks again for tiles remembered as absent, so all three return.
    EXPECT_EQ(PlanFetch(dir.Path(), grid, FetchSource::TerrainTiles, "http://m/", true, true).tiles.size(), 3u);

    // A Copernicus name that the tile set refuses is never replaced.
    ASSERT_TRUE(WriteFileBytes(dir.File("Copernicus_DSM_COG_10_N45_00_W073_00_DEM.tif"), "not a tiff"));
    plan = PlanFetch(dir.Path(), grid, FetchSource::Copernicus30, "http://m/", true, false);
    // Such a file is neither a tile in place nor one to fetch, so it gets a list of its own and
    // the user can be told.
    ASSERT_EQ(plan.inTheWay.size(), 1u);
    EXPECT_EQ(plan.inTheWay[0].fileName, "Copernicus_DSM_COG_10_N45_00_W073_00_DEM.tif");
    for (const FetchTile& t : plan.tiles)
        EXPECT_NE(t.fileName, "Copernicus_DSM_COG_10_N45_00_W073_00_DEM.tif");
}

TEST(FetchPlanTest, NoTileBeyondThePolesOrPastTheAntimeridian)
{
    TempDir dir;
    // Up to the pole and across 180 degrees east.
    const GridGeometry grid(90, 89.5, 179.5, 180.5, 0.25);
    const FetchPlan plan = PlanFetch(dir.Path(), grid, FetchSource::TerrainTiles, "http://m/", true, false);
    std::vector<wxString> names;
    for (const FetchTile& t : plan.tiles)
        names.push_back(t.fileName);
    // W180 comes first because the wrapped column number, -180, sorts before 179.
    EXPECT_EQ(names, (std::vector<wxString>{"N89W180.hgt.gz", "N89E179.hgt.gz"}));
}

TEST(FetchVerifyTest, AGzipMustHoldOneWholeTile)
{
    TempDir dir;
    const std::string tile = Gzip(TileSamples(1201));
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* why;   ///< null: accepted
    };
    const Case cases[] = {
        {"whole 3-arc-second tile", tile, nullptr},
        {"whole 1-arc-second tile", Gzip(TileSamples(3601)), nullptr},
        {"cut short", tile.substr(0, tile.size() / 2), "its gzip data is corrupt"},
        {"trailing bytes", tile + "xyz", "it has bytes after its gzip data"},
        {"wrong size", Gzip(std::string(1000, 'a')), "it holds 1000 bytes, which is no tile's size"},
        {"web page", "\n <!DOCTYPE html><html>Moved</html>", "the server sent a web page, not a tile"},
        {"plain tile", TileSamples(1201), "it is not a gzip file"},
    };
    for (const Case& c : cases)
    {
        // The cases share one file name, so each write replaces the body of the case before.
        ASSERT_TRUE(WriteFileBytes(dir.File("t.gz"), c.bytes));
        std::string why;
        const bool ok = TileFetcher::Verify(FetchSource::TerrainTiles, Cell(44, -72), dir.File("t.gz").ToStdString(), why);
        EXPECT_EQ(ok, c.why == nullptr) << c.name << ": " << why;
        if (c.why)
        {
            // rfind from position 0 tests how the message begins, so details may follow the
            // expected words.
            EXPECT_EQ(why.rfind(c.why, 0), 0u) << c.name << ": " << why;
        }
    }
}

TEST(FetchVerifyTest, ACopernicusTileMustBeTheTileOfItsCell)
{
    TempDir dir;
    TestGeoTiff raster;   // GLO-90: 1200 x 1200 samples, the first at the north-west corner
    raster.rows = raster.columns = 1200;
    raster.top = 45;
    raster.left = -72;
    // 1200 steps of 1/1200 degree span exactly one degree, from 45 down to 44 and from -72 to -71.
    raster.latitudeStep = raster.longitudeStep = 1 / 1200.0;
    raster.block = 256;
    ASSERT_TRUE(WriteGeoTiff(dir.File("c.tif"), raster));
    const std::string path = dir.File("c.tif").ToStdString();
    std::string why;
    EXPECT_TRUE(TileFetcher::Verify(FetchSource::Copernicus90, Cell(44, -72), path, why)) << why;
    // In a folder whose name is Latin-1, not UTF-8: the same bytes on disk.
    const std::string latin1 = dir.Path().ToStdString() + "/caf\xe9";
    ASSERT_EQ(::mkdir(latin1.c_str(), 0755), 0);
    // A hard link gives the same file a second path, so a refusal below could only be due to the
    // folder's name.
    ASSERT_EQ(::link(path.c_str(), (latin1 + "/c.tif").c_str()), 0);
    EXPECT_TRUE(TileFetcher::Verify(FetchSource::Copernicus90, Cell(44, -72), latin1 + "/c.tif", why)) << why;
    // Another cell's tile, or the other product's, under this name.
    EXPECT_FALSE(TileFetcher::Verify(FetchSource::Copernicus90, Cell(44, -71), path, why));
    EXPECT_EQ(why.rfind("it is not the tile of this cell", 0), 0u) << why;
    // The raster does cover this cell, but the finer product has 3600 columns at 44 north and this
    // one has 1200.
    EXPECT_FALSE(TileFetcher::Verify(FetchSource::Copernicus30, Cell(44, -72), path, why));
    // The right rows and the right span, in far too many columns: refused
    // from the header, before a block is decoded.
    TestGeoTiff wide = raster;
    wide.columns = 6000;
    // 6000 steps of 1/6000 degree are again one degree, so the column count is all that is wrong.
    wide.longitudeStep = 1 / 6000.0;
    wide.block = 0;
    wide.rows = 1200;
    wide.value = [](int, int) { return 0.0; };
    ASSERT_TRUE(WriteGeoTiff(dir.File("wide.tif"), wide));
    EXPECT_FALSE(TileFetcher::Verify(FetchSource::Copernicus90, Cell(44, -72), dir.File("wide.tif").ToStdString(), why));
    EXPECT_EQ(why.rfind("it is not the tile of this cell: 6000 x 1200 samples", 0), 0u) << why;
    // A body whose blocks do not all decode.
    std::string bytes = ReadFileBytes(dir.File("c.tif"));
    // Only the first two thirds of the bytes are kept, as after a broken transfer.
    ASSERT_TRUE(WriteFileBytes(dir.File("cut.tif"), bytes.substr(0, bytes.size() * 2 / 3)));
    EXPECT_FALSE(TileFetcher::Verify(FetchSource::Copernicus90, Cell(44, -72), dir.File("cut.tif").ToStdString(), why));
    ASSERT_TRUE(WriteFileBytes(dir.File("page.tif"), "<html><body>Service moved</body></html>"));
    EXPECT_FALSE(TileFetcher::Verify(FetchSource::Copernicus90, Cell(44, -72), dir.File("page.tif").ToStdString(), why));
    EXPECT_EQ(why, "the server sent a web page, not a tile");
}

TEST(FetchRunTest, A403IsAnAbsentTileFromTheSourcesBucketsAndAnErrorFromAMirror)
{
    // libcurl takes a proxy from these variables, and a proxy would answer in the server's place.
    // They stay unset for the rest of the process.
    for (const char* proxy : {"http_proxy", "all_proxy", "HTTP_PROXY", "ALL_PROXY"})
        unsetenv(proxy);   // the server is on the loopback
    OneAnswerServer server("HTTP/1.1 403 Forbidden\r\nContent-Length: 13\r\nConnection: close\r\n\r\nAccessDenied.");
    TempDir dir;
    // The grid lies within cell N44 W072, so the plan has one tile and the request count below is
    // easy to follow.
    const GridGeometry grid(44.5, 44.2, -71.9, -71.5, 0.1);
    TileFetcher::Options options;
    options.backoffMilliseconds = 10;
    // The same answer is judged by the plan's mirrored flag alone. A bucket may answer 403 for a
    // tile it does not have, whereas from a mirror it may be a refusal of access, which must not
    // be remembered as sea.
    for (bool mirrored : {false, true})
    {
        // Asked again the second time: the first remembered the tile as absent.
        const FetchPlan plan = PlanFetch(dir.Path(), grid, FetchSource::Copernicus30, server.Url(), mirrored, mirrored);
        ASSERT_EQ(plan.tiles.size(), 1u);
        const FetchReport report = TileFetcher(options).Run(plan, nullptr);
        if (!mirrored)
        {
            // An absent tile does not make a run incomplete; a failed one does.
            EXPECT_TRUE(report.Complete());
            ASSERT_EQ(report.absent.size(), 1u);
            EXPECT_EQ(report.absent[0].why, "403 Forbidden: sea, or a tile withheld");
        }
        else
        {
            EXPECT_FALSE(report.Complete());
            ASSERT_EQ(report.failed.size(), 1u);
            EXPECT_EQ(report.failed[0].why.rfind("the server answered 403", 0), 0u) << report.failed[0].why;
        }
        // Nothing under the tile's name, nothing hidden left but the list of absent tiles.
        wxArrayString files;
        wxDir::GetAllFiles(dir.Path(), &files, "", wxDIR_FILES | wxDIR_HIDDEN);
        // The one file is the list saved in the first round, which the failed second round leaves
        // in place.
        EXPECT_EQ(files.size(), 1u);
        EXPECT_EQ(wxFileName(files[0]).GetFullName(), AbsentTiles::kFileName);
    }
    // One request a round: a 403 is not tried again in either case.
    EXPECT_EQ(server.Requests(), 2);
}

// Units are decimal, so 45.2e6 bytes are 45.2 MB. Sizes below a megabyte are rounded to whole
// kilobytes: 999 bytes read as 1 kB.
TEST(FetchRunTest, ProgressSaysTilesBytesAndRate)
{
    Progress p;
    p.tilesDone = 3;
    p.tilesTotal = 10;
    p.done = 45.2e6;
    p.total = 130e6;
    p.rate = 5.1e6;
    EXPECT_EQ(ProgressText(p), "3/10 tiles, 45.2 MB of about 130.0 MB, 5.1 MB/s");
    EXPECT_EQ(Megabytes(1.2e12), "1.2 TB");
    EXPECT_EQ(Megabytes(999), "1 kB");
}

TEST(FetchRunTest, ABodyThatFillsTheDiskLeavesNoPartBehind)
{
    // A folder of 1 MB and a tile's body of 2 MB: the write fails for want
    // of space, and the part received is removed, which says so.
    for (const char* proxy : {"http_proxy", "all_proxy", "HTTP_PROXY", "ALL_PROXY"})
        unsetenv(proxy);
    TempDir dir;
    // The limit is a file system of its own, so the disk that holds the other temporary files is
    // not filled. Mounting needs rights that not every machine gives, hence the skip.
    ScopedTmpfs small(dir.File("small"), false, "1m");
    if (!small.IsOk())
        GTEST_SKIP() << "this machine does not let the tests mount a small file system";
    // The declared length matches the body, so the transfer itself is whole and the failure can
    // only come from writing it.
    OneAnswerServer server("HTTP/1.1 200 OK\r\nContent-Length: 2000000\r\nConnection: close\r\n\r\n" +
                           std::string(2000000, '\0'));
    const GridGeometry grid(44.5, 44.2, -71.9, -71.5, 0.1);
    const FetchPlan plan = PlanFetch(dir.File("small"), grid, FetchSource::TerrainTiles, server.Url(), true, true);
    ASSERT_EQ(plan.tiles.size(), 1u);
    const FetchReport report = TileFetcher(TileFetcher::Options()).Run(plan, nullptr);
    ASSERT_EQ(report.failed.size(), 1u);
    EXPECT_NE(report.failed[0].why.find("No space left on device; the part received was removed"), std::string::npos)
        << report.failed[0].why;
    wxArrayString left;
    wxDir::GetAllFiles(dir.File("small"), &left, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN);
    // The file of tiles in progress is hidden or not depending on its name, so both kinds are
    // searched for leftovers.
    for (const wxString& f : left)
        EXPECT_FALSE(f.EndsWith(".part-fetch")) << f;
}

namespace
{
// A stand-in for libcurl's easy_setopt that knows only some options, and
// notes what it was given.
std::vector<long> g_unknownOptions;
// libcurl's bit-mask options, which it calls deprecated since 7.85.
CURL_IGNORE_DEPRECATION(const long kProtocols = CURLOPT_PROTOCOLS; const long kRedirProtocols = CURLOPT_REDIR_PROTOCOLS;)
std::vector<std::pair<long, long>> g_set;
// Refuses the options listed as unknown without noting them; the others are recorded in the order
// given and accepted. The handle is not used, so the test may pass null.
CURLcode FakeSetopt(CURL*, CURLoption option, ...)
{
    for (const long unknown : g_unknownOptions)
        if (option == unknown)
            return CURLE_UNKNOWN_OPTION;
    va_list ap;
    va_start(ap, option);
    // Options below CURLOPTTYPE_OBJECTPOINT carry a long. Those above carry pointers or other
    // types, which must not be read as one, so they are recorded as 0: the string options thus
    // show up by number only.
    const long value = option < CURLOPTTYPE_OBJECTPOINT ? va_arg(ap, long) : 0;
    va_end(ap);
    g_set.push_back({option, value});
    return CURLE_OK;
}
}

TEST(FetchRunTest, TransfersAreLimitedToWebAddressesWhateverTheLibcurl)
{
    // 7.85 and later: the string options; older: the bit masks; a libcurl
    // that takes neither: nothing is fetched.
    CurlLibrary curl{};
    // This is the one entry filled in, so OnlyWebAddresses has to manage with easy_setopt alone.
    curl.easy_setopt = &FakeSetopt;
    const long web = CURLPROTO_HTTP | CURLPROTO_HTTPS;
    struct Case
    {
        std::vector<long> unknown;
        bool limited;
        std::vector<std::pair<long, long>> set;
    } cases[] = {
        {{}, true, {{CURLOPT_PROTOCOLS_STR, 0}, {CURLOPT_REDIR_PROTOCOLS_STR, 0}}},
        {{CURLOPT_PROTOCOLS_STR, CURLOPT_REDIR_PROTOCOLS_STR}, true, {{kProtocols, web}, {kRedirProtocols, web}}},
        {{CURLOPT_PROTOCOLS_STR, CURLOPT_REDIR_PROTOCOLS_STR, kProtocols}, false, {}},
    };
    // In the last case the mask for redirects would be accepted, yet nothing is recorded: once the
    // first mask is refused, the function gives up without trying the second.
    for (const Case& c : cases)
    {
        g_unknownOptions = c.unknown;
        // The record is global and would otherwise still hold the options of the case before.
        g_set.clear();
        EXPECT_EQ(OnlyWebAddresses(curl, nullptr), c.limited) << c.unknown.size();
        EXPECT_EQ(g_set, c.set) << c.unknown.size();
    }
}

TEST(FetchRunTest, TooManyRequestsAndTimeoutsAreTriedAgain)
{
    // 408 and 429 are a busy server, as a 503 is: tried again, after the
    // wait it asks for.
    for (const char* proxy : {"http_proxy", "all_proxy", "HTTP_PROXY", "ALL_PROXY"})
        unsetenv(proxy);
    for (const char* status : {"408 Request Timeout", "429 Too Many Requests"})
    {
        // A new server for each status starts the request count at zero; a shared one would show 6
        // after the second.
        OneAnswerServer server(std::string("HTTP/1.1 ") + status +
                               "\r\nRetry-After: 0\r\nContent-Length: 4\r\nConnection: close\r\n\r\nbusy");
        TempDir dir;
        const GridGeometry grid(44.5, 44.2, -71.9, -71.5, 0.1);
        TileFetcher::Options options;
        // A short backoff keeps the repeated tries from slowing the test.
        options.backoffMilliseconds = 10;
        const FetchPlan plan = PlanFetch(dir.Path(), grid, FetchSource::TerrainTiles, server.Url(), true, true);
        const FetchReport report = TileFetcher(options).Run(plan, nullptr);
        ASSERT_EQ(report.failed.size(), 1u) << status;
        // The first three characters of the status line are its code. The three tries include the
        // first, so the server sees three requests, not four.
        EXPECT_EQ(report.failed[0].why, "the server answered " + std::string(status, 3) + " (3 tries)");
        EXPECT_EQ(server.Requests(), 3) << status;
        // A busy server says nothing about whether the tile exists, so it must not be remembered
        // as absent.
        EXPECT_TRUE(report.absent.empty());
    }
}
