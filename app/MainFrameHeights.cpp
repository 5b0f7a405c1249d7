// File > Add Heights to Points or Track...: the heights of a CSV table's
// points or a GPX file's, from the form's tile folder, under a progress
// dialog, as kestrome-cli points and gpx write them.
#include "MainFrame.h"


#include <wx/log.h>
#include <wx/choicdlg.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/weakref.h>

#include "Resources.h"
#include "files/kvwxFileCommon.h"
#include "kvChoosers.h"
#include "points/PointsJob.h"
#include "ProfileFrame.h"
#include "files/kvLog.h"
#include "profile/ProfileJob.h"

namespace
{
const char* const kOperation = "MainFrame::OnAddHeights";
}

// Sets overwrite and lonLat from a list of tick boxes; a cancelled dialog gives false and leaves
// both as they were. The caller must have filled in job.kind and job.input, since they decide the
// wording, the title and how many choices there are.
bool MainFrame::AskHeightsOptions(PointsJob& job)
{
    // The command line's choices: --overwrite, and --lon-lat for a table.
    wxArrayString choices;
    choices.Add(job.kind == PointsJob::Kind::Gpx ? "Replace the heights the track has already"
                                                 : "Replace the heights of the table's own elevation column");
    // A track gets one choice and a table two, so index 1 cannot come back for a GPX file and
    // lonLat stays as it was.
    if (job.kind == PointsJob::Kind::Csv)
        choices.Add("Longitude before latitude (a table without a header)");
    wxMultiChoiceDialog options(this, "Add heights to " + wxFileName(job.input).GetFullName() + ":",
                                "Add Heights", choices);
    if (options.ShowModal() != wxID_OK)
        return false;
    // The selections are positions in the list, so the order of the Add calls above fixes their
    // meaning. With both boxes ticked the loop sees 0 and 1: the first sets overwrite, the second
    // lonLat. With none ticked it does not run.
    for (const int k : options.GetSelections())
    {
        job.overwrite |= k == 0;
        job.lonLat |= k == 1;
    }
    return true;
}

// Makes sure that m_hgtFolder names a folder, asking when it is empty. False means that the
// chooser was left without a choice, and the caller must then give up.
bool MainFrame::AskTileFolder()
{
    if (!m_hgtFolder.empty())
        return true;
    // The chooser works on a local copy, so leaving it cannot put the starting folder into
    // m_hgtFolder.
    wxString folder = !m_outputFolder.empty() ? m_outputFolder : wxFileName::GetCwd();
    if (kvFileCommon::ChooseFolder(this, folder, "Choose SRTM hgt Folder...") != wxID_OK)
        return false;
    m_hgtFolder = folder;
    m_hgtFolderText->SetValue(m_hgtFolder);
    TransferDataToWindow();
    return true;
}

// Asks for everything first, in the order folder, input, options, output, and checks each part as
// soon as it is known. AddHeights runs after the last check, so leaving a dialog on the way ends
// the command before any height is added.
void MainFrame::OnAddHeights(wxCommandEvent&)
{
    TransferDataFromWindow();
    if (!AskTileFolder())
        return;
    PointsJob job;
    job.folder = m_hgtFolder;
    // wxWidgets' window log holds messages back until idle time or a flush; flushing here shows
    // the reason before the command returns.
    if (!HGTList::CheckFolder(kOperation, m_hgtFolder))
    {
        wxLog::FlushActive();
        return;
    }

    // Filled while empty, so a folder the member holds already stays the chooser's starting point.
    if (m_pointsFolder.empty())
        m_pointsFolder = !m_outputFolder.empty() ? m_outputFolder : wxFileName::GetCwd();
    wxString input, extension = "csv";
    if (kvFileCommon::ChooseInFile(this, "Points or tracks (*.csv, *.txt, *.gpx)|*.csv;*.CSV;*.txt;*.TXT;*.gpx;*.GPX|"
                                         "All Files (*.*)|*.*",
                                   m_pointsFolder, input, extension, "Add Heights to Points or Track...",
                                   "Open") != wxID_OK)
        return;
    job.input = input;
    // The kind comes from the chosen name and must be known before the options are asked for, as
    // it decides which are offered. It later picks the output's file types and the wording of the
    // report too.
    job.kind = PointsJob::KindOf(input);
    if (!AskHeightsOptions(job))
        return;
    // A file that cannot be read is said so before the output is asked for.
    if (!job.CheckInput(kOperation))
    {
        wxLog::FlushActive();
        return;
    }

    // The output: beside the input by default, named after it.
    wxFileName suggested(input);
    // Only the name part changes, the folder and the extension stay: walk.gpx suggests
    // walk-heights.gpx in the same folder.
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
    // The full check has to wait until here, when the folder, the input, the options and the
    // output are all set.
    if (!job.Check(kOperation))
    {
        wxLog::FlushActive();
        return;
    }

    PointsReport report;
    PointsOutcome outcome;
    // The progress dialog disables this window, which costs the focused control its focus. The
    // weak reference turns null if that control is destroyed meanwhile, so the test below cannot
    // touch a dead window.
    wxWeakRef<wxWindow> focus(wxWindow::FindFocus());
    {
        // The block ends the dialog's life before the focus is given back: while the main window
        // is disabled, its controls count as disabled too and the test below would fail. The
        // callback from PacedProgress refers to this dialog and must not be used after the block.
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
    // A run that was cancelled or failed ends here without a summary; what was logged is shown.
    if (outcome != PointsOutcome::Done)
    {
        wxLog::FlushActive();
        return;
    }
    wxString message = wxString::Format("Heights added:\n%s\n\n", job.output);
    for (const wxString& line : report.Lines(job.kind))
        message += line + "\n";
    // A track's profile is what people want to see next.
    const bool track = job.kind == PointsJob::Kind::Gpx && report.hasTrack;
    // Trim cuts the newline after the last report line. For a track the No button carries the
    // label OK and is the default, so Enter closes the box without opening a profile.
    wxMessageDialog done(this, message.Trim(), "Add Heights",
                         (track ? wxYES_NO | wxNO_DEFAULT : wxOK) |
                             (report.Complete() ? wxICON_INFORMATION : wxICON_WARNING));
    if (track)
        done.SetYesNoLabels("Show &Profile", "&OK");
    if (done.ShowModal() == wxID_YES && track)
        ShowTrackProfile(job.output);
}

// Reads the track's points back from the given file and samples the form's tile folder along them.
// False means that the file did not read or the job was refused, and no window opens.
bool MainFrame::ShowTrackProfile(const wxString& track)
{
    ProfileJob job;
    job.folder = m_hgtFolder;
    wxBusyCursor busy;
    const char* const operation = "MainFrame::ShowTrackProfile";
    wxString problem;
    // The test stops at a failed read, so problem is still empty then and the block below logs
    // only what Check found.
    if (WayInput::ReadFile(operation, track, job.way) != WayInput::Outcome::Read || !job.Check(problem))
    {
        if (!problem.empty())
            KV_LOG_ERROR(operation)("Error: %s: %s", track, problem);
        wxLog::FlushActive();
        return false;
    }
    PointsReport report;
    Profile profile;
    {
        wxLogNull quiet;   // a tile that does not load is a gap in the profile
        profile = job.Run(report);
    }
    // The profile is moved into the window, so it must not be used here afterwards. The window is
    // a child of this one and goes with it.
    m_trackProfile = new ProfileFrame(this, std::move(profile), wxFileName(track).GetFullName());
    m_trackProfile->Show();
    return true;
}
