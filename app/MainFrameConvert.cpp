// EXECUTE: the conversion command, and the missing-tile question before a grid run.
#include "MainFrame.h"

#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "GridGeometry.h"
#include "MainApp.h"
#include "kvLog.h"
#include "kvwxFileCommon.h"

void MainFrame::OnOK(wxCommandEvent&)
{
    static const char* const op = "MainFrame::OnOK";
    TransferDataFromWindow();
    // One snapshot of the settings for the whole run: the progress dialog
    // lets idle-time updates copy the form into the settings meanwhile.
    const ExportJob job = Snapshot();
    const bool singleFileMode = m_singleFileMode;
    const wxString tileFile = m_hgtFile;

    // Bounds or a resolution that give no finite grid of countable size are
    // refused before anything else: the missing-tile walk and the export
    // would otherwise never end.
    if (!singleFileMode && !(job.grid.IsFinite() && (!job.grid.HasStep() || job.grid.Fits())))
    {
        GridGeometry::ReportInvalid(op);
        wxLog::FlushActive();
        return;
    }

    if (!singleFileMode && CheckMissingTiles() != wxID_OK)
        return;

    wxBeginBusyCursor(&wxGetApp().m_busyCursor);
    bool result = false;
    if (singleFileMode)
    {
        wxFileName tileName;
        tileName.Assign(tileFile, wxPATH_NATIVE);
        if (m_hgtTile.LoadFromFile(tileName, false))
        {
            if (job.format == ExportFormat::MapArray)
                result = m_hgtTile.SaveMapArray(job.output, wxGetApp().m_versionText);
            else
                result = m_hgtTile.SaveCSVFile(job.output, wxGetApp().m_versionText);
        }
        m_hgtTile.FreeData();
    }
    else if (job.grid.CheckValid(op))
        result = ExportGrid(job, job.format == ExportFormat::MapArray ? "MainFrame::SaveMapArray"
                                                                      : "MainFrame::SaveCSVFile");

    wxEndBusyCursor();
    wxLog::FlushActive();
    if (result)
        KV_LOG_MESSAGE(op)("Completed Succesfully.");
}

int MainFrame::CheckMissingTiles()
{
    m_hgtList.m_folder = m_hgtFolder;
    wxArrayString missing = m_hgtList.GetMissingFiles(m_bottomLatitude, m_topLatitude, m_leftLongitude,
                                                      m_rightLongitude, m_gridResolution);
    if (missing.empty())
        return wxID_OK;
    // Character-code order: north before south, east before west.
    missing.Sort();

    wxString message = "Missing HGT files:\n\n";
    for (size_t k = 0; k < missing.size(); ++k)
    {
        if (k > 0)
            message += ", ";
        message += missing[k];
    }
    message += "\n\n Click Proceed, if missing files are all sea level tiles.\n"
               " Click Cancel to stop and locate the missing files.";

    wxMessageDialog dialog(this, message, "Please confirm", wxOK | wxCANCEL | wxICON_WARNING);
    dialog.SetOKLabel(wxGetTranslation("&Proceed"));
    return dialog.ShowModal();
}
