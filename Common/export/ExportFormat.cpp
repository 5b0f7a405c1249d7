#include "export/ExportFormat.h"

#include "files/kvwxFileCommon.h"

ExportFormat ExportFormatForPath(const wxString& path)
{
    return kvFileCommon::GetExtension(path) == "warray" ? ExportFormat::MapArray : ExportFormat::CsvTable;
}
