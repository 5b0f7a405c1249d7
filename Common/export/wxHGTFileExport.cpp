// Whole-tile export: every sample of a loaded tile at its own resolution.
#include "tiles/wxHGTFile.h"

#include "export/ExportJob.h"

// Exports a loaded tile whole, as a table or a map array, by passing the format to Save, which
// fills in a job for SaveWholeTile.
bool wxHGTFile::SaveCSVFile(wxString outputPath, wxString versionText) const
{
    return Save(ExportFormat::CsvTable, outputPath, versionText);
}

bool wxHGTFile::SaveMapArray(wxString outputPath, wxString versionText) const
{
    return Save(ExportFormat::MapArray, outputPath, versionText);
}

bool wxHGTFile::Save(ExportFormat format, const wxString& outputPath, const wxString& versionText) const
{
    // Fields not set here keep the defaults of ExportJob.
    ExportJob job;
    job.wholeTile = true;
    job.output = outputPath;
    job.format = format;
    job.versionText = versionText;
    return SaveWholeTile(*this, job);
}
