// The format table, and what the formats that other software reads put in
// their headers, their values and the files beside them.
#include <gtest/gtest.h>

#include "export/TileExport.h"
#include "TestSupport.h"
#include "export/ExportFormat.h"
#include "export/ExportJob.h"
#include "export/FormatWriter.h"
#include "export/Georeference.h"
#include "tiles/wxHGTFile.h"

// The path's extension is matched without regard to case, except that only the exact lower-case
// .warray gives a map array. Anything else unknown, or no extension at all, falls back to the CSV
// table, and a dot in a folder's name, as in /out.png/a, does not count as an extension.
TEST(ExportFormat, TheExtensionChoosesInAnyCaseButAMapArray)
{
    struct Case { const char* path; ExportFormat format; };
    const Case cases[] = {
        {"/out/a.csv", ExportFormat::CsvTable},     {"/out/a.warray", ExportFormat::MapArray},
        {"/out/a.asc", ExportFormat::AsciiGrid},    {"/out/a.xyz", ExportFormat::XyzPoints},
        {"/out/a.png", ExportFormat::PngHeightmap}, {"/out/a.r16", ExportFormat::RawHeightmap},
        {"/out/a.ASC", ExportFormat::AsciiGrid},    {"/out/a.WARRAY", ExportFormat::CsvTable},
        {"/out/A.PNG", ExportFormat::PngHeightmap}, {"/out/b.Asc", ExportFormat::AsciiGrid},
        {"/out/c.XyZ", ExportFormat::XyzPoints},    {"/out/d.R16", ExportFormat::RawHeightmap},
        {"/out/e.Warray", ExportFormat::CsvTable},  {"/out/f.CSV", ExportFormat::CsvTable},
        {"/out/a.txt", ExportFormat::CsvTable},     {"/out/a", ExportFormat::CsvTable},
        {"/out.png/a", ExportFormat::CsvTable},      {"/out/g.TIF", ExportFormat::GeoTiff},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExportFormatForPath(c.path), c.format) << c.path;
    // Walks the table itself, so a format added to it is checked here too. FormatInfo must return
    // a reference to the table's own entry, since its address is compared, and no two entries may
    // share a name or an extension, or a lookup would find the other one.
    for (const ExportFormatInfo* f = ExportFormatsBegin(); f != ExportFormatsEnd(); ++f)
    {
        EXPECT_EQ(&FormatInfo(f->format), f);
        EXPECT_EQ(FindExportFormat(f->name), f);
        EXPECT_EQ(ExportFormatForPath(wxString("x.") + f->extension), f->format);
    }
    // Unlike a path with an unknown extension, an unknown name gets no CSV fallback but a null
    // pointer, which a caller must check for.
    EXPECT_EQ(FindExportFormat("bogus"), nullptr);
    EXPECT_EQ(ExportFormatNames("|"), "csv|warray|asc|xyz|png|r16|tif");
}

TEST(ExportFormat, AGeoTiffGoesToAFileNotToStandardOutput)
{
    // Its directories, which say where each tile lies, come before the tiles.
    RecordingLog log;
    ExportJob job;
    job.wholeTile = false;
    job.grid = GridGeometry(46, 45, 6, 7, 0.01);
    job.SetFormat(ExportFormat::GeoTiff);
    job.output = "-";
    job.outputMode = OutputTarget::Mode::StandardOutput;
    EXPECT_FALSE(job.CheckOutput());
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_EQ(log.records[0].text, "Error - a GeoTIFF cannot be written to standard output: its directories come "
                                   "before its data. Name a file instead.");
    // Only the format changes here; the output is still standard output. That shows the refusal
    // belongs to GeoTIFF and not to the output mode.
    job.SetFormat(ExportFormat::AsciiGrid);
    EXPECT_TRUE(job.CheckOutput());
}

TEST(ExportFormat, HeightmapValues)
{
    ExportLayout stretch;
    stretch.lowest = -10;
    stretch.highest = 1300;
    stretch.hasHeights = true;
    ExportLayout offset = stretch;
    // The range of -10 to 1300 stays set, yet the values expected of an offset ignore it: each is
    // the height plus 32768.
    offset.mapping = HeightmapMapping::Offset;
    ExportLayout flat = stretch;
    // With highest equal to lowest a stretch would divide by a range of zero, so a flat area needs
    // a value of its own.
    flat.highest = flat.lowest;
    ExportLayout grid = stretch;
    grid.wholeTile = false;
    // The layout is held by reference, so the layouts above must outlive the table.
    struct Case { const ExportLayout& layout; int height; int value; };
    // A stretch gives (height - lowest) * 65535 / (highest - lowest), rounded: height 0 is 10 *
    // 65535 / 1310 = 500.27, so 500. A void is 0 in both mappings; a stretch shares that value
    // with its lowest height, while an offset gives -32767 the value 1 and so keeps 0 apart.
    const Case cases[] = {
        {stretch, -10, 0},          {stretch, 1300, 65535},      {stretch, 645, 32768},   // 32767.5 rounds up
        {stretch, 0, 500},          {stretch, HGT_VOID, 0},
        {offset, 0, 32768},         {offset, -32767, 1},         {offset, 32767, 65535},   // a tile's own -32767
        {offset, HGT_VOID, 0},
        {grid, HGT_MISSING_TILE, 500},                           // a grid's point in a missing tile: sea level
        {flat, -10, 32768},                                      // a flat area: the middle value
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.layout.HeightmapValue(c.height), c.value) << c.height;
    // The formula turns a value back into metres, with 1310 = 1300 - (-10). Value 500 gives -0.005
    // m, the sea level it was written for, to within the rounding.
    EXPECT_EQ(Georeference::MappingFormula(stretch), "metres = -10 + value * 1310 / 65535");
    EXPECT_EQ(Georeference::MappingFormula(offset), "metres = value - 32768");
    EXPECT_EQ(Georeference::MappingFormula(flat), "flat: every height is -10 m, written as 32768");
}

TEST(ExportFormat, WhatAHeightmapSaysOfItsMapping)
{
    // A tile of 1201 samples a side: not one Unity imports.
    ExportLayout layout;
    layout.rows = layout.columns = 1201;
    layout.south = 45;
    layout.west = 6;
    struct Case { const char* what; HeightmapMapping mapping; bool hasHeights; int lowest, highest;
                  std::vector<std::string> notes; };
    const std::string unity = "Unity: takes square heightmaps of 2^n + 1 samples a side (513, 1025, 2049, 4097); "
                              "this one is 1201 x 1201";
    // The ground size is taken at the tile's middle latitude: 111320 * cos(45.5) = 78025 m, over
    // 1200 steps 65.021 m or 6502.1 cm a sample. The Z scale is the range in cm * 128 / 65535, so
    // 1000 m gives 195.3155. Location Z is the height of value 32768: 100 + 32768 * 1000 / 65535 =
    // 600.008 m.
    const Case cases[] = {
        {"a stretch", HeightmapMapping::Stretch, true, 100, 1100,
         {"heightmap 1201 x 1201: lowest 100 m, highest 1100 m; metres = 100 + value * 1000 / 65535",
          "Unreal: Z scale 195.3155, location Z 60000.8 cm, X scale 6502.1, Y scale 9276.7 (cm a sample)",
          "Unity: terrain height 1000 m at position y 100 m; width 78025 m, length 111320 m; RAW 16-bit, byte order "
          "Windows, flip vertically",
          unity}},
        {"an offset says what its values can hold, not a range of the data", HeightmapMapping::Offset, false, 0, 0,
         {"heightmap 1201 x 1201: metres = value - 32768, one metre a step, sea level at 32768",
          "Unreal: Z scale 12800.0000, location Z 0.0 cm, X scale 6502.1, Y scale 9276.7 (cm a sample)",
          "Unity: terrain height 65535 m at position y -32768 m; width 78025 m, length 111320 m; RAW 16-bit, byte "
          "order Windows, flip vertically",
          unity}},
        {"a flat area", HeightmapMapping::Stretch, true, 250, 250,
         {"heightmap 1201 x 1201: the area is flat: every height is 250 m, written as 32768",
          "Unreal: location Z 25000.0 cm (any Z scale: the area is flat), X scale 6502.1, Y scale 9276.7 (cm a "
          "sample)",
          "Unity: position y 250 m minus half the terrain height (the area is flat); width 78025 m, length 111320 m; "
          "RAW 16-bit, byte order Windows, flip vertically",
          unity}},
        {"nothing but voids", HeightmapMapping::Stretch, false, 0, 0,
         {"heightmap 1201 x 1201: the area holds no heights: every sample is void, written as 0"}},
    };
    for (const Case& c : cases)
    {
        // One layout serves all the cases, so each must set all four fields or it would inherit
        // those of the case before.
        layout.mapping = c.mapping;
        layout.hasHeights = c.hasHeights;
        layout.lowest = c.lowest;
        layout.highest = c.highest;
        EXPECT_EQ(Georeference::EngineNotes(layout), c.notes) << c.what;
    }
    // A square of 2^n + 1 samples needs no note.
    layout.mapping = HeightmapMapping::Stretch;
    // The last case left hasHeights false, which would give the single note about voids; the range
    // has to be set again too.
    layout.hasHeights = true;
    layout.lowest = 100;
    layout.highest = 1100;
    layout.wholeTile = false;
    // 1024 steps to the degree make 1025 samples a side, which is 2^10 + 1.
    layout.grid = GridGeometry(46, 45, 6, 7, 1.0 / 1024);
    layout.rows = layout.columns = 1025;
    // The heightmap, Unreal and Unity notes remain; the fourth, on the size, is gone.
    EXPECT_EQ(Georeference::EngineNotes(layout).size(), 3u);
}

TEST(ExportFormat, WhatPlacesAGridOnTheGlobe)
{
    ExportLayout grid;
    grid.wholeTile = false;
    // The arguments are north, south, west, east and step. Both edges are included: 0.25 / 0.125 +
    // 1 = 3 rows and 0.5 / 0.125 + 1 = 5 columns.
    grid.grid = GridGeometry(45.5, 45.25, 6.25, 6.75, 0.125);
    grid.rows = grid.grid.rows;
    grid.columns = grid.grid.columns;
    grid.source = "/tiles";
    // The centre of the north-west cell, and a cell of one step.
    EXPECT_EQ(Georeference::WorldFile(grid), "0.125\n0\n0\n-0.125\n6.25\n45.5\n");
    const std::string header = Georeference::EnviHeader(grid);
    EXPECT_NE(header.find("samples = 5\nlines = 3\n"), std::string::npos) << header;
    EXPECT_NE(header.find("byte order = 0\n"), std::string::npos);
    // Its reference point is the north-west corner, half a cell out.
    EXPECT_NE(header.find("map info = {Geographic Lat/Lon, 1, 1, 6.1875, 45.5625, 0.125, 0.125, WGS-84"),
              std::string::npos) << header;
    EXPECT_EQ(Georeference::Beside("/out/dem.r16", "hdr"), "/out/dem.hdr");
}

TEST(ExportFormat, TheAsciiGridOfAOneArcSecondTile)
{
    TempDir dir;
    ASSERT_TRUE(WriteTile(dir.File("S34W070.hgt"), 3601, [](int i, int j) { return i == 0 && j == 1 ? -32768 : i + j; }));
    wxHGTFile tile;
    ASSERT_TRUE(tile.LoadFromFile(wxFileName(dir.File("S34W070.hgt")), false));
    ASSERT_TRUE(SaveTile(tile, ExportFormat::AsciiGrid, dir.File("t.asc"), "v"));
    const std::vector<std::string> lines = SplitLines(ReadFileBytes(dir.File("t.asc")));
    ASSERT_EQ(lines.size(), 6 + 3601 + 1u);   // and the empty piece after the last line end
    EXPECT_EQ(lines.back(), "");
    const std::vector<std::string> header(lines.begin(), lines.begin() + 6);
    // The lower left is given as the centre of a cell, because the samples lie on the degree lines
    // themselves; the corner keywords would shift the grid by half a cell. The cell size is 1/3600
    // of a degree.
    EXPECT_EQ(header, (std::vector<std::string>{"ncols 3601", "nrows 3601", "xllcenter -70", "yllcenter -34",
                                                "cellsize 0.0002777777777777778", "NODATA_value -32768"}));
    EXPECT_EQ(lines[6].substr(0, 16), "0 -32768 2 3 4 5");   // the void is the no-data value
    EXPECT_EQ(lines[6].substr(lines[6].size() - 5), " 3600");   // no space after a row's last value
    EXPECT_EQ(ReadFileBytes(dir.File("t.prj")), Georeference::kWgs84Prj);
}

TEST(ExportFormat, GeoreferencedGridsStayNorthOfThePole)
{
    RecordingLog log;
    ExportJob job;
    job.wholeTile = false;
    job.grid = GridGeometry(-85, -95, 6, 7, 5);   // rows at -85, -90 and -90 again
    job.format = ExportFormat::CsvTable;
    EXPECT_TRUE(job.CheckGrid());
    // An ASCII grid places its rows by one corner and one cell size, which cannot describe a row
    // that repeats the pole.
    job.format = ExportFormat::AsciiGrid;
    EXPECT_FALSE(job.CheckGrid());
    // One record for two checks: the CSV table's passed without a report.
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_TRUE(log.records[0].text.StartsWith("Error: Invalid grid coordinate settings.\n")) << log.records[0].text;
    // A southern edge exactly on the pole is allowed, as no row repeats.
    job.grid = GridGeometry(-85, -90, 6, 7, 5);
    EXPECT_TRUE(job.CheckGrid());
}

TEST(ExportJob, AGridThatCannotFitOnItsDiskIsRefused)
{
    TempDir dir;
    // Declared after dir, so it is destroyed before the folder that holds it.
    ScopedTmpfs small(dir.File("small"), false, "1m");
    if (!small.IsOk())
        GTEST_SKIP() << "cannot mount a small file system here";
    RecordingLog log;
    ExportJob job;
    job.wholeTile = false;
    job.output = dir.File("small/grid.csv");
    job.outputMode = OutputTarget::Mode::Replacing;
    // 1 / 0.0002 + 1 = 5001 points a side, and 5001 * 5001 = 25010001.
    job.grid = GridGeometry(46, 45, 6, 7, 0.0002);   // 25 million points: at least 50 MB
    EXPECT_FALSE(job.CheckSpace());
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_TRUE(log.records[0].text.StartsWith("Error: This grid has 25010001 points, at least 51 MB "
                                               "(elevation CSV table), and the disk has "))
        << log.records[0].text;
    job.grid = GridGeometry(46, 45, 6, 7, 0.01);   // ten thousand: a few kilobytes
    EXPECT_TRUE(job.CheckSpace());
    // Back to the grid refused above, so that only the output mode can explain why it passes now.
    job.grid = GridGeometry(46, 45, 6, 7, 0.0002);
    job.outputMode = OutputTarget::Mode::StandardOutput;   // a pipe's reader decides
    EXPECT_TRUE(job.CheckSpace());
    // Units are decimal, and 3.25 is a tie that must come out as 3.2; rounding halves up would
    // give 3.3.
    EXPECT_EQ(ByteSize(3.25e9), "3.2 GB");
    EXPECT_EQ(ByteSize(849e6), "849 MB");
}
