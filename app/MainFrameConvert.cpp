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

    // Bounds or a resolution that give no finite grid of countable size are
    // refused before anything else: the missing-tile walk and the export
    // would otherwise never end.
    const GridGeometry geometry(m_topLatitude, m_bottomLatitude, m_leftLongitude,
                                m_rightLongitude, m_gridResolution);
    if (!m_singleFileMode && !geometry.fits)
    {
        KV_LOG_ERROR(op)("Error: Invalid grid coordinate settings.");
        wxLog::FlushActive();
        return;
    }

    if (!m_singleFileMode && CheckMissingTiles() != wxID_OK)
        return;

    wxBeginBusyCursor(&wxGetApp().m_busyCursor);
    bool result = false;
    if (m_singleFileMode)
    {
        wxFileName tileFile;
        tileFile.Assign(m_hgtFile, wxPATH_NATIVE);
        if (m_hgtTile.LoadFromFile(tileFile, false))
        {
            if (kvFileCommon::GetExtension(m_outputFile) == "warray")
                result = m_hgtTile.SaveMapArray(m_outputFile, wxGetApp().m_versionText);
            else
                result = m_hgtTile.SaveCSVFile(m_outputFile, wxGetApp().m_versionText);
        }
        m_hgtTile.FreeData();
    }
    else if (m_topLatitude > m_bottomLatitude && m_rightLongitude > m_leftLongitude &&
             m_gridResolution > 0)
    {
        if (kvFileCommon::GetExtension(m_outputFile) == "warray")
            result = SaveMapArray();
        else
            result = SaveCSVFile();
    }
    else
        KV_LOG_ERROR(op)("Error: Invalid grid coordinate settings.");

    wxEndBusyCursor();
    wxLog::FlushActive();
    if (result)
        KV_LOG_MESSAGE(op)("Completed Succesfully.");
}

int MainFrame::CheckMissingTiles()
{
    m_hgtList.m_folder = m_hgtFolder;
    wxArrayString missing = m_hgtList.GetMissingFiles(m_bottomLatitude, m_topLatitude,
                                                      m_leftLongitude, m_rightLongitude);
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
