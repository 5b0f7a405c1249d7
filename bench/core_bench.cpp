// Core benchmarks, one command each:
//   kestrome_bench make-tile PATH            a realistic 1-arc-second tile
//   kestrome_bench make-void-tile TILE PATH  the tile with about 1% of it in voids
//   kestrome_bench fill TILE OUT             load the tile, fill its voids, write it out
//   kestrome_bench export csv|warray TILE OUT  load the tile and export it whole
//   kestrome_bench lookups TILE              load and lookup costs, printed
//   kestrome_bench load TILE                 load a tile (plain or compressed) once
//   kestrome_bench preview TILE BLOCKFOLDER  how soon a picture of a tile, and of a
//                                            5 x 5 block of tiles, appears (1024 wide)
//   kestrome_bench grid FOLDER OUT TOP BOTTOM LEFT RIGHT RESOLUTION
//                                            the core grid writer, no display
//   kestrome_bench bare-expat GPX            expat's bare pass over a track
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <string>

#include <expat.h>
#include <sys/stat.h>
#include <vector>

#include <wx/filename.h>
#include <wx/init.h>

#include "export/TileExport.h"
#include "export/ExportJob.h"
#include "tiles/GridGeometry.h"
#include "tiles/HGTList.h"
#include "KestromeVersion.h"
#include "relief/Preview.h"
#include "relief/Relief.h"
#include "tiles/VoidFill.h"
#include "tiles/wxHGTFile.h"

namespace
{
using Clock = std::chrono::steady_clock;

int WriteBigEndian(const char* path, const wxInt16* samples, int n)
{
    // Through a small buffer: a fresh 26 MB one would cost more in page
    // faults than the writing.
    std::FILE* out = std::fopen(path, "wb");
    if (!out)
        return 1;
    unsigned char bytes[1 << 16];
    const std::size_t total = static_cast<std::size_t>(n) * n;
    bool ok = true;
    for (std::size_t k = 0; k < total && ok;)
    {
        std::size_t m = 0;
        for (; k < total && m < sizeof bytes; ++k, m += 2)
        {
            bytes[m] = static_cast<unsigned char>(static_cast<wxUint16>(samples[k]) >> 8);
            bytes[m + 1] = static_cast<unsigned char>(samples[k] & 0xFF);
        }
        ok = std::fwrite(bytes, 1, m, out) == m;
    }
    return std::fclose(out) == 0 && ok ? 0 : 1;
}

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Ridges and valleys at several scales plus a little roughness, with a small
// patch of voids: heights from sea level to about 2500 m, like a mountain tile.
int MakeTile(const char* path)
{
    const int n = kHgtSize1;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(n) * n * 2);
    unsigned rng = 12345;
    std::size_t k = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
        {
            rng = rng * 1103515245u + 12345u;
            double h = 1100 + 700 * std::sin(i * 0.0021) * std::cos(j * 0.0017) +
                       350 * std::sin(i * 0.011 + j * 0.006) + 120 * std::sin(i * 0.047) * std::sin(j * 0.039) +
                       static_cast<double>((rng >> 16) % 31) - 15;
            int v = h < 0 ? 0 : static_cast<int>(h);
            if (i > 1000 && i < 1040 && j > 2000 && j < 2050)
                v = -32768;
            const unsigned u = static_cast<unsigned>(v) & 0xFFFF;
            bytes[k++] = static_cast<unsigned char>(u >> 8);
            bytes[k++] = static_cast<unsigned char>(u & 0xFF);
        }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return out ? 0 : 1;
}

// The same tile with voids of many sizes, about 1% of its samples, where
// real tiles have them: in blobs.
int MakeVoidTile(const char* from, const char* path)
{
    wxHGTFile tile;
    if (!tile.LoadFromFile(wxFileName(from), false))
        return 1;
    const int n = tile.Size();
    wxInt16* samples = const_cast<wxInt16*>(tile.Samples());
    unsigned rng = 4242;
    auto next = [&] { rng = rng * 1103515245u + 12345u; return rng >> 8; };
    std::size_t voids = 0;
    const std::size_t target = static_cast<std::size_t>(n) * n / 100;
    while (voids < target)
    {
        const int r = 1 + static_cast<int>(next() % 40);   // radius of a round blob
        const int ci = static_cast<int>(next() % n), cj = static_cast<int>(next() % n);
        for (int i = std::max(0, ci - r); i < std::min(n, ci + r); ++i)
            for (int j = std::max(0, cj - r); j < std::min(n, cj + r); ++j)
                if ((i - ci) * (i - ci) + (j - cj) * (j - cj) < r * r && samples[i * n + j] != HGT_VOID)
                {
                    samples[i * n + j] = HGT_VOID;
                    ++voids;
                }
    }
    return WriteBigEndian(path, samples, n);
}

// The tile's voids filled as a heightmap has them, written out as a tile.
int Fill(const char* tilePath, const char* outPath)
{
    wxHGTFile tile;
    if (!tile.LoadFromFile(wxFileName(tilePath), false))
        return 1;
    tile.FillVoids(VoidFill::kDefaultDistance);
    return WriteBigEndian(outPath, tile.Samples(), tile.Size());
}

int Export(const std::string& format, const char* tilePath, const char* outPath)
{
    wxHGTFile tile;
    if (!tile.LoadFromFile(wxFileName(tilePath), false))
        return 1;
    const bool ok = format == "warray" ? tile.SaveMapArray(outPath, KESTROME_VERSION_TEXT)
                                       : tile.SaveCSVFile(outPath, KESTROME_VERSION_TEXT);
    return ok ? 0 : 1;
}

int Grid(char** argv)
{
    ExportJob job;
    job.wholeTile = false;
    job.folder = argv[2];
    job.output = argv[3];
    job.format = ExportFormatForPath(job.output);
    job.versionText = KESTROME_VERSION_TEXT;
    job.grid = GridGeometry(std::atof(argv[4]), std::atof(argv[5]), std::atof(argv[6]), std::atof(argv[7]),
                            std::atof(argv[8]));
    job.operation = "kestrome_bench";
    HGTList tiles;
    const bool ok = RunExport(job, tiles, [](const Progress&) { return true; });
    tiles.Clear();
    return ok ? 0 : 1;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The window's first picture: a tile loaded, sampled and drawn; a block
// sampled quickly and drawn. Each from a cold start of its own objects.
int PreviewTimes(const char* tilePath, const char* blockFolder)
{
    const int rounds = 5, width = 1024;
    std::vector<double> tile, quick, exact;
    for (int r = 0; r < rounds; ++r)
    {
        auto a = Clock::now();
        {
            wxHGTFile t;
            if (!t.LoadFromFile(wxFileName(tilePath), false))
                return 1;
            const ReliefView view = ReliefView::Of(t.m_southLatitude + 1, t.m_southLatitude, t.m_westLongitude,
                                                   t.m_westLongitude + 1, width);
            HeightField field;
            Relief::SampleTile(t, view, field);
            ReliefOverlay overlay;
            overlay.info = Relief::TileInfo(t);
            const RgbImage picture = Relief::Render(field, view, overlay);
        }
        auto b = Clock::now();
        PreviewRequest request;
        request.tileMode = false;
        request.folder = blockFolder;
        request.grid = GridGeometry(49.8, 45.2, 0.2, 4.8, 0.01);
        const ReliefView view = ReliefView::Of(50, 45, 0, 5, width);
        HeightField field;
        Relief::SampleQuick(blockFolder, view, field, {});
        const RgbImage quickPicture = Relief::Render(field, view, GridOverlay(request, view));
        auto c = Clock::now();
        HGTList tiles;
        tiles.m_folder = blockFolder;
        Relief::SampleExact(tiles, view, field, {});
        const RgbImage exactPicture = Relief::Render(field, view, GridOverlay(request, view));
        auto d = Clock::now();
        tile.push_back(Seconds(a, b));
        quick.push_back(Seconds(b, c));
        exact.push_back(Seconds(c, d));
    }
    std::printf("preview of a 1-arc-second tile, 1024 wide: %.0f ms (aim: under 150 ms)\n", Median(tile) * 1e3);
    std::printf("preview of a 5 x 5 block of them: first picture %.0f ms (aim: under 500 ms), refined %.0f ms\n",
                Median(quick) * 1e3, Median(exact) * 1e3);
    return 0;
}

int Lookups(const char* tilePath)
{
    const int rounds = 7;
    // Loading against plainly reading the same file into memory, alternated.
    std::vector<double> load, read;
    for (int r = 0; r < rounds; ++r)
    {
        auto a = Clock::now();
        {
            std::vector<char> buffer;
            std::FILE* f = std::fopen(tilePath, "rb");
            struct stat st;
            fstat(fileno(f), &st);
            buffer.resize(st.st_size);
            if (std::fread(buffer.data(), 1, buffer.size(), f) != buffer.size())
                return 1;
            std::fclose(f);
        }
        auto b = Clock::now();
        wxHGTFile tile;
        if (!tile.LoadFromFile(wxFileName(tilePath), false))
            return 1;
        auto c = Clock::now();
        read.push_back(Seconds(a, b));
        load.push_back(Seconds(b, c));
    }
    std::printf("load 1-arc-second tile: %.2f ms, read the file: %.2f ms, ratio %.2f (limit 2)\n",
                Median(load) * 1e3, Median(read) * 1e3, Median(load) / Median(read));

    wxHGTFile tile;
    tile.LoadFromFile(wxFileName(tilePath), false);
    const double south = tile.m_southLatitude, west = tile.m_westLongitude;
    // Points spread over the tile, computed before the clock starts.
    const int points = 4096;
    std::vector<double> lat(points), lon(points);
    for (int k = 0; k < points; ++k)
    {
        lat[k] = south + (k * 0.6180339887 - std::floor(k * 0.6180339887));
        lon[k] = west + (k * 0.4142135623 - std::floor(k * 0.4142135623));
    }
    const int calls = 20000000;
    long long sum = 0;
    auto a = Clock::now();
    for (int k = 0; k < calls; ++k)
        sum += tile.GetAltitude(lat[k & (points - 1)], lon[k & (points - 1)]);
    auto b = Clock::now();
    const double randomNs = Seconds(a, b) / calls * 1e9;
    // Row by row across the tile, as a grid export asks.
    const int side = 4000;
    a = Clock::now();
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            sum += tile.GetAltitude(south + 1 - (i + 0.5) / side, west + (j + 0.3) / side);
    b = Clock::now();
    std::printf("wxHGTFile::GetAltitude: %.1f ns a call row by row, %.1f ns at scattered points (limit 20; checksum %lld)\n",
                Seconds(a, b) / (double(side) * side) * 1e9, randomNs, sum);

    HGTList list;
    list.m_folder = wxFileName(tilePath).GetPath();
    const int listCalls = 1000000;
    a = Clock::now();
    for (int k = 0; k < listCalls; ++k)
        sum += list.GetAltitude(lat[k & (points - 1)], lon[k & (points - 1)]);
    b = Clock::now();
    const std::string folder = std::string(list.m_folder.fn_str());
    struct stat st;
    auto c = Clock::now();
    for (int k = 0; k < listCalls; ++k)
        sum += ::stat(folder.c_str(), &st);
    auto d = Clock::now();
    const double perCall = Seconds(a, b) / listCalls * 1e9, perStat = Seconds(c, d) / listCalls * 1e9;
    std::printf("HGTList::GetAltitude: %.1f ns a call, of which the folder check (one stat) %.1f ns: %.0f%%\n",
                perCall, perStat, 100 * perStat / perCall);
    return 0;
}
}

namespace
{
// The bare pass of the XML parser that gpx uses over a file: expat with
// handlers that do nothing, in the chunks gpx reads, with the names split
// by namespace as gpx asks. The least a GPX rewrite can take.
int BareExpat(const char* path)
{
    std::FILE* fp = std::fopen(path, "rb");
    if (!fp)
        return 1;
    XML_Parser xml = XML_ParserCreateNS(nullptr, '\x01');
    XML_SetElementHandler(xml, [](void*, const XML_Char*, const XML_Char**) {}, [](void*, const XML_Char*) {});
    XML_SetCharacterDataHandler(xml, [](void*, const XML_Char*, int) {});
    std::vector<char> chunk(std::size_t(1) << 20);
    bool ok = true;
    for (;;)
    {
        const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), fp);
        ok = XML_Parse(xml, chunk.data(), static_cast<int>(n), n == 0 ? XML_TRUE : XML_FALSE) == XML_STATUS_OK;
        if (!ok || n == 0)
            break;
    }
    XML_ParserFree(xml);
    std::fclose(fp);
    return ok ? 0 : 1;
}
}

int main(int argc, char** argv)
{
    wxInitializer wx;
    if (argc == 3 && std::strcmp(argv[1], "make-tile") == 0)
        return MakeTile(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "make-void-tile") == 0)
        return MakeVoidTile(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "fill") == 0)
        return Fill(argv[2], argv[3]);
    if (argc == 5 && std::strcmp(argv[1], "export") == 0)
        return Export(argv[2], argv[3], argv[4]);
    if (argc == 3 && std::strcmp(argv[1], "lookups") == 0)
        return Lookups(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "preview") == 0)
        return PreviewTimes(argv[2], argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "load") == 0)
    {
        wxHGTFile tile;
        return tile.LoadFromFile(wxFileName(argv[2]), false) ? 0 : 1;
    }
    if (argc == 9 && std::strcmp(argv[1], "grid") == 0)
        return Grid(argv);
    if (argc == 3 && std::strcmp(argv[1], "bare-expat") == 0)
        return BareExpat(argv[2]);
    std::fprintf(stderr, "usage: kestrome_bench make-tile PATH | make-void-tile TILE PATH | fill TILE OUT | export csv|warray TILE OUT | lookups TILE"
                         " | load TILE | preview TILE BLOCKFOLDER | grid FOLDER OUT TOP BOTTOM LEFT RIGHT RESOLUTION | bare-expat GPX\n");
    return 2;
}
