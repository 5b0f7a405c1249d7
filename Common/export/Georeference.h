#ifndef KV_GEOREFERENCE_H
#define KV_GEOREFERENCE_H

#include <string>
#include <vector>

#include <wx/string.h>

struct ExportLayout;

/// What other software needs to place an export on the globe, and to read
/// a heightmap's values back as metres. A whole tile's samples lie on whole
/// multiples of its spacing from its corner, and a grid's on its points:
/// each value stands for a cell centred on its sample.
namespace Georeference
{
/// WGS 84 geographic coordinates, as an ESRI .prj file says it.
extern const char* const kWgs84Prj;
/// The same for GDAL's auxiliary file beside a PNG (NAME.png.aux.xml), where
/// GDAL and QGIS look for its coordinate system.
extern const char* const kWgs84AuxXml;
/// `output` with its extension replaced by `extension`: the file beside it.
wxString Beside(const wxString& output, const char* extension);
/// A world file (.pgw): the cell's size, no rotation, the centre of the
/// north-west cell.
std::string WorldFile(const ExportLayout& layout);
/// An ENVI header for a 16-bit little-endian heightmap, which GDAL reads.
std::string EnviHeader(const ExportLayout& layout);
/// The name of what a heightmap was made from (a tile's file, a grid's
/// folder), without the folders above it.
std::string SourceName(const ExportLayout& layout);
/// How the heightmap's values stand for metres: "metres = 12 + value * 1896 / 65535".
std::string MappingFormula(const ExportLayout& layout);
/// What game engines need to import the heightmap at its true scale:
/// the lines the command line prints after writing one.
std::vector<std::string> EngineNotes(const ExportLayout& layout);
}

#endif
