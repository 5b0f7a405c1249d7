// Whole-tile export: every sample of a loaded tile at its own resolution.
#include "export/TileExport.h"

#include "export/ExportJob.h"
#include "tiles/wxHGTFile.h"

bool SaveTile(const wxHGTFile& tile, ExportFormat format, const wxString& outputPath, const wxString& versionText)
{
    ExportJob job;
    job.wholeTile = true;
    job.output = outputPath;
    job.format = format;
    job.versionText = versionText;
    return SaveWholeTile(tile, job);
}

bool SaveCSVFile(const wxHGTFile& tile, const wxString& outputPath, const wxString& versionText)
{
    return SaveTile(tile, ExportFormat::CsvTable, outputPath, versionText);
}

bool SaveMapArray(const wxHGTFile& tile, const wxString& outputPath, const wxString& versionText)
{
    return SaveTile(tile, ExportFormat::MapArray, outputPath, versionText);
}
