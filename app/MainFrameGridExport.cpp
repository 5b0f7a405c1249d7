// Grid export: a latitude/longitude rectangle sampled across the tiles of a
// folder, under a progress dialog that can be cancelled between rows.
#include "MainFrame.h"

#include <chrono>

#include <wx/progdlg.h>
#include <wx/weakref.h>

#include "MainApp.h"
#include "Resources.h"
#include "tiles/VoidFill.h"

namespace
{
// The dialog is served at most this often: each Update costs about half a
// millisecond of toolkit work, more than a thousand samples.
constexpr auto kUpdateInterval = std::chrono::milliseconds(40);
}

std::function<bool(int)> MainFrame::PacedProgress(wxGenericProgressDialog& progress)
{
    // Cancel is tested before every step; the dialog, and with it the
    // Cancel button, is served between steps, for the first step and then
    // only once the interval has passed.
    return [this, &progress, first = true, lastUpdate = std::chrono::steady_clock::time_point()](int percent) mutable {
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
}

ExportJob MainFrame::Snapshot() const
{
    ExportJob job;
    job.wholeTile = m_singleFileMode;
    job.tile = TilePath();
    job.folder = m_hgtFolder;
    job.grid = GridGeometry(m_topLatitude, m_bottomLatitude, m_leftLongitude, m_rightLongitude, m_gridResolution);
    job.output = m_outputFile;
    job.outputMode = OutputTarget::Mode::InPlace;
    job.format = ExportFormatForPath(m_outputFile);
    job.versionText = wxGetApp().m_versionText;
    // A heightmap has no pits: its voids are filled. Other formats keep
    // the tiles' heights as they are.
    job.fillVoids = FormatInfo(job.format).heightmap ? VoidFill::kDefaultDistance : 0;
    return job;
}

bool MainFrame::SaveCSVFile()
{
    ExportJob job = Snapshot();
    job.format = ExportFormat::CsvTable;
    return ExportGrid(job);
}

bool MainFrame::SaveMapArray()
{
    ExportJob job = Snapshot();
    job.format = ExportFormat::MapArray;
    return ExportGrid(job);
}

bool MainFrame::ExportGrid(const ExportJob& job)
{
    ExportRun run(job, std::string("MainFrame::") + FormatInfo(job.format).writerName);
    if (!run.Open())
    {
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

        run.Write(m_hgtList, PacedProgress(progress));
        // A click handled by the last row's update still counts.
        if (progress.WasCancelled())
            run.Cancel();
        result = run.Finish();
        progress.Close();
    }
    if (focus && focus->IsEnabled() && focus->IsShownOnScreen())
        focus->SetFocus();
    else
        SetFocus();
    m_hgtList.Clear();
    return result;
}
