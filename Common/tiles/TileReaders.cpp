#include "tiles/TileReader.h"

#include <wx/filename.h>

#include "tiles/GeoTiff.h"
#include "tiles/TileProducts.h"

namespace
{
std::unique_ptr<RasterFile> OpenGeoTiff(const wxString& path, std::string& why)
{
    auto file = std::make_unique<GeoTiff>();
    if (!file->Open(path, why))
        return nullptr;
    return file;
}

// Every kind of lattice tile the tile set reads, a row each: a new kind is
// its reader's file and a row here.
const TileReader kReaders[] = {
    {"GeoTIFF", &TileProducts::IsTiffName, &OpenGeoTiff},
};
}

const TileReader* TileReaders::For(const wxString& fileName)
{
    for (const TileReader& reader : kReaders)
        if (reader.knows(fileName))
            return &reader;
    return nullptr;
}

std::unique_ptr<RasterFile> TileReaders::Open(const wxString& path, std::string& why)
{
    const TileReader* reader = For(wxFileName(path).GetFullName());
    return (reader ? reader : &kReaders[0])->open(path, why);
}
