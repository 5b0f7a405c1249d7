// Placing an export on the globe: projection, world file, ENVI header, and
// the numbers engines need for a heightmap.
#include "export/Georeference.h"

#include <cmath>
#include <cstdio>

#include <wx/filename.h>

#include "files/FormatNumber.h"
#include "export/FormatWriter.h"

const char* const Georeference::kWgs84Prj =
    "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],"
    "PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]\n";

wxString Georeference::Beside(const wxString& output, const char* extension)
{
    wxFileName file(output);
    file.SetExt(extension);
    return file.GetFullPath();
}

std::string Georeference::WorldFile(const ExportLayout& layout)
{
    const double step = layout.Step();
    return ShortestText(step) + "\n0\n0\n" + ShortestText(-step) + "\n" + ShortestText(layout.Longitude(0)) + "\n" +
           ShortestText(layout.Latitude(0)) + "\n";
}

std::string Georeference::EnviHeader(const ExportLayout& layout)
{
    // The reference point is the north-west corner of the north-west cell,
    // half a cell beyond its centre.
    const double step = layout.Step();
    return "ENVI\n"
           "description = {Kestrome 16-bit heightmap of " + std::string(layout.source.utf8_str()) + ": " +
           MappingFormula(layout) + "}\n"
           "samples = " + std::to_string(layout.columns) + "\n"
           "lines = " + std::to_string(layout.rows) + "\n"
           "bands = 1\n"
           "header offset = 0\n"
           "file type = ENVI Standard\n"
           "data type = 12\n"
           "interleave = bsq\n"
           "byte order = 0\n"
           "map info = {Geographic Lat/Lon, 1, 1, " + ShortestText(layout.Longitude(0) - step / 2) + ", " +
           ShortestText(layout.Latitude(0) + step / 2) + ", " + ShortestText(step) + ", " + ShortestText(step) +
           ", WGS-84, units=Degrees}\n";
}

std::string Georeference::MappingFormula(const ExportLayout& layout)
{
    if (layout.mapping == HeightmapMapping::Offset)
        return "metres = value - 32768";
    return "metres = " + std::to_string(layout.lowest) + " + value * " +
           std::to_string(layout.highest - layout.lowest) + " / 65535";
}

std::vector<std::string> Georeference::EngineNotes(const ExportLayout& layout)
{
    const bool offset = layout.mapping == HeightmapMapping::Offset;
    // Metres from the value 0 to the value 65535, and the height of value 0.
    const double range = offset ? 65535.0 : layout.highest - layout.lowest;
    const double bottom = offset ? -32768.0 : layout.lowest;
    // One cell on the ground, in metres, at the middle latitude.
    const double middle = (layout.Latitude(0) + layout.Latitude(layout.rows - 1)) / 2 * M_PI / 180;
    const double cellNorthSouth = layout.Step() * 111320.0;
    const double cellEastWest = cellNorthSouth * std::cos(middle);
    char line[3][256];
    std::snprintf(line[0], sizeof line[0], "heightmap %d x %d: lowest %d m, highest %d m; %s", layout.columns,
                  layout.rows, offset ? -32768 : layout.lowest, offset ? 32767 : layout.highest,
                  MappingFormula(layout).c_str());
    // Unreal: value 32768 at the actor's Z, and 128 values a Z scale's centimetre.
    std::snprintf(line[1], sizeof line[1],
                  "Unreal: Z scale %.4f, location Z %.1f cm, X scale %.1f, Y scale %.1f (cm a sample)",
                  range * 12800.0 / 65535.0, (bottom + 32768.0 * range / 65535.0) * 100, cellEastWest * 100,
                  cellNorthSouth * 100);
    std::snprintf(line[2], sizeof line[2],
                  "Unity: terrain height %.0f m at position y %.0f m; width %.0f m, length %.0f m; "
                  "RAW 16-bit, byte order Windows, flip vertically",
                  range, bottom, cellEastWest * (layout.columns - 1), cellNorthSouth * (layout.rows - 1));
    return {line[0], line[1], line[2]};
}
