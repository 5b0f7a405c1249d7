// Grid export: a latitude/longitude rectangle sampled across the tiles of a
// folder, under a progress dialog that can be cancelled between rows.
#include "MainFrame.h"

#include <chrono>

#include <wx/progdlg.h>
#include <wx/weakref.h>

#include "export/GridExport.h"
#include "MainApp.h"
#include "Resources.h"
#include "export/TextSink.h"
#include "files/kvwxFileCommon.h"

namespace
{
// The dialog is served at most this often: each Update costs about half a
// millisecond of toolkit work, more than a thousand samples.
constexpr auto kUpdateInterval = std::chrono::milliseconds(40);
}

MainFrame::ExportJob MainFrame::Snapshot() const
{
    return {GridGeometry(m_topLatitude, m_bottomLatitude, m_leftLongitude, m_rightLongitude, m_gridResolution),
            m_hgtFolder, m_outputFile, ExportFormatForPath(m_outputFile)};
}

bool MainFrame::SaveCSVFile()
{
    ExportJob job = Snapshot();
    job.format = ExportFormat::CsvTable;
    return ExportGrid(job, "MainFrame::SaveCSVFile");
}

bool MainFrame::SaveMapArray()
{
    ExportJob job = Snapshot();
    job.format = ExportFormat::MapArray;
    return ExportGrid(job, "MainFrame::SaveMapArray");
}

bool MainFrame::ExportGrid(const ExportJob& job, const char* operation)
{
    TextSink out;
    if (!out.Open(job.output))
    {
        kvFileCommon::OpenFailedMessage(job.output);
        m_hgtList.Clear();
        return false;
    }

    // The dialog disables the window, and GTK takes the keyboard focus away
    // from a disabled control without giving it back: without this, the
    // keyboard (Escape included) would reach nothing after an export.
    wxWeakRef<wxWindow> focus(wxWindow::FindFocus());
    bool result = false;
    {
        wxGenericProgressDialog progress("Progress", "Processing, please wait ...", 100, this,
                                         wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_ELAPSED_TIME |
                                             wxPD_ESTIMATED_TIME | wxPD_REMAINING_TIME);
        progress.SetIcons(kvResourceIconBundle("programicon"));
        m_hgtList.m_folder = job.folder;

        // Cancel is tested before every row; the dialog, and with it the
        // Cancel button, is served between rows, for the first row and then
        // only once the interval has passed.
        bool first = true;
        std::chrono::steady_clock::time_point lastUpdate;
        const auto beforeRow = [&](int percent) {
            if (m_beforeRowForTesting)
                m_beforeRowForTesting(percent);
            if (progress.WasCancelled())
                return false;
            const auto now = std::chrono::steady_clock::now();
            if (first || now - lastUpdate >= kUpdateInterval)
            {
                first = false;
                lastUpdate = now;
                if (m_onProgressUpdateForTesting)
                    m_onProgressUpdateForTesting(percent);
                progress.Update(percent, wxEmptyString);
            }
            return true;
        };
        GridExport::Result rows = GridExport::Write(out, m_hgtList, job.grid, job.format, job.output,
                                                    wxGetApp().m_versionText, beforeRow);
        // A click handled by the last row's update still counts.
        rows.cancelled |= progress.WasCancelled();
        const bool written = out.Close();
        result = GridExport::Decide(rows, written, operation, job.output);
        progress.Close();
    }
    if (focus && focus->IsEnabled() && focus->IsShownOnScreen())
        focus->SetFocus();
    else
        SetFocus();
    m_hgtList.Clear();
    return result;
}
