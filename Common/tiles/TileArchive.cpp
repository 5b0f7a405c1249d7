// Tiles inside the zip and gzip files they are downloaded as.
#include "tiles/TileArchive.h"

#include <cstring>
#include <new>
#include <vector>

#include <libdeflate.h>
#include <unistd.h>

#include <wx/filename.h>

#include "tiles/TileFolder.h"
#include "files/kvLog.h"
#include "platform/kvPlatform.h"
#include "files/kvwxFileCommon.h"
#include "tiles/TileCoordinates.h"

namespace
{
const char* const kLoader = "wxHGTFile::LoadFromFile";

std::uint16_t Le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Le32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool IsTileSize(std::uint64_t size)
{
    return size == kHgtBytes3 || size == kHgtBytes1;
}

// The whole archive in memory, read from a regular file opened without waiting.
bool ReadArchive(const wxString& path, std::vector<unsigned char>& data)
{
    std::uint64_t size = 0;
    const int fd = kvFileCommon::OpenRegularFile(path, &size);
    if (fd < 0)
        return false;
    if (size > TileArchive::kLargestArchive)
    {
        ::close(fd);
        KV_LOG_ERROR(kLoader)("Error: Archive too large to hold an HGT tile: %s", path);
        return false;
    }
    try
    {
        data.resize(static_cast<std::size_t>(size));
    }
    catch (const std::bad_alloc&)
    {
        // Running out of memory is this tile failing to load, not the end of the program.
        ::close(fd);
        KV_LOG_ERROR(kLoader)("Error: Not enough memory to load HGT file: %s", path);
        return false;
    }
    return kvFileCommon::ReadWhole(fd, path, data.data(), data.size());
}

struct Decompressor
{
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    ~Decompressor() { libdeflate_free_decompressor(d); }
};

// Room for the tile's samples; running out of memory fails this tile only.
bool Allocate(const wxString& path, std::size_t bytes, kvPlatform::SampleArray& samples)
{
    samples = kvPlatform::AllocateSamples(bytes / 2);
    if (samples)
        return true;
    KV_LOG_ERROR(kLoader)("Error: Not enough memory to load HGT file: %s", path);
    return false;
}

// Raw deflate data into exactly `size` bytes: more is refused (the output
// never grows past `size`), and so is less.
bool Inflate(const wxString& path, const unsigned char* in, std::size_t inSize, void* out, std::size_t size,
             std::size_t* consumed = nullptr)
{
    Decompressor inflater;
    if (!inflater.d)
    {
        KV_LOG_ERROR(kLoader)("Error: Not enough memory to load HGT file: %s", path);
        return false;
    }
    std::size_t actualIn = 0, actualOut = 0;
    const libdeflate_result r =
        libdeflate_deflate_decompress_ex(inflater.d, in, inSize, out, size, &actualIn, &actualOut);
    if (r == LIBDEFLATE_INSUFFICIENT_SPACE)
    {
        KV_LOG_ERROR(kLoader)("Error: Archive holds more data than an HGT tile: %s", path);
        return false;
    }
    if (r != LIBDEFLATE_SUCCESS || actualOut != size)
    {
        KV_LOG_ERROR(kLoader)("Error: Corrupt or truncated archive: %s", path);
        return false;
    }
    if (consumed)
        *consumed = actualIn;
    return true;
}

bool ChecksumMatches(const wxString& path, const void* data, std::size_t size, std::uint32_t expected)
{
    if (libdeflate_crc32(0, data, size) == expected)
        return true;
    KV_LOG_ERROR(kLoader)("Error: Archive checksum mismatch: %s", path);
    return false;
}

bool Corrupt(const wxString& path)
{
    KV_LOG_ERROR(kLoader)("Error: Corrupt or truncated archive: %s", path);
    return false;
}

// Where the central directory lies: the end-of-central-directory record
// (`eocd`), searched from the end (a comment of up to 65,535 bytes may
// follow it), its count of entries and its start.
bool FindDirectory(const wxString& path, const std::vector<unsigned char>& zip, std::size_t& eocd,
                   std::size_t& entries, std::size_t& directory)
{
    const std::size_t n = zip.size();
    if (n < 22)
        return Corrupt(path);
    eocd = std::string::npos;
    for (std::size_t k = n - 22 + 1; k-- > 0 && n - k <= 22 + 65535;)
        if (Le32(&zip[k]) == 0x06054b50)
        {
            eocd = k;
            break;
        }
    if (eocd == std::string::npos)
        return Corrupt(path);
    entries = Le16(&zip[eocd + 10]);
    const std::size_t directorySize = Le32(&zip[eocd + 12]);
    directory = Le32(&zip[eocd + 16]);
    if (entries == 0xFFFF || directory == 0xFFFFFFFF || directory > eocd || directorySize > eocd - directory)
        return Corrupt(path);
    return true;
}

// The central directory's entry of the tile (at `c`): the one entry, or
// among NASADEM's layers the one named after the tile; `wanted` its name.
bool FindEntry(const wxString& path, const std::vector<unsigned char>& zip, std::size_t eocd, std::size_t entries,
               std::size_t directory, std::size_t& c, wxString& wanted)
{
    // NASADEM_HGT_n45e006.zip holds n45e006.hgt among the product's other
    // layers (.num, .swb): that entry is taken, the others left alone. Any
    // other archive holds its tile's file and nothing else.
    const wxString archiveName = wxFileName(path).GetFullName();
    const bool layers = TileFolder::IsNasademName(archiveName);
    const wxString tile = layers ? TileFolder::NasademTile(archiveName) : TileFolder::StripSuffix(archiveName);
    wanted = tile + ".hgt";
    if (entries == 0)
    {
        KV_LOG_ERROR(kLoader)("Error: No HGT tile in archive: %s", path);
        return false;
    }
    if (entries > 1 && !layers)
    {
        KV_LOG_ERROR(kLoader)("Error: Archive holds more than one file, not only %s: %s", wanted, path);
        return false;
    }
    c = directory;
    for (std::size_t k = 0;; ++k)
    {
        if (c + 46 > eocd || Le32(&zip[c]) != 0x02014b50)
            return Corrupt(path);
        const std::size_t length = Le16(&zip[c + 28]);
        if (c + 46 + length > eocd)
            return Corrupt(path);
        if (!layers || wxString(reinterpret_cast<const char*>(&zip[c + 46]), wxConvUTF8, length).CmpNoCase(wanted) == 0)
            break;
        if (k + 1 >= entries)
        {
            KV_LOG_ERROR(kLoader)("Error: Archive does not hold %s: %s", wanted, path);
            return false;
        }
        c += 46 + length + Le16(&zip[c + 30]) + Le16(&zip[c + 32]);
    }
    return true;
}

bool ReadZip(const wxString& path, const std::vector<unsigned char>& zip, kvPlatform::SampleArray& samples,
             std::size_t& bytes)
{
    const std::size_t n = zip.size();
    std::size_t eocd = 0, entries = 0, directory = 0, c = 0;
    wxString wanted;
    if (!FindDirectory(path, zip, eocd, entries, directory) ||
        !FindEntry(path, zip, eocd, entries, directory, c, wanted))
        return false;
    const std::uint16_t flags = Le16(&zip[c + 8]);
    const std::uint16_t method = Le16(&zip[c + 10]);
    const std::uint32_t crc = Le32(&zip[c + 16]);
    const std::uint32_t packedSize = Le32(&zip[c + 20]);
    const std::uint32_t size = Le32(&zip[c + 24]);
    const std::size_t nameLength = Le16(&zip[c + 28]);
    const std::size_t local = Le32(&zip[c + 42]);
    if (c + 46 + nameLength > eocd)
        return Corrupt(path);
    const wxString name(reinterpret_cast<const char*>(&zip[c + 46]), wxConvUTF8, nameLength);
    if (!name.Lower().EndsWith(".hgt"))
    {
        KV_LOG_ERROR(kLoader)("Error: No HGT tile in archive: %s", path);
        return false;
    }
    if (name.CmpNoCase(wanted) != 0)
    {
        KV_LOG_ERROR(kLoader)("Error: Archive does not hold %s: %s", wanted, path);
        return false;
    }
    if (flags & 0x0001)
    {
        KV_LOG_ERROR(kLoader)("Error: Encrypted archive not supported: %s", path);
        return false;
    }
    if (method != 0 && method != 8)
    {
        KV_LOG_ERROR(kLoader)("Error: Unsupported compression in archive: %s", path);
        return false;
    }
    if (!IsTileSize(size))
    {
        KV_LOG_ERROR(kLoader)("Error: Unsupported HGT file size: %s", path);
        return false;
    }

    // The data follows the entry's local header, whose own name and extra
    // field lengths count.
    if (local + 30 > n || Le32(&zip[local]) != 0x04034b50)
        return Corrupt(path);
    const std::size_t data = local + 30 + Le16(&zip[local + 26]) + Le16(&zip[local + 28]);
    if (data > n || packedSize > n - data)
        return Corrupt(path);

    bytes = size;
    if (!Allocate(path, bytes, samples))
        return false;
    if (method == 0)
    {
        if (packedSize != size)
            return Corrupt(path);
        std::memcpy(samples.get(), &zip[data], size);
    }
    else if (!Inflate(path, &zip[data], packedSize, samples.get(), size))
        return false;
    return ChecksumMatches(path, samples.get(), size, crc);
}

// Where the deflate data of the gzip member (RFC 1952) starting at `at`
// begins: after the magic, the method, the flags and the optional fields.
// False when no member starts there.
bool MemberData(const std::vector<unsigned char>& gz, std::size_t at, std::size_t& data)
{
    const std::size_t n = gz.size();
    if (at + 10 > n || gz[at] != 0x1f || gz[at + 1] != 0x8b || gz[at + 2] != 8)
        return false;
    const unsigned flags = gz[at + 3];
    data = at + 10;
    if (flags & 0x04)   // FEXTRA
    {
        if (data + 2 > n)
            return false;
        data += 2 + Le16(&gz[data]);
    }
    for (unsigned field : {0x08u, 0x10u})   // FNAME, FCOMMENT: zero-terminated
        if (flags & field)
        {
            while (data < n && gz[data] != 0)
                ++data;
            ++data;
        }
    if (flags & 0x02)   // FHCRC
        data += 2;
    return data <= n;
}

// ReadGzip's members into room for `capacity` bytes: 1 when read, 0 when
// refused (reported), -1 when they hold more than `capacity` and less than
// the largest tile might.
int ReadGzipMembers(const wxString& path, const std::vector<unsigned char>& gz, std::size_t capacity,
                    kvPlatform::SampleArray& samples, std::size_t& bytes)
{
    Decompressor inflater;
    kvPlatform::SampleArray out = kvPlatform::AllocateSamples(capacity / 2);
    if (!inflater.d || !out)
    {
        KV_LOG_ERROR(kLoader)("Error: Not enough memory to load HGT file: %s", path);
        return 0;
    }
    unsigned char* const room = reinterpret_cast<unsigned char*>(out.get());
    const std::size_t n = gz.size();
    std::size_t total = 0, at = 0, data = 0;
    do
    {
        if (!MemberData(gz, at, data))
        {
            if (at == 0)
                return Corrupt(path);
            KV_LOG_ERROR(kLoader)("Error: Archive has something other than gzip data after its end: %s", path);
            return 0;
        }
        std::size_t in = 0, inflated = 0;
        const libdeflate_result r = libdeflate_deflate_decompress_ex(inflater.d, &gz[data], n - data, room + total,
                                                                     capacity - total, &in, &inflated);
        if (r == LIBDEFLATE_INSUFFICIENT_SPACE)
        {
            if (capacity < kHgtBytes1)
                return -1;
            KV_LOG_ERROR(kLoader)("Error: Archive holds more data than an HGT tile: %s", path);
            return 0;
        }
        const std::size_t trailer = data + in;
        if (r != LIBDEFLATE_SUCCESS || trailer + 8 > n)
            return Corrupt(path);
        if (!ChecksumMatches(path, room + total, inflated, Le32(&gz[trailer])))
            return 0;
        if (Le32(&gz[trailer + 4]) != static_cast<std::uint32_t>(inflated))
            return Corrupt(path);
        total += inflated;
        at = trailer + 8;
    } while (at < n);
    if (!IsTileSize(total))
    {
        KV_LOG_ERROR(kLoader)("Error: Unsupported HGT file size: %s", path);
        return 0;
    }
    bytes = total;
    if (total == capacity)
    {
        samples = std::move(out);
        return 1;
    }
    if (!Allocate(path, bytes, samples))
        return 0;
    std::memcpy(samples.get(), room, bytes);
    return 1;
}

bool ReadGzip(const wxString& path, const std::vector<unsigned char>& gz, kvPlatform::SampleArray& samples,
              std::size_t& bytes)
{
    // Every member in turn, inflated one after the other (a tile may be
    // split over several, or followed by an empty one), each checked by its
    // trailer: the CRC-32 and the size of what it holds. No more than the
    // largest tile is ever inflated. The common archive has one member,
    // whose trailer declares the tile's size: room for that alone is made
    // first (for the small tile when it declares none), and for the largest
    // tile only when more turns up.
    const std::size_t n = gz.size();
    const std::uint32_t declared = n >= 4 ? Le32(&gz[n - 4]) : 0;
    std::size_t capacity = IsTileSize(declared) ? declared : kHgtBytes3;
    for (;;)
    {
        const int read = ReadGzipMembers(path, gz, capacity, samples, bytes);
        if (read >= 0)
            return read == 1;
        capacity = kHgtBytes1;   // more than that: room for any tile
    }
}
}

TileArchive::Kind TileArchive::KindOf(const wxString& fileName)
{
    if (TileFolder::IsNasademName(fileName))
        return Kind::Zip;
    switch (TileFolder::SuffixOf(fileName))
    {
    case 1:
    case 2:
    case 3:
        return Kind::Zip;
    case 4:
        return Kind::Gzip;
    default:
        return Kind::Plain;
    }
}

bool TileArchive::Read(const wxString& fullPath, Kind kind, kvPlatform::SampleArray& samples, std::size_t& bytes)
{
    std::vector<unsigned char> archive;
    return ReadArchive(fullPath, archive) && ReadBytes(archive, fullPath, kind, samples, bytes);
}

bool TileArchive::ReadBytes(const std::vector<unsigned char>& archive, const wxString& fullPath, Kind kind,
                            kvPlatform::SampleArray& samples, std::size_t& bytes)
{
    const bool read = kind == Kind::Zip ? ReadZip(fullPath, archive, samples, bytes)
                                        : ReadGzip(fullPath, archive, samples, bytes);
    if (!read)
        samples.reset();
    return read;
}
