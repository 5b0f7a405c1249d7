// Whole-tile export: every sample of a loaded tile at its own resolution.
#include "tiles/wxHGTFile.h"

#include "export/ExportJob.h"
#include "files/kvLog.h"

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
    const std::string operation = std::string("wxHGTFile::") + FormatInfo(format).writerName;
    if (!IsLoaded())
    {
        KV_LOG_ERROR(kvLogName(operation))("Error: HGT data not intialised");
        return false;
    }
    ExportJob job;
    job.wholeTile = true;
    job.output = outputPath;
    job.format = format;
    job.versionText = versionText;
    ExportRun run(job, operation);
    if (!run.Open())
        return false;
    run.Write(*this);
    return run.Finish();
}
