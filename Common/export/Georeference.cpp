// Placing an export on the globe: projection, world file, ENVI header, and
// the numbers engines need for a heightmap.
#include "export/Georeference.h"

#include <cmath>
#include <cstdio>

#include <wx/filename.h>

#include "files/FormatNumber.h"
#include "export/FormatWriter.h"

// Turns an ExportLayout into small pieces of text that travel with an export: sidecar contents,
// the formula for reading heights back, and import settings for game engines. The functions keep
// no state and open no files; they return strings built from the layout, and PngHeightmapWriter
// uses several of them for its sidecars and text chunks. MappingFormula is the shared wording for
// the value scale, so the ENVI description, the PNG's formula and the engine notes agree.
// Positions come from the layout's first sample and its steps, with row 0 the northernmost.
const char* const Georeference::kWgs84Prj =
    "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],"
    "PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]\n";

// The mapping "2,1" is needed because this definition lists latitude before longitude, while the
// image's first axis, x, runs along longitude.
const char* const Georeference::kWgs84AuxXml =
    "<PAMDataset>\n"
    "  <SRS dataAxisToSRSAxisMapping=\"2,1\">GEOGCS[&quot;WGS 84&quot;,DATUM[&quot;WGS_1984&quot;,"
    "SPHEROID[&quot;WGS 84&quot;,6378137,298.257223563,AUTHORITY[&quot;EPSG&quot;,&quot;7030&quot;]],"
    "AUTHORITY[&quot;EPSG&quot;,&quot;6326&quot;]],PRIMEM[&quot;Greenwich&quot;,0,AUTHORITY[&quot;EPSG&quot;,"
    "&quot;8901&quot;]],UNIT[&quot;degree&quot;,0.0174532925199433,AUTHORITY[&quot;EPSG&quot;,&quot;9122&quot;]],"
    "AXIS[&quot;Latitude&quot;,NORTH],AXIS[&quot;Longitude&quot;,EAST],AUTHORITY[&quot;EPSG&quot;,&quot;4326&quot;]]"
    "</SRS>\n"
    "</PAMDataset>\n";

// Only the last extension is replaced, so "a.b.png" with "pgw" gives "a.b.pgw". The extension is
// passed without its dot.
wxString Georeference::Beside(const wxString& output, const char* extension)
{
    wxFileName file(output);
    file.SetExt(extension);
    return file.GetFullPath();
}

std::string Georeference::WorldFile(const ExportLayout& layout)
{
    // The order of the six lines is fixed: x step, two rotations, y step, then x and y of the
    // first sample's centre. The y step is negative because latitude falls as rows go down.
    return ShortestText(layout.LongitudeStep()) + "\n0\n0\n" + ShortestText(-layout.LatitudeStep()) + "\n" +
           ShortestText(layout.Longitude(0)) + "\n" + ShortestText(layout.Latitude(0)) + "\n";
}

std::string Georeference::EnviHeader(const ExportLayout& layout)
{
    // The reference point is the north-west corner of the north-west cell,
    // half a cell beyond its centre.
    const double dx = layout.LongitudeStep(), dy = layout.LatitudeStep();
    // Type 12 is unsigned 16-bit and byte order 0 is little-endian, so both must match the samples
    // as written. Unlike the world file, both steps are positive here, and "1, 1" ties the
    // coordinates to the corner of the first cell.
    return "ENVI\n"
           "description = {Kestrome 16-bit heightmap of " + SourceName(layout) + ": " +
           MappingFormula(layout) + "}\n"
           "samples = " + std::to_string(layout.columns) + "\n"
           "lines = " + std::to_string(layout.rows) + "\n"
           "bands = 1\n"
           "header offset = 0\n"
           "file type = ENVI Standard\n"
           "data type = 12\n"
           "interleave = bsq\n"
           "byte order = 0\n"
           "map info = {Geographic Lat/Lon, 1, 1, " + ShortestText(layout.Longitude(0) - dx / 2) + ", " +
           ShortestText(layout.Latitude(0) + dy / 2) + ", " + ShortestText(dx) + ", " + ShortestText(dy) +
           ", WGS-84, units=Degrees}\n";
}

// The order of the tests matters: the offset mapping is fixed whatever the heights are, and the
// lowest height is quoted only once there are heights. With lowest 12 and highest 1908, value 0
// reads as 12 m and 65535 as 12 + 1896 = 1908 m.
std::string Georeference::MappingFormula(const ExportLayout& layout)
{
    if (layout.mapping == HeightmapMapping::Offset)
        return "metres = value - 32768";
    if (!layout.hasHeights)
        return "no heights: every sample is void";
    if (layout.Flat())
        return "flat: every height is " + std::to_string(layout.lowest) + " m, written as 32768";
    return "metres = " + std::to_string(layout.lowest) + " + value * " +
           std::to_string(layout.highest - layout.lowest) + " / 65535";
}

std::string Georeference::SourceName(const ExportLayout& layout)
{
    // The tile's or the folder's own name: where it lies on this machine is
    // nobody's business in a file that is passed on.
    return std::string(wxFileName(layout.source).GetFullName().utf8_str());
}

std::vector<std::string> Georeference::EngineNotes(const ExportLayout& layout)
{
    const bool offset = layout.mapping == HeightmapMapping::Offset;
    // Metres from the value 0 to the value 65535, and the height of value 0.
    const double range = offset ? 65535.0 : layout.highest - layout.lowest;
    const double bottom = offset ? -32768.0 : layout.lowest;
    // One cell on the ground, in metres, at the middle latitude.
    const double middle = (layout.Latitude(0) + layout.Latitude(layout.rows - 1)) / 2 * M_PI / 180;
    // Steps are in degrees, so they are multiplied by metres per degree. East-west cells also
    // shrink with the cosine of the latitude: at 60 degrees they are half as wide as at the
    // equator.
    const double cellNorthSouth = layout.LatitudeStep() * 111320.0;
    const double cellEastWest = layout.LongitudeStep() * 111320.0 * std::cos(middle);
    // Distance from first to last sample, so n samples span n - 1 cells: 1201 columns make 1200
    // cell widths.
    const double width = cellEastWest * (layout.columns - 1), length = cellNorthSouth * (layout.rows - 1);
    // Reused for each formatted note; push_back copies it into a string first. snprintf cuts a
    // longer note at 255 characters.
    char line[256];
    std::vector<std::string> notes;
    if (offset)
        std::snprintf(line, sizeof line, "heightmap %d x %d: %s, one metre a step, sea level at 32768", layout.columns,
                      layout.rows, MappingFormula(layout).c_str());
    else if (!layout.Flat() && layout.hasHeights)
        std::snprintf(line, sizeof line, "heightmap %d x %d: lowest %d m, highest %d m; %s", layout.columns,
                      layout.rows, layout.lowest, layout.highest, MappingFormula(layout).c_str());
    else
        std::snprintf(line, sizeof line, "heightmap %d x %d: %s", layout.columns, layout.rows,
                      layout.hasHeights ? ("the area is " + MappingFormula(layout)).c_str()
                                        : "the area holds no heights: every sample is void, written as 0");
    notes.push_back(line);
    // A stretched map without heights has no scale to give, so the later notes are left out too.
    // The offset mapping goes on, since its scale does not depend on the heights.
    if (!offset && !layout.hasHeights)
        return notes;
    if (!offset && layout.Flat())
    {
        // Any scale gives a flat area its height: only where it stands counts.
        std::snprintf(line, sizeof line, "Unreal: location Z %.1f cm (any Z scale: the area is flat), X scale %.1f, "
                      "Y scale %.1f (cm a sample)", bottom * 100, cellEastWest * 100, cellNorthSouth * 100);
        notes.push_back(line);
        // A flat area is written as 32768, about half of 65535, so Unity raises it by half of
        // whatever terrain height is chosen; the position takes that half off again.
        std::snprintf(line, sizeof line, "Unity: position y %.0f m minus half the terrain height (the area is "
                      "flat); width %.0f m, length %.0f m; RAW 16-bit, byte order Windows, flip vertically",
                      bottom, width, length);
        notes.push_back(line);
    }
    else
    {
        // Unreal: value 32768 at the actor's Z, and 128 values a Z scale's centimetre.
        std::snprintf(line, sizeof line,
                      "Unreal: Z scale %.4f, location Z %.1f cm, X scale %.1f, Y scale %.1f (cm a sample)",
                      range * 12800.0 / 65535.0, (bottom + 32768.0 * range / 65535.0) * 100, cellEastWest * 100,
                      cellNorthSouth * 100);
        // For heights 12 to 1908 the range is 1896, giving Z scale 1896 * 12800 / 65535 = 370.3182
        // and location Z 96001.4 cm, the height of value 32768. The offset mapping gives 12800 and
        // 0.
        notes.push_back(line);
        // Unity places value 0 at the terrain's position and 65535 at its full height, so the
        // range and the lowest height serve directly, without Unreal's shift to the middle value.
        std::snprintf(line, sizeof line,
                      "Unity: terrain height %.0f m at position y %.0f m; width %.0f m, length %.0f m; "
                      "RAW 16-bit, byte order Windows, flip vertically",
                      range, bottom, width, length);
        notes.push_back(line);
    }
    if (layout.filledBeyond > 0)
        notes.push_back(std::to_string(layout.filledBeyond) + " void samples lay more than " +
                        std::to_string(layout.fillDistance) +
                        " samples from any height; they were filled from the outside in, each with the mean of "
                        "the heights around it");
    // Unity imports square heightmaps of 2^n + 1 samples a side only.
    const auto unitySide = [](int n) { return n >= 33 && n <= 4097 && ((n - 1) & (n - 2)) == 0; };
    // A power of two shares no bits with the number below it: 513 passes as 512 & 511 is 0, while
    // 1201 fails. Testing the columns is enough once they equal the rows.
    if (layout.columns != layout.rows || !unitySide(layout.columns))
        notes.push_back("Unity: takes square heightmaps of 2^n + 1 samples a side (513, 1025, 2049, 4097); "
                        "this one is " + std::to_string(layout.columns) + " x " + std::to_string(layout.rows));
    return notes;
}
