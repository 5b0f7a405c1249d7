// Whole-tile export: every sample of a loaded tile at its own resolution.
#include "tiles/wxHGTFile.h"

#include "export/ExportFraming.h"
#include "export/TileExport.h"
#include "files/kvLog.h"
#include "files/kvwxFileCommon.h"

bool wxHGTFile::SaveCSVFile(wxString outputPath, wxString versionText) const
{
    return Save(ExportFormat::CsvTable, outputPath, versionText, "wxHGTFile::SaveCSVFile");
}

bool wxHGTFile::SaveMapArray(wxString outputPath, wxString versionText) const
{
    return Save(ExportFormat::MapArray, outputPath, versionText, "wxHGTFile::SaveMapArray");
}

bool wxHGTFile::Save(ExportFormat format, const wxString& outputPath,
                     const wxString& versionText, const char* operation) const
{
    if (!IsLoaded())
    {
        KV_LOG_ERROR(operation)("Error: HGT data not intialised");
        return false;
    }
    TextSink out;
    if (!out.Open(outputPath))
    {
        kvFileCommon::OpenFailedMessage(outputPath);
        return false;
    }
    TileExport::Write(*this, out, format, outputPath, versionText);
    return ExportFraming::Finish(out, outputPath);
}
