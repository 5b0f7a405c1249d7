// File > Download Tiles...: the tiles for the form's box from a public
// collection, with the code kestrome-cli fetch runs; and the offer to
// download them after the missing-tile question.
#include "MainFrame.h"

#include <algorithm>
#include <memory>

#include <wx/choicdlg.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>

#include "KestromeVersion.h"
#include "Resources.h"
#include "files/kvLog.h"
#include "kvProgressSeam.h"
#include "fetch/FetchJob.h"

namespace
{
const char* const kOperation = "MainFrame::OnDownloadTiles";

wxString FromUtf8(const std::string& text)
{
    return wxString::FromUTF8(text.c_str());
}

// The report's lines, one a line, for the message box.
wxString Summary(const FetchReport& report, const FetchPlan& plan)
{
    wxString summary;
    for (const FetchReport::Line& line : report.Lines(plan))
        summary += FromUtf8(line.text) + "\n";
    return summary;
}

// "Copernicus GLO-30 (30 m, a GeoTIFF a tile): 4 tiles, about 100.0 MB"
wxString ChoiceText(const FetchPlan& plan)
{
    wxString text = wxString::Format("%s (%s): ", FetchSources::Label(plan.source),
                                     FetchSources::Description(plan.source));
    const std::size_t n = plan.tiles.size();
    if (n == 0)
        text += "nothing to download";
    else
        text += wxString::Format("%zu %s, about %s", n, n == 1 ? "tile" : "tiles", FromUtf8(Megabytes(plan.EstimatedBytes())));
    if (!plan.knownAbsent.empty())
        text += wxString::Format(" (%zu known to be absent there)", plan.knownAbsent.size());
    return text;
}
}

bool MainFrame::PlanDownload(const ExportJob& job, FetchSource source, FetchPlan& plan)
{
    FetchJob fetch;
    fetch.folder = job.folder;
    fetch.grid = job.grid;
    fetch.source = source;
    std::string why;
    if (!fetch.Plan(plan, why))
    {
        KV_LOG_ERROR(kOperation)("Error: %s (the environment's %s).", FromUtf8(why), FetchSources::kMirrorVariable);
        return false;
    }
    return true;
}

bool MainFrame::RunDownload(const FetchPlan& plan)
{
    FetchJob fetch;
    fetch.folder = plan.folder;
    fetch.source = plan.source;
    fetch.userAgent = std::string("Kestrome/") + KESTROME_VERSION;
    std::string noRoom;
    FetchReport report;
    bool ran = false;
    wxWeakRef<wxWindow> focus(wxWindow::FindFocus());
    {
        // Opened at the first news of the transfers: a folder without room
        // for the tiles is said before any dialog opens.
        std::unique_ptr<wxGenericProgressDialog> progress;
        const std::size_t n = plan.tiles.size();
        ran = fetch.Run(plan, [&](const Progress& p) {
            if (!progress)
            {
                progress = std::make_unique<wxGenericProgressDialog>(
                    "Download Tiles",
                    wxString::Format("Downloading %zu %s from %s ...", n, n == 1 ? "tile" : "tiles",
                                     FetchSources::Label(plan.source)),
                    100, this, wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_ELAPSED_TIME);
                progress->SetIcons(kvResourceIconBundle("programicon"));
            }
            // Never at 100: a dialog at its maximum waits for a click on Close.
            const double share = p.tilesTotal == 0 ? 0
                                 : p.total > 0 ? std::max(double(p.tilesDone) / p.tilesTotal,
                                                          std::min(1.0, p.done / p.total))
                                                       : double(p.tilesDone) / p.tilesTotal;
            const int percent = std::min(99, static_cast<int>(share * 100));
            const kvProgressSeam::Observer& observer = kvProgressSeam::Current();
            if (observer.beforeStep)
                observer.beforeStep(percent);
            if (observer.onUpdate)
                observer.onUpdate(percent);
            return progress->Update(percent, FromUtf8(ProgressText(p)));
        }, report, noRoom);
        if (progress)
            progress->Close();
    }
    if (!ran)
    {
        KV_LOG_ERROR(kOperation)("Error: %s", FromUtf8(noRoom));
        wxLog::FlushActive();
        return false;
    }
    if (focus && focus->IsEnabled() && focus->IsShownOnScreen())
        focus->SetFocus();
    // The folder holds other tiles now: listed afresh at the next use.
    m_hgtList.Clear();
    wxString summary = Summary(report, plan);
    wxMessageDialog done(this, summary.Trim(), "Download Tiles",
                         wxOK | (report.Complete() ? wxICON_INFORMATION : wxICON_WARNING));
    done.ShowModal();
    return report.Complete();
}

void MainFrame::OnDownloadTiles(wxCommandEvent&)
{
    const bool formRead = TransferDataFromWindow();
    // The tiles go to the form's folder.
    if (!AskTileFolder())
        return;
    ExportJob job = Snapshot();
    job.wholeTile = false;
    job.operation = kOperation;
    // The grid as EXECUTE would export it: the tiles its points need, as
    // the missing-tile question counts them.
    if (!formRead)
    {
        ReportUnreadableBox(kOperation);
        wxLog::FlushActive();
        return;
    }
    // The box is the grid's own to check: which format the export would
    // write does not matter to the tiles it needs.
    if (!job.grid.CheckValid(kOperation) || !HGTList::CheckFolder(kOperation, job.folder))
    {
        wxLog::FlushActive();
        return;
    }

    std::vector<FetchPlan> plans;
    wxArrayString choices;
    int selected = 0;
    for (const FetchSource source : FetchSources::kAll)
    {
        FetchPlan plan;
        if (!PlanDownload(job, source, plan))
        {
            wxLog::FlushActive();
            return;
        }
        if (source == m_fetchSource)
            selected = static_cast<int>(plans.size());
        choices.Add(ChoiceText(plan));
        plans.push_back(plan);
    }
    wxSingleChoiceDialog question(this,
                                  "Download the tiles that the grid needs and the folder lacks\n"
                                  "into " + job.folder + "\nfrom:",
                                  "Download Tiles", choices);
    // Every source's line in view: the toolkit's list sizes itself for rows
    // of the font's height, which the theme's rows pass by a few pixels,
    // and the last line is cut off.
    for (wxWindow* child : question.GetChildren())
        if (auto* list = dynamic_cast<wxListBox*>(child))
            list->SetMinClientSize(wxSize(-1, static_cast<int>(list->GetCount()) * (list->GetCharHeight() + 8)));
    question.Fit();
    question.SetSelection(selected);
    if (question.ShowModal() != wxID_OK)
        return;
    const FetchPlan& plan = plans[static_cast<std::size_t>(question.GetSelection())];
    m_fetchSource = plan.source;
    if (plan.tiles.empty() && plan.inTheWay.empty())
    {
        FetchReport nothing;
        nothing.knownAbsent = plan.knownAbsent.size();
        wxString summary = Summary(nothing, plan);
        wxMessageDialog done(this, summary.Trim(), "Download Tiles", wxOK | wxICON_INFORMATION);
        done.ShowModal();
        return;
    }
    RunDownload(plan);
}

bool MainFrame::OfferDownload(const ExportJob& job)
{
    FetchPlan plan;
    if (!PlanDownload(job, m_fetchSource, plan))
    {
        wxLog::FlushActive();
        return false;
    }
    if (plan.tiles.empty())
        return false;
    wxMessageDialog question(this, DownloadQuestion(plan), "Please confirm", wxYES_NO | wxYES_DEFAULT | wxICON_QUESTION);
    if (question.ShowModal() != wxID_YES)
        return false;
    return RunDownload(plan);
}
