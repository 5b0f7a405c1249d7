// EXECUTE: the conversion command, and the missing-tile question before a grid run.
#include "MainFrame.h"

#include <algorithm>

#include <wx/filefn.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "tiles/GridGeometry.h"
#include "tiles/TileFolder.h"
#include "MainApp.h"
#include "files/kvLog.h"
#include "files/kvwxFileCommon.h"

wxString MainFrame::TilePath() const
{
    wxFileName tile;
    tile.Assign(m_hgtFile, wxPATH_NATIVE);
    if (tile.IsRelative() && !m_hgtFolder.empty())
        tile.MakeAbsolute(m_hgtFolder);
    return tile.GetFullPath();
}

std::vector<wxString> MainFrame::InputFiles(bool singleFileMode) const
{
    if (singleFileMode)
        return {TilePath()};
    return TileFolder(m_hgtFolder).Files();
}

bool MainFrame::CheckBeforeExport(const ExportJob& job, bool singleFileMode, bool formRead)
{
    static const char* const op = "MainFrame::OnOK";
    if (!singleFileMode)
    {
        // A number box the form could not read would leave an old value in
        // its setting: that is not the grid the user typed.
        if (!formRead || !job.grid.IsValid())
        {
            GridGeometry::ReportInvalid(op);
            return false;
        }
        if (job.folder.empty() || !wxDirExists(job.folder))
        {
            KV_LOG_ERROR(op)("Error: Invalid Path to SRTM HGT Files: %s", job.folder);
            return false;
        }
    }
    return kvFileCommon::IsSafeOutput(wxFileName(job.output), InputFiles(singleFileMode));
}

void MainFrame::OnOK(wxCommandEvent&)
{
    static const char* const op = "MainFrame::OnOK";
    const bool formRead = TransferDataFromWindow();
    // One snapshot of the settings for the whole run: the progress dialog
    // lets idle-time updates copy the form into the settings meanwhile.
    const ExportJob job = Snapshot();
    const bool singleFileMode = m_singleFileMode;
    const wxString tilePath = TilePath();

    // Everything that can be refused is refused before any question: the
    // grid settings, the tile folder, then an output that would destroy an
    // input or hang.
    if (!CheckBeforeExport(job, singleFileMode, formRead))
    {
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
        tileName.Assign(tilePath, wxPATH_NATIVE);
        if (m_hgtTile.LoadFromFile(tileName, false))
        {
            if (job.format == ExportFormat::MapArray)
                result = m_hgtTile.SaveMapArray(job.output, wxGetApp().m_versionText);
            else
                result = m_hgtTile.SaveCSVFile(job.output, wxGetApp().m_versionText);
        }
        m_hgtTile.FreeData();
    }
    else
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

    // A box naming thousands of tiles would be taller than the screen.
    wxString message = "Missing HGT files:\n\n";
    const size_t named = std::min<size_t>(missing.size(), kMissingTilesNamed);
    for (size_t k = 0; k < named; ++k)
    {
        if (k > 0)
            message += ", ";
        message += missing[k];
    }
    if (named < missing.size())
        message += wxString::FromUTF8(" \xE2\x80\xA6 and ") + wxString::Format("%zu more", missing.size() - named);
    message += "\n\n Click Proceed, if missing files are all sea level tiles.\n"
               " Click Cancel to stop and locate the missing files.";

    wxMessageDialog dialog(this, message, "Please confirm", wxOK | wxCANCEL | wxICON_WARNING);
    dialog.SetOKLabel(wxGetTranslation("&Proceed"));
    return dialog.ShowModal();
}
