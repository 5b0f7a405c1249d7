#ifndef KV_EXPORT_FORMAT_H
#define KV_EXPORT_FORMAT_H

#include <wx/string.h>

/// The two output formats, chosen by the output file's extension.
enum class ExportFormat
{
    CsvTable,   ///< ".csv": elevation CSV table
    MapArray,   ///< ".warray": map array file
};

/// The format an output path asks for: the map array file for the
/// extension "warray" exactly (lower case), the CSV table for any other
/// extension or none.
ExportFormat ExportFormatForPath(const wxString& path);

#endif
