// Tiles read from the archives people download, and every kind of bad archive.
#include <gtest/gtest.h>

#include <cstring>
#include <libdeflate.h>
#include <optional>

#include "export/TileExport.h"
#include "tiles/GridGeometry.h"
#include "tiles/HGTList.h"
#include "TestSupport.h"
#include "tiles/wxHGTFile.h"

namespace
{
// Builds zip and gzip archives byte by byte in memory, writes them under the names that tile
// downloads carry, and checks that they load to the same samples as the plain tile. The
// little-endian helpers feed Gzip and Zip, which can also be told to declare a wrong size or
// checksum, so that damaged archives come from the same code as good ones. Single files go through
// wxHGTFile, while the later tests go through HGTList and ExportGrid, where the file is found by
// its name. The fixture's log ties it together: loading a good archive must leave it empty, and a
// refused one must leave exactly one record.
std::string Le16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string Le32(std::uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

// Gives the bare compressed stream with no header or checksum, because zip and gzip each put their
// own around it.
std::string RawDeflate(const std::string& data)
{
    libdeflate_compressor* c = libdeflate_alloc_compressor(6);
    // The bound is the largest output possible for this input, so compression can't run out of
    // room; the resize after it cuts the string to the bytes really written.
    std::string out(libdeflate_deflate_compress_bound(c, data.size()), '\0');
    out.resize(libdeflate_deflate_compress(c, data.data(), data.size(), &out[0], out.size()));
    libdeflate_free_compressor(c);
    return out;
}

// Zip and gzip use the same CRC-32, so one helper serves both.
std::uint32_t Crc(const std::string& data) { return libdeflate_crc32(0, data.data(), data.size()); }

/// A gzip member as the format defines it; `size` and `crc` may lie.
std::string Gzip(const std::string& data, std::optional<std::uint32_t> size = {}, std::optional<std::uint32_t> crc = {},
                 const std::string& name = "")
{
    std::string out = "\x1f\x8b\x08";
    // Bit 0x08 announces an original file name after the header. It must be set exactly when the
    // name is written, or the reader would take name bytes for compressed data.
    out += static_cast<char>(name.empty() ? 0 : 0x08);
    // Four bytes of modification time, one of extra flags and one for the system complete the
    // fixed header of ten bytes.
    out += std::string(4, '\0') + '\0' + '\x03';
    if (!name.empty())
        out += name + '\0';
    out += RawDeflate(data);
    // The trailer holds the checksum first and then the uncompressed size, four bytes each. The
    // defaults are the true values; being optional, they can tell a declared 0 from nothing given.
    out += Le32(crc.value_or(Crc(data))) + Le32(size.value_or(static_cast<std::uint32_t>(data.size())));
    return out;
}

/// One entry of a zip; what it declares may lie about what it holds.
struct Entry
{
    std::string name;
    std::string data;
    unsigned method = 8;   // 0: stored, 8: deflated
    // Bit 0x0001 marks an entry as encrypted. The data itself is never encrypted here, so a reader
    // has to refuse on the flag alone.
    unsigned flags = 0;
    // Left unset, the real size and checksum of the data are written. The tests fill these members
    // by position, so their order matters.
    std::optional<std::uint32_t> declaredSize = std::nullopt;
    std::optional<std::uint32_t> crc = std::nullopt;
};

// Lays out a zip as the local headers with their data, then the central directory, then the end
// record. With no entries only the 22 bytes of the end record remain, which is still a valid,
// empty archive.
std::string Zip(const std::vector<Entry>& entries)
{
    std::string body, directory;
    for (const Entry& e : entries)
    {
        // A method other than 8 stores the bytes as they are, so the case with method 12 holds
        // plain data under a label the reader doesn't support.
        const std::string packed = e.method == 8 ? RawDeflate(e.data) : e.data;
        const std::uint32_t size = e.declaredSize.value_or(static_cast<std::uint32_t>(e.data.size()));
        const std::uint32_t crc = e.crc.value_or(Crc(e.data));
        // These 26 bytes appear unchanged in both the local header and the directory entry:
        // version needed, flags, method, time and date, checksum, both sizes and the lengths of
        // name and extra field.
        const std::string common = Le16(20) + Le16(e.flags) + Le16(e.method) + Le32(0) + Le32(crc) +
                                   Le32(static_cast<std::uint32_t>(packed.size())) + Le32(size) +
                                   Le16(static_cast<unsigned>(e.name.size())) + Le16(0);
        // Taken before the body grows, because the directory must point at the start of this
        // entry's local header.
        const std::uint32_t offset = static_cast<std::uint32_t>(body.size());
        body += Le32(0x04034b50) + common + e.name + packed;
        directory += Le32(0x02014b50) + Le16(20) + common + Le16(0) + Le16(0) + Le16(0) + Le32(0) + Le32(offset) + e.name;
    }
    const auto count = static_cast<unsigned>(entries.size());
    // The directory follows the body directly, so the body's length is also the offset at which
    // the directory starts.
    return body + directory + Le32(0x06054b50) + Le16(0) + Le16(0) + Le16(count) + Le16(count) +
           Le32(static_cast<std::uint32_t>(directory.size())) + Le32(static_cast<std::uint32_t>(body.size())) + Le16(0);
}

// Gives heights from -300 to 3699, for example -300 at (0, 0) and -252 at (1, 1). Negative values
// show a lost sign or swapped bytes, the unequal factors show swapped rows and columns, and the
// void value -32768 never occurs.
int Pattern(int i, int j) { return (i * 31 + j * 17) % 4000 - 300; }

class TileArchiveTest : public ::testing::Test
{
protected:
    TempDir dir;
    RecordingLog log;
    const std::string small = TileBytes(1201, Pattern);

    // The sizes are compared before the memory, since the byte count comes from the first tile and
    // would run past the end of a smaller second one.
    bool SameSamples(const wxHGTFile& a, const wxHGTFile& b)
    {
        return a.IsLoaded() && b.IsLoaded() && a.Size() == b.Size() &&
               std::memcmp(a.Samples(), b.Samples(), sizeof(wxInt16) * a.Size() * a.Size()) == 0;
    }
};
}

TEST_F(TileArchiveTest, ZippedAndGzippedTilesGiveTheHeightsOfThePlainTile)
{
    const std::string large = TileBytes(3601, Pattern);
    ASSERT_TRUE(WriteFileBytes(dir.File("N45E006.hgt"), small));
    // The first write can succeed only if the folder is there; otherwise it is made and the write
    // tried again. The large tile needs a folder of its own because both plain files have the same
    // name, which gives their position.
    ASSERT_TRUE(WriteFileBytes(dir.File("big/N45E006.hgt"), large) || (wxFileName::Mkdir(dir.File("big")) &&
                                                                     WriteFileBytes(dir.File("big/N45E006.hgt"), large)));
    struct Case { wxString name; std::string bytes; bool isLarge; };
    const Case cases[] = {
        {"N45E006.hgt.zip", Zip({{"N45E006.hgt", small}}), false},
        {"N45E006.SRTMGL3.hgt.zip", Zip({{"N45E006.hgt", small, 0}}), false},   // stored, not deflated
        {"N45E006.SRTMGL1.hgt.zip", Zip({{"N45E006.hgt", large}}), true},
        {"N45E006.HGT.ZIP", Zip({{"n45e006.HGT", small}}), false},              // any letter case
        {"N45E006.hgt.gz", Gzip(small), false},
        {"N45E006.hgt.Gz", Gzip(large, {}, {}, "N45E006.hgt"), true},           // with the original name in it
        // NASADEM: the tile among the product's other layers.
        {"NASADEM_HGT_n45e006.zip",
         Zip({{"n45e006.num", std::string(1000, 'x')}, {"n45e006.hgt", large}, {"n45e006.swb", "y"}}), true},
    };
    wxHGTFile plainSmall, plainLarge;
    ASSERT_TRUE(plainSmall.LoadFromFile(wxFileName(dir.File("N45E006.hgt")), false));
    ASSERT_TRUE(plainLarge.LoadFromFile(wxFileName(dir.File("big/N45E006.hgt")), false));
    for (const auto& c : cases)
    {
        ASSERT_TRUE(WriteFileBytes(dir.File(c.name), c.bytes));
        wxHGTFile tile;
        ASSERT_TRUE(tile.LoadFromFile(wxFileName(dir.File(c.name)), false)) << c.name;
        EXPECT_TRUE(SameSamples(tile, c.isLarge ? plainLarge : plainSmall)) << c.name;
        // The corner must come out the same from every spelling of the name, including the
        // lowercase one inside the NASADEM name.
        EXPECT_EQ(tile.m_southLatitude, 45);
        EXPECT_EQ(tile.m_westLongitude, 6);
        // The resolution follows from the samples per side: 3601 means one arc second, 1201 means
        // three.
        EXPECT_EQ(tile.m_arcSeconds, c.isLarge ? 1 : 3);
        EXPECT_EQ(tile.m_fileName, c.name);
    }
    EXPECT_TRUE(log.records.empty());
}

TEST_F(TileArchiveTest, AGzipMadeByTheSystemsGzipLoads)
{
    ASSERT_TRUE(WriteFileBytes(dir.File("N45E006.hgt"), small));
    // Here a separate program makes the archive, so the reader isn't only tested against this
    // file's own idea of the format. The -k keeps the plain tile for the comparison, and -n leaves
    // out name and time.
    const std::string command = "gzip -kn " + std::string(dir.File("N45E006.hgt").fn_str());
    if (std::system(command.c_str()) != 0)
        GTEST_SKIP() << "no gzip command here";
    wxHGTFile plain, zipped;
    ASSERT_TRUE(plain.LoadFromFile(wxFileName(dir.File("N45E006.hgt")), false));
    ASSERT_TRUE(zipped.LoadFromFile(wxFileName(dir.File("N45E006.hgt.gz")), false));
    EXPECT_TRUE(SameSamples(plain, zipped));
}

TEST_F(TileArchiveTest, ExportsDifferOnlyInTheSourceLine)
{
    ASSERT_TRUE(WriteFileBytes(dir.File("N45E006.hgt"), small));
    ASSERT_TRUE(WriteFileBytes(dir.File("N45E006.SRTMGL3.hgt.zip"), Zip({{"N45E006.hgt", small}})));
    for (const char* out : {"out.csv", "out.warray"})
    {
        wxHGTFile plain, zipped;
        ASSERT_TRUE(plain.LoadFromFile(wxFileName(dir.File("N45E006.hgt")), false));
        ASSERT_TRUE(zipped.LoadFromFile(wxFileName(dir.File("N45E006.SRTMGL3.hgt.zip")), false));
        // The extension chooses the export, and the prefixes a- and b- keep the two results apart
        // in the one folder.
        ASSERT_TRUE(wxString(out).EndsWith("csv") ? plain.SaveCSVFile(dir.File(wxString("a-") + out), "v")
                                                  : plain.SaveMapArray(dir.File(wxString("a-") + out), "v"));
        ASSERT_TRUE(wxString(out).EndsWith("csv") ? zipped.SaveCSVFile(dir.File(wxString("b-") + out), "v")
                                                  : zipped.SaveMapArray(dir.File(wxString("b-") + out), "v"));
        Exported a = ReadExport(dir.File(wxString("a-") + out)), b = ReadExport(dir.File(wxString("b-") + out));
        EXPECT_EQ(a.data, b.data) << out;
        // The size is asserted first because the lines below index and erase by position.
        ASSERT_EQ(a.trailer.size(), 4u);
        ASSERT_EQ(b.trailer.size(), 4u);
        EXPECT_EQ(a.trailer[2], "\"Source File:\",\"N45E006.hgt\"");
        EXPECT_EQ(b.trailer[2], "\"Source File:\",\"N45E006.SRTMGL3.hgt.zip\"");
        // With the source line removed and the first line made equal, whatever is left of the
        // trailer must match exactly.
        a.trailer.erase(a.trailer.begin() + 2);
        b.trailer.erase(b.trailer.begin() + 2);
        a.trailer[0] = b.trailer[0];   // the output names differ by design
        EXPECT_EQ(a.trailer, b.trailer);
    }
}

TEST_F(TileArchiveTest, BadArchivesAreRefusedWithAClearReport)
{
    const std::string large = TileBytes(3601, [](int, int) { return 1; });
    std::string flipped = Zip({{"N45E006.hgt", small}});
    // Zip puts 41 bytes before the data and 79 after, gzip 10 and 8, so the two flips hit places
    // about 20 bytes apart in the same compressed stream. That is why the table can expect a
    // checksum mismatch from one and a corrupt archive from the other; changing Pattern or the
    // layout can change either result.
    flipped[flipped.size() / 2] ^= 0x55;   // inside the deflated data
    std::string gzFlipped = Gzip(small);
    gzFlipped[gzFlipped.size() / 2] ^= 0x55;
    const std::string zip = Zip({{"N45E006.hgt", small}});
    const std::string gz = Gzip(small);
    struct Case { wxString name; std::string bytes; wxString text; };
    // The size messages depend on how far the data goes. Two small tiles make 5,769,604 bytes,
    // which is less than one large tile, so they are read and then refused as no tile's size. Two
    // large ones go past the largest tile and are reported as holding more data than a tile.
    const Case cases[] = {
        {"N45E006.hgt.zip", "not a zip at all, just some text", "Error: Corrupt or truncated archive: %s"},
        {"N45E006.hgt.zip", zip.substr(0, zip.size() / 2), "Error: Corrupt or truncated archive: %s"},
        {"N45E006.hgt.zip", flipped, "Error: Archive checksum mismatch: %s"},   // still inflates, to other bytes
        {"N45E006.hgt.zip", Zip({{"N45E006.hgt", small, 8, 0, {}, 0x12345678}}), "Error: Archive checksum mismatch: %s"},
        {"N45E006.hgt.zip", Zip({}), "Error: No HGT tile in archive: %s"},
        {"N45E006.hgt.zip", Zip({{"readme.txt", "hello"}}), "Error: No HGT tile in archive: %s"},
        {"N45E006.hgt.zip", Zip({{"N45E006.hgt", small}, {"N46E006.hgt", small}}),
         "Error: Archive holds more than one file, not only N45E006.hgt: %s"},
        {"N45E006.hgt.zip", Zip({{"N45E007.hgt", small}}), "Error: Archive does not hold N45E006.hgt: %s"},
        {"N45E006.hgt.zip", Zip({{"N45E006.hgt", "too short"}}), "Error: Unsupported HGT file size: %s"},
        // Declares a small tile, inflates to a large one: stopped at the declared size.
        {"N45E006.hgt.zip", Zip({{"N45E006.hgt", large, 8, 0, static_cast<std::uint32_t>(kHgtBytes3)}}),
         "Error: Archive holds more data than an HGT tile: %s"},
        {"N45E006.hgt.zip", Zip({{"N45E006.hgt", small, 8, 0x0001}}), "Error: Encrypted archive not supported: %s"},
        {"N45E006.hgt.zip", Zip({{"N45E006.hgt", small, 12}}), "Error: Unsupported compression in archive: %s"},
        {"NASADEM_HGT_n45e006.zip", Zip({{"n45e006.num", small}, {"n45e006.swb", small}}),
         "Error: Archive does not hold n45e006.hgt: %s"},
        {"N45E006.hgt.gz", "plain text, no gzip", "Error: Corrupt or truncated archive: %s"},
        {"N45E006.hgt.gz", gz.substr(0, gz.size() - 100), "Error: Corrupt or truncated archive: %s"},   // its end is gone
        {"N45E006.hgt.gz", gz.substr(0, gz.size() - 4), "Error: Corrupt or truncated archive: %s"},     // half a trailer
        {"N45E006.hgt.gz", gzFlipped, "Error: Corrupt or truncated archive: %s"},
        {"N45E006.hgt.gz", Gzip(small, {}, 0x12345678), "Error: Archive checksum mismatch: %s"},
        {"N45E006.hgt.gz", Gzip("a gzip of something else"), "Error: Unsupported HGT file size: %s"},
        // A trailer whose size is not what its member holds.
        {"N45E006.hgt.gz", Gzip(large, static_cast<std::uint32_t>(kHgtBytes3)), "Error: Corrupt or truncated archive: %s"},
        {"N45E006.hgt.gz", Gzip(large + large), "Error: Archive holds more data than an HGT tile: %s"},
        // Two whole tiles, one after the other: a valid gzip of no tile's size.
        {"N45E006.hgt.gz", Gzip(small) + Gzip(small), "Error: Unsupported HGT file size: %s"},
        {"N45E006.hgt.gz", gz + "trailing text", "Error: Archive has something other than gzip data after its end: %s"},
        {"N45E006.hgt.gz", gz + std::string(512, '\0'),
         "Error: Archive has something other than gzip data after its end: %s"},
    };
    for (const auto& c : cases)
    {
        // The log is shared by all cases, so without this the count of one record would fail from
        // the second case on.
        log.Clear();
        const wxString path = dir.File(c.name);
        // Names repeat through the table, and each case overwrites the file of the one before.
        ASSERT_TRUE(WriteFileBytes(path, c.bytes));
        wxHGTFile tile;
        EXPECT_FALSE(tile.LoadFromFile(wxFileName(path), false)) << c.text;
        EXPECT_FALSE(tile.IsLoaded());
        ASSERT_EQ(log.records.size(), 1u) << c.text;
        // The %s in the expected text stands for the full path, which every message must name.
        EXPECT_EQ(log.records[0].text, wxString::Format(c.text, path));
        EXPECT_EQ(log.records[0].function, "wxHGTFile::LoadFromFile");
    }
}

TEST_F(TileArchiveTest, EveryMemberOfAGzipIsRead)
{
    ASSERT_TRUE(WriteFileBytes(dir.File("N45E006.hgt"), small));
    wxHGTFile plain;
    ASSERT_TRUE(plain.LoadFromFile(wxFileName(dir.File("N45E006.hgt")), false));
    // The tile's 2,884,802 bytes split into 1,442,402 and 1,442,400. Neither part has the size of
    // a tile, so a reader that stops after the first member can't pass.
    const std::string half = small.substr(0, small.size() / 2 + 1), rest = small.substr(small.size() / 2 + 1);
    // The last entry starts with an empty member, so a member that yields no bytes must not be
    // taken for the end of the file.
    const std::string members[] = {
        Gzip(half) + Gzip(rest),                     // a tile split over two members
        Gzip(small) + Gzip(""),                      // followed by an empty one
        Gzip("") + Gzip(half) + Gzip("") + Gzip(rest),
    };
    for (const std::string& bytes : members)
    {
        ASSERT_TRUE(WriteFileBytes(dir.File("N45E006.hgt.gz"), bytes));
        wxHGTFile zipped;
        EXPECT_TRUE(zipped.LoadFromFile(wxFileName(dir.File("N45E006.hgt.gz")), false));
        EXPECT_TRUE(SameSamples(plain, zipped));
    }
    EXPECT_TRUE(log.records.empty());
}

TEST_F(TileArchiveTest, TheTileSetLooksInItsOrderOfNames)
{
    // Each pair: the name that must win, and the one it wins over.
    struct Case { wxString first, second; };
    // Each pair's second name is the next pair's first, so seven pairs tie all eight names into
    // one order. A new name has to be put between its neighbours in both pairs.
    const Case cases[] = {
        {"N45E006.hgt", "N45E006.hgt.zip"},
        {"N45E006.hgt.zip", "N45E006.SRTMGL1.hgt.zip"},
        {"N45E006.SRTMGL1.hgt.zip", "N45E006.SRTMGL3.hgt.zip"},
        {"N45E006.SRTMGL3.hgt.zip", "N45E006.hgt.gz"},
        {"N45E006.hgt.gz", "N45/N45E006.hgt"},
        {"N45/N45E006.hgt", "N45/N45E006.hgt.gz"},
        {"N45/N45E006.hgt.gz", "NASADEM_HGT_n45e006.zip"},
    };
    auto bytesFor = [](const wxString& name, int value) {
        const std::string tile = TileBytes(1201, [=](int, int) { return value; });
        // Tested first because this name also ends in .zip, but the entry inside it needs the
        // lowercase tile name.
        if (name.StartsWith("NASADEM"))
            return Zip({{"n45e006.hgt", tile}});
        return name.EndsWith(".gz") ? Gzip(tile) : name.EndsWith(".zip") ? Zip({{"N45E006.hgt", tile}}) : tile;
    };
    for (const auto& c : cases)
    {
        // A new folder for each pair, so that a file left by an earlier pair can't win.
        TempDir folder;
        wxFileName::Mkdir(folder.File("N45"));
        ASSERT_TRUE(WriteFileBytes(folder.File(c.first), bytesFor(c.first, 1)));
        ASSERT_TRUE(WriteFileBytes(folder.File(c.second), bytesFor(c.second, 2)));
        HGTList tiles;
        tiles.m_folder = folder.Path();
        // The tiles are flat, 1 in the first file and 2 in the second, so the altitude tells which
        // file was read.
        EXPECT_EQ(tiles.GetAltitude(45.5, 6.5), 1) << c.first << " before " << c.second;
    }
}

TEST_F(TileArchiveTest, AGridFromLatitudeFoldersOfGzippedTiles)
{
    // The same two tiles plain in one folder, gzipped in N44/ and N45/ in another.
    const wxString plain = dir.File("plain"), packed = dir.File("packed");
    // The order matters: packed has to exist before the folders inside it can be made.
    for (const wxString& f : {plain, packed, packed + "/N44", packed + "/N45"})
        ASSERT_TRUE(wxFileName::Mkdir(f));
    for (int lat : {44, 45})
    {
        // Heights run from 440 to 1139 in the southern tile and from 450 to 1149 in the northern
        // one. The shift of 10 at each position would show if the two tiles were swapped.
        const std::string tile = TileBytes(1201, [=](int i, int j) { return lat * 10 + (i + j) % 700; });
        const wxString name = wxString::Format("N%02dE006", lat);
        ASSERT_TRUE(WriteFileBytes(plain + "/" + name + ".hgt", tile));
        ASSERT_TRUE(WriteFileBytes(packed + wxString::Format("/N%02d/", lat) + name + ".hgt.gz", Gzip(tile)));
    }
    // The area crosses latitude 45, so both tiles are needed. The grid takes the northern edge
    // first, while GetMissingFiles below takes the southern one first.
    const GridGeometry grid(45.97, 44.03, 6.01, 6.99, 0.007);
    std::string files[2];
    int k = 0;
    for (const wxString& folder : {plain, packed})
    {
        HGTList tiles;
        tiles.m_folder = folder;
        EXPECT_TRUE(tiles.GetMissingFiles(44.03, 45.97, 6.01, 6.99, 0.007).empty()) << folder;
        // The same name in two folders: the trailer names the file.
        ASSERT_TRUE(wxFileName::Mkdir(dir.File(wxString::Format("out%d", k))));
        const wxString out = dir.File(wxString::Format("out%d/grid.csv", k));
        EXPECT_TRUE(ExportGrid(folder, grid, out, "v"));
        files[k++] = ReadFileBytes(out);
    }
    // Makes sure real output was written, since two empty files would also be equal.
    EXPECT_GT(files[0].size(), 10000u);
    EXPECT_EQ(files[0], files[1]);
    EXPECT_TRUE(log.records.empty());
}

TEST_F(TileArchiveTest, ABadArchiveInAGridIsATileThatFailedToLoad)
{
    ASSERT_TRUE(WriteFileBytes(dir.File("N45E006.hgt.gz"), "broken"));
    HGTList tiles;
    tiles.m_folder = dir.Path();
    EXPECT_TRUE(tiles.GetMissingFiles(45.2, 45.8, 6.2, 6.8, 0.1).empty());   // present, whether or not it loads
    EXPECT_EQ(tiles.GetAltitude(45.5, 6.5), HGT_VOID);
    // Must come after GetAltitude, the call that tries to load the tile. The void height alone
    // wouldn't tell a damaged file from a hole in the data.
    EXPECT_TRUE(tiles.HadLoadFailure());
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_EQ(log.records[0].text, "Error: Corrupt or truncated archive: " + dir.File("N45E006.hgt.gz"));
}
