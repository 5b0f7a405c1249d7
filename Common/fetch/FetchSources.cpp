// The sources' layouts: addresses, file names and sizes of their tiles.
#include "fetch/FetchSources.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
// Copernicus tiles narrow towards the poles: a tile whose nearer edge to
// the equator is at least `from` degrees has `columns` of the full width's
// 3600 (GLO-30; a third of each for GLO-90).
struct Band
{
    int from;
    double share;
};
const Band kCopernicusBands[] = {{85, 0.1}, {80, 0.2}, {70, 1.0 / 3}, {60, 0.5}, {50, 2.0 / 3}, {0, 1.0}};

double CopernicusShare(int south)
{
    const int nearer = std::min(std::abs(south), std::abs(south + 1));
    for (const Band& b : kCopernicusBands)
        if (nearer >= b.from)
            return b.share;
    return 1.0;
}

std::string CopernicusName(int resolutionCode, int south, int west)
{
    char name[64];
    std::snprintf(name, sizeof name, "Copernicus_DSM_COG_%d_%c%02d_00_%c%03d_00_DEM", resolutionCode,
                  south < 0 ? 'S' : 'N', std::abs(south), west < 0 ? 'W' : 'E', std::abs(west));
    return name;
}

std::string SrtmName(int south, int west)
{
    char name[32];
    std::snprintf(name, sizeof name, "%c%02d%c%03d", south < 0 ? 'S' : 'N', std::abs(south), west < 0 ? 'W' : 'E',
                  std::abs(west));
    return name;
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}
}

namespace
{
// Where a source keeps a tile, below its base.
std::string CopernicusPath(int resolutionCode, int south, int west)
{
    const std::string name = CopernicusName(resolutionCode, south, west);
    return name + "/" + name + ".tif";
}

// One row a source: a new source is a value of FetchSource and a row here.
// The largest: Copernicus GLO-30's 3600 x 3600 floats are 52 MB
// uncompressed, GLO-90's 5.8 MB; a gzipped 1-arc-second tile, 26 MB
// uncompressed, a little more when nothing compresses.
// What the public tiles weigh on average over land: a Copernicus GLO-30
// tile of full width about 25 MB (floats, DEFLATE with a predictor),
// GLO-90 a ninth of that, a gzipped 1-arc-second .hgt tile about 13 MB;
// Copernicus tiles narrow towards the poles.
struct SourceRow
{
    FetchSource source;
    const char* name;
    const char* label;
    const char* description;
    TileProduct product;
    const char* base;
    std::string (*path)(int south, int west);
    double fullBytes;
    bool narrows;
    int fullColumns;   ///< of a GeoTIFF tile at the equator; 0 for none
    double largestBytes;
};
const SourceRow kSources[] = {
    {FetchSource::Copernicus30, "copernicus-30", "Copernicus GLO-30", "30 m, a GeoTIFF a tile", TileProduct::Copernicus30,
     "https://copernicus-dem-30m.s3.amazonaws.com/", [](int s, int w) { return CopernicusPath(10, s, w); }, 25e6, true, 3600, 80e6},
    {FetchSource::Copernicus90, "copernicus-90", "Copernicus GLO-90", "90 m, a GeoTIFF a tile", TileProduct::Copernicus90,
     "https://copernicus-dem-90m.s3.amazonaws.com/", [](int s, int w) { return CopernicusPath(30, s, w); }, 25e6 / 9,
     true, 1200, 10e6},
    {FetchSource::TerrainTiles, "terrain-tiles", "the terrain tiles", "30 m, gzipped SRTM tiles", TileProduct::Srtm,
     "https://s3.amazonaws.com/elevation-tiles-prod/",
     [](int s, int w) {
         const std::string name = SrtmName(s, w);
         return "skadi/" + name.substr(0, 3) + "/" + name + ".hgt.gz";
     },
     13e6, false, 0, 30e6},
};

const SourceRow& Row(FetchSource source)
{
    for (const SourceRow& row : kSources)
        if (row.source == source)
            return row;
    return kSources[0];
}
}

const char* FetchSources::Name(FetchSource source)
{
    return Row(source).name;
}

bool FetchSources::FromName(const wxString& name, FetchSource& source)
{
    for (const FetchSource s : kAll)
        if (name == Name(s))
        {
            source = s;
            return true;
        }
    return false;
}

const char* FetchSources::Label(FetchSource source)
{
    return Row(source).label;
}

const char* FetchSources::Description(FetchSource source)
{
    return Row(source).description;
}

TileProduct FetchSources::Product(FetchSource source)
{
    return Row(source).product;
}

std::string FetchSources::DefaultBase(FetchSource source)
{
    return Row(source).base;
}

std::string FetchSources::Path(FetchSource source, int south, int west)
{
    return Row(source).path(south, west);
}

std::string FetchSources::Join(const std::string& base, const std::string& path)
{
    std::string joined = base;
    while (!joined.empty() && joined.back() == '/')
        joined.pop_back();
    return joined + "/" + path;
}

wxString FetchSources::FileName(FetchSource source, int south, int west)
{
    const std::string path = Path(source, south, west);
    return wxString::FromUTF8(path.substr(path.rfind('/') + 1).c_str());
}

int FetchSources::Columns(FetchSource source, int south)
{
    const SourceRow& row = Row(source);
    return static_cast<int>(std::lround(row.fullColumns * (row.narrows ? CopernicusShare(south) : 1.0)));
}

double FetchSources::LargestBytes(FetchSource source)
{
    return Row(source).largestBytes;
}

double FetchSources::EstimatedBytes(FetchSource source, int south)
{
    const SourceRow& row = Row(source);
    return row.narrows ? row.fullBytes * CopernicusShare(south) : row.fullBytes;
}

std::string FetchSources::HostOf(const std::string& url)
{
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return std::string();
    const std::size_t start = scheme + 3;
    std::size_t end = url.find_first_of("/?#", start);
    if (end == std::string::npos)
        end = url.size();
    std::string host = url.substr(start, end - start);
    const std::size_t at = host.rfind('@');
    if (at != std::string::npos)
        host.erase(0, at + 1);
    return host;
}

bool FetchSources::CheckMirror(const std::string& url, std::string& why)
{
    const std::string lower = Lower(url);
    if (lower.compare(0, 7, "http://") != 0 && lower.compare(0, 8, "https://") != 0)
    {
        why = "a mirror must be an http:// or https:// address, not '" + url + "'";
        return false;
    }
    if (HostOf(url).empty())
    {
        why = "the mirror '" + url + "' names no host";
        return false;
    }
    if (url.find_first_of(" \t\r\n") != std::string::npos)
    {
        why = "the mirror '" + url + "' has a space or a line break in it";
        return false;
    }
    return true;
}
