/*
 * Picks an export format from the path's extension, with CSV as fallback.
 */
#include "ExportFormat.h"

#include "kvwxFileCommon.h"

ExportFormat ExportFormatForPath(const wxString& path)
{
    return kvFileCommon::GetExtension(path) == "warray" ? ExportFormat::MapArray : ExportFormat::CsvTable;
}
