// The format table: every output format and what it takes to write it.
#include "export/ExportFormat.h"

#include <algorithm>
#include <iterator>

#include "export/FormatWriter.h"
#include "files/kvwxFileCommon.h"

// Each format's writer, defined in a file of its own.
std::unique_ptr<FormatWriter> MakeCsvTableWriter();
std::unique_ptr<FormatWriter> MakeMapArrayWriter();
std::unique_ptr<FormatWriter> MakeAsciiGridWriter();
std::unique_ptr<FormatWriter> MakeXyzWriter();
std::unique_ptr<FormatWriter> MakePngHeightmapWriter();
std::unique_ptr<FormatWriter> MakeRawHeightmapWriter();
std::unique_ptr<FormatWriter> MakeGeoTiffWriter();

namespace
{
// name, title, extension, chooser label, framed, georeferenced, heightmap,
// data model, writers' name, least and typical bytes a sample, writer
constexpr ExportFormatInfo kFormats[] = {
    {ExportFormat::CsvTable, "csv", "elevation CSV table", "csv", "Comma Separated", true, false, false,
     "SRTM .hgt DEM File", "SaveCSVFile", 2, 5, &MakeCsvTableWriter},
    {ExportFormat::MapArray, "warray", "map array file", "warray", "Map Array File", true, false, false,
     "SRTM .hgt DEM Files", "SaveMapArray", 6, 9, &MakeMapArrayWriter},
    {ExportFormat::AsciiGrid, "asc", "ESRI ASCII grid, with a .prj", "asc", "ESRI ASCII Grid", false, true, false,
     "", "SaveAsciiGrid", 2, 5, &MakeAsciiGridWriter},
    {ExportFormat::XyzPoints, "xyz", "XYZ points: longitude, latitude, height", "xyz", "XYZ Points", false, true,
     false, "", "SaveXyzPoints", 6, 38, &MakeXyzWriter},
    {ExportFormat::PngHeightmap, "png", "16-bit PNG heightmap, with a .pgw and a .prj", "png",
     "PNG Heightmap (16-bit)", false, true, true, "", "SavePngHeightmap", 0, 1.3, &MakePngHeightmapWriter},
    {ExportFormat::RawHeightmap, "r16", "16-bit RAW heightmap, with an ENVI .hdr", "r16",
     "RAW Heightmap (16-bit)", false, true, true, "", "SaveRawHeightmap", 2, 2, &MakeRawHeightmapWriter},
    {ExportFormat::GeoTiff, "tif", "Cloud Optimized GeoTIFF, DEFLATE-compressed, with overviews", "tif", "GeoTIFF",
     false, true, false, "", "SaveGeoTiff", 0, 1.2, &MakeGeoTiffWriter},
};

// FormatInfo finds a row by its value: one row per value, in order.
constexpr bool RowsInOrder()
{
    for (std::size_t k = 0; k < std::size(kFormats); ++k)
        if (kFormats[k].format != static_cast<ExportFormat>(k))
            return false;
    return true;
}
static_assert(RowsInOrder(), "the format table has one row per ExportFormat, in order");
}

const ExportFormatInfo* ExportFormatsBegin()
{
    return std::begin(kFormats);
}

const ExportFormatInfo* ExportFormatsEnd()
{
    return std::end(kFormats);
}

const ExportFormatInfo& FormatInfo(ExportFormat format)
{
    // No default: a format without its row here is a compiler warning.
    switch (format)
    {
    case ExportFormat::CsvTable:
    case ExportFormat::MapArray:
    case ExportFormat::AsciiGrid:
    case ExportFormat::XyzPoints:
    case ExportFormat::PngHeightmap:
    case ExportFormat::RawHeightmap:
    case ExportFormat::GeoTiff:
        break;
    }
    return kFormats[static_cast<std::size_t>(format)];
}

const ExportFormatInfo* FindExportFormat(const wxString& name)
{
    const auto found = std::find_if(std::begin(kFormats), std::end(kFormats),
                                    [&](const ExportFormatInfo& f) { return name == f.name; });
    return found == std::end(kFormats) ? nullptr : found;
}

ExportFormat ExportFormatForPath(const wxString& path)
{
    // Any letter case picks a format, as people name files, but a map array
    // is a .warray exactly: WARRAY has always been a CSV table.
    const wxString extension = kvFileCommon::GetExtension(path);
    for (const ExportFormatInfo& f : kFormats)
        if (f.format == ExportFormat::MapArray ? extension == f.extension : extension.IsSameAs(f.extension, false))
            return f.format;
    return kFormats[0].format;
}

wxString ExportChooserWildcard()
{
    wxString wildcard;
    for (const ExportFormatInfo& f : kFormats)
    {
        const wxString pattern = wxString("*.") + f.extension;
        wildcard += (wildcard.empty() ? "" : "|") + wxString(f.chooserLabel) + " (" + pattern + ")|" + pattern;
    }
    return wildcard;
}

wxString ExportFormatNames(const wxString& separator)
{
    wxString names;
    for (const ExportFormatInfo& f : kFormats)
        names += (names.empty() ? wxString() : separator) + f.name;
    return names;
}
