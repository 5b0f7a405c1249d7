// The three Browse buttons of the main window.
#include "MainFrame.h"

#include <wx/filename.h>

#include "export/ExportFormat.h"
#include "files/kvwxFileCommon.h"
#include "kvChoosers.h"

namespace
{
// An empty tile folder falls back to the output folder, then to the working
// folder, and always ends as a folder that exists.
void PrepareStartFolder(wxString& folder, const wxString& outputFolder)
{
    if (folder.empty())
        folder = outputFolder;
    if (folder.empty())
        folder = wxFileName::GetCwd();
    folder = kvFileCommon::FindStartFolder(folder);
}
}

void MainFrame::OnBrowseHgtFolder(wxCommandEvent&)
{
    TransferDataFromWindow();
    PrepareStartFolder(m_hgtFolder, m_outputFolder);
    if (kvFileCommon::ChooseFolder(this, m_hgtFolder, "Choose SRTM hgt Folder...") == wxID_OK)
        m_hgtFolderText->SetValue(m_hgtFolder);
    TransferDataToWindow();
}

// SRTM and NASADEM tiles and GeoTIFFs (Copernicus and the like).
const char* const MainFrame::kTileFilesWildcard =
    "Elevation tiles (*.hgt, *.hgt.zip, *.hgt.gz, *.tif, NASADEM_HGT_*.zip)|"
    "*.hgt;*.HGT;*.hgt.zip;*.HGT.ZIP;*.hgt.gz;*.HGT.GZ;*.tif;*.TIF;*.tiff;*.TIFF;NASADEM_HGT_*.zip;"
    "nasadem_hgt_*.zip|All Files (*.*)|*.*";

void MainFrame::OnBrowseHgtFile(wxCommandEvent&)
{
    TransferDataFromWindow();
    PrepareStartFolder(m_hgtFolder, m_outputFolder);
    wxString extension = "hgt";
    // The filter's patterns are matched with their letter case; tiles come
    // in both.
    if (kvFileCommon::ChooseInFile(this, kTileFilesWildcard,
                                   m_hgtFolder, m_hgtFile, extension,
                                   "Select One SRTM hgt File...", "Select File") == wxID_OK)
        m_hgtFileText->SetValue(m_hgtFile);
    TransferDataToWindow();
}

void MainFrame::OnBrowseOutputFile(wxCommandEvent&)
{
    TransferDataFromWindow();
    if (m_outputFolder.empty())
        m_outputFolder = wxFileName::GetCwd();
    m_outputFolder = kvFileCommon::FindStartFolder(m_outputFolder);
    const wxString before = m_outputFile;
    wxString extension = "csv";
    bool accepted = kvFileCommon::ChooseOutFile(this, ExportChooserWildcard(),
                                                m_outputFolder, m_outputFile, extension,
                                                "Select Horizon Profile CSV Output File Name...",
                                                wxEmptyString) == wxID_OK;
    // Neither mode's tiles may be overwritten, whichever mode runs later.
    if (accepted)
    {
        std::vector<wxString> inputs = InputFiles(false);
        if (!m_hgtFile.empty())
            inputs.push_back(TilePath());
        accepted = kvFileCommon::IsSafeOutput(wxFileName(m_outputFile), inputs);
    }
    // A name that was refused, or a choice given up, leaves the output as it was.
    if (accepted)
        m_outputFileText->SetValue(m_outputFile);
    else
        m_outputFile = before;
    TransferDataToWindow();
}
