// File > Add Heights to Points or Track...: the heights of a CSV table's
// points or a GPX file's, from the form's tile folder, under a progress
// dialog, as kestrome-cli points and gpx write them.
#include "MainFrame.h"


#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/weakref.h>

#include "Resources.h"
#include "files/kvwxFileCommon.h"
#include "kvChoosers.h"
#include "points/PointsJob.h"

namespace
{
const char* const kOperation = "MainFrame::OnAddHeights";
}

void MainFrame::OnAddHeights(wxCommandEvent&)
{
    TransferDataFromWindow();
    PointsJob job;
    job.folder = m_hgtFolder;
    // The tiles come from the form's folder: there must be one.
    if (!HGTList::CheckFolder(kOperation, m_hgtFolder))
    {
        wxLog::FlushActive();
        return;
    }

    if (m_pointsFolder.empty())
        m_pointsFolder = !m_outputFolder.empty() ? m_outputFolder : wxFileName::GetCwd();
    wxString input, extension = "csv";
    if (kvFileCommon::ChooseInFile(this, "Points or tracks (*.csv, *.txt, *.gpx)|*.csv;*.CSV;*.txt;*.TXT;*.gpx;*.GPX|"
                                         "All Files (*.*)|*.*",
                                   m_pointsFolder, input, extension, "Add Heights to Points or Track...",
                                   "Open") != wxID_OK)
        return;
    job.input = input;
    job.kind = PointsJob::KindOf(input);

    // The output: beside the input by default, named after it.
    wxFileName suggested(input);
    suggested.SetName(suggested.GetName() + "-heights");
    wxString output = suggested.GetFullPath(), outputFolder = suggested.GetPath();
    const wxString wildcard = job.kind == PointsJob::Kind::Gpx ? "GPX files (*.gpx)|*.gpx|All Files (*.*)|*.*"
                                                               : "CSV tables (*.csv)|*.csv|Text (*.txt)|*.txt|"
                                                                 "All Files (*.*)|*.*";
    if (kvFileCommon::ChooseOutFile(this, wildcard, outputFolder, output, extension,
                                    "Save Points or Track with Heights As...", wxEmptyString) != wxID_OK)
        return;
    job.output = output;
    job.outputMode = OutputTarget::Mode::Replacing;
    if (!job.Check(kOperation))
    {
        wxLog::FlushActive();
        return;
    }

    PointsReport report;
    PointsOutcome outcome;
    wxWeakRef<wxWindow> focus(wxWindow::FindFocus());
    {
        wxGenericProgressDialog progress("Progress", "Adding heights, please wait ...", 100, this,
                                         wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_ELAPSED_TIME |
                                             wxPD_ESTIMATED_TIME | wxPD_REMAINING_TIME);
        progress.SetIcons(kvResourceIconBundle("programicon"));
        outcome = AddHeights(job, report, kOperation, PacedProgress(progress));
        progress.Close();
    }
    if (focus && focus->IsEnabled() && focus->IsShownOnScreen())
        focus->SetFocus();
    else
        SetFocus();
    if (outcome != PointsOutcome::Done)
    {
        wxLog::FlushActive();
        return;
    }
    wxString message = wxString::Format("Heights added:\n%s\n\n", job.output);
    for (const wxString& line : report.Lines(job.kind))
        message += line + "\n";
    wxMessageDialog done(this, message.Trim(), "Add Heights",
                         wxOK | (report.Complete() ? wxICON_INFORMATION : wxICON_WARNING));
    done.ShowModal();
}
