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

// The tile's own two exports are declared with the tile and written here,
// where the formats are: the tile layer knows nothing of exports.
bool wxHGTFile::SaveCSVFile(wxString outputPath, wxString versionText) const
{
    return SaveTile(*this, ExportFormat::CsvTable, outputPath, versionText);
}

bool wxHGTFile::SaveMapArray(wxString outputPath, wxString versionText) const
{
    return SaveTile(*this, ExportFormat::MapArray, outputPath, versionText);
}
