// Grid export: a latitude/longitude rectangle sampled across the tiles of a
// folder, under a progress dialog that can be cancelled between rows.
#include "MainFrame.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include <wx/progdlg.h>
#include <wx/weakref.h>

#include "MainApp.h"
#include "kvProgressSeam.h"
#include "Resources.h"

namespace
{
// The dialog is served at most this often: each Update costs about half a
// millisecond of toolkit work, more than a thousand samples.
constexpr auto kUpdateInterval = std::chrono::milliseconds(40);

kvProgressSeam::Observer& Observed()
{
    static kvProgressSeam::Observer observer;
    return observer;
}
}

void kvProgressSeam::SetObserverForTesting(Observer observer)
{
    Observed() = std::move(observer);
}

const kvProgressSeam::Observer& kvProgressSeam::Current()
{
    return Observed();
}

ProgressCallback MainFrame::PacedProgress(wxGenericProgressDialog& progress)
{
    // Cancel is tested before every step; the dialog, and with it the
    // Cancel button, is served between steps, for the first step and then
    // only once the interval has passed. It never reaches 100 here: the
    // work is done when its output is.
    return [&progress, first = true,
            lastUpdate = std::chrono::steady_clock::time_point()](const Progress& news) mutable {
        const int percent = std::min(99, news.Percent());
        const kvProgressSeam::Observer& observer = kvProgressSeam::Current();
        if (observer.beforeStep)
            observer.beforeStep(percent);
        if (progress.WasCancelled())
            return false;
        const auto now = std::chrono::steady_clock::now();
        if (percent < 100 && (first || now - lastUpdate >= kUpdateInterval))
        {
            first = false;
            lastUpdate = now;
            if (observer.onUpdate)
                observer.onUpdate(percent);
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
    // A native grid's step is the tiles': until they are read, the finest
    // any tile has stands in (so that the missing tiles are counted as a
    // grid at that step needs them).
    job.native = m_native && !m_singleFileMode;
    job.grid = GridGeometry(m_topLatitude, m_bottomLatitude, m_leftLongitude, m_rightLongitude,
                            job.native ? 1 / 3600.0 : m_gridResolution);
    job.output = m_outputFile;
    job.outputMode = OutputTarget::Mode::InPlace;
    job.SetFormat(ExportFormatForPath(m_outputFile));
    job.versionText = wxGetApp().m_versionText;
    job.operation = "MainFrame::OnOK";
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

bool MainFrame::ExportGrid(ExportJob job, ExportLayout* written)
{
    job.operation = std::string("MainFrame::") + FormatInfo(job.format).writerName;
    // The dialog disables the window, and GTK takes the keyboard focus away
    // from a disabled control without giving it back: without this, the
    // keyboard (Escape included) would reach nothing after an export.
    wxWeakRef<wxWindow> focus(wxWindow::FindFocus());
    // The dialog comes with the first row: an output that does not open
    // shows none.
    std::unique_ptr<wxGenericProgressDialog> progress;
    ProgressCallback paced;
    const bool result = RunExport(job, m_hgtList, [&](const Progress& news) {
        if (!progress)
        {
            progress = std::make_unique<wxGenericProgressDialog>(
                "Progress", "Processing, please wait ...", 100, this,
                wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_ELAPSED_TIME | wxPD_ESTIMATED_TIME | wxPD_REMAINING_TIME);
            progress->SetIcons(kvResourceIconBundle("programicon"));
            paced = PacedProgress(*progress);
        }
        // The question after the last row only asks for Cancel: a click
        // handled by the last row's update still counts.
        return news.done < news.total ? paced(news) : !progress->WasCancelled();
    }, written);
    if (progress)
    {
        progress->Close();
        progress.reset();
        if (focus && focus->IsEnabled() && focus->IsShownOnScreen())
            focus->SetFocus();
        else
            SetFocus();
    }
    m_hgtList.Clear();
    return result;
}
