// EXECUTE: the conversion command, and the missing-tile question before a grid run.
#include "MainFrame.h"

#include <algorithm>
#include <utility>

#include <wx/filefn.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "DecimalValidator.h"
#include "MainApp.h"
#include "export/Georeference.h"
#include "files/kvLog.h"
#include "tiles/LatticeTile.h"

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
    ExportJob job = Snapshot();
    job.wholeTile = singleFileMode;
    return job.Inputs();
}

bool MainFrame::CheckBeforeExport(const ExportJob& job, bool formRead)
{
    if (!job.wholeTile)
    {
        // A number box the form could not read would leave an old value in
        // its setting: that is not the grid the user typed.
        if (!formRead)
        {
            ReportUnreadableBox(kvLogName(job.operation));
            return false;
        }
    }
    return job.Check() == ExportJob::Verdict::Passed;
}

bool MainFrame::BoundsReadable() const
{
    for (const wxTextCtrl* box : {m_topLatitudeText, m_leftLongitudeText, m_bottomLatitudeText, m_rightLongitudeText})
    {
        double value = 0;
        if (!DecimalValidator::Parse(box->GetValue(), value))
            return false;
    }
    return true;
}

void MainFrame::ReportUnreadableBox(const char* operation) const
{
    const std::pair<const wxTextCtrl*, const char*> boxes[] = {
        {m_topLatitudeText, kGridBoxNames.top},       {m_leftLongitudeText, kGridBoxNames.left},
        {m_bottomLatitudeText, kGridBoxNames.bottom}, {m_rightLongitudeText, kGridBoxNames.right},
        {m_gridResolutionText, kGridBoxNames.resolution}};
    for (const auto& box : boxes)
    {
        if (m_native && box.first == m_gridResolutionText)
            continue;   // greyed out: the tiles give the step
        double value = 0;
        if (!DecimalValidator::Parse(box.first->GetValue(), value))
        {
            const wxString text = box.first->GetValue();
            GridGeometry::ReportInvalid(operation, text.empty() ? wxString::Format("%s is empty.", box.second)
                                                                : wxString::Format("%s (%s) is not a number.",
                                                                                   box.second, text));
            return;
        }
    }
    // A box read since the transfer: nothing to name but the grid itself.
    GridGeometry::ReportInvalid(operation, Snapshot().grid.Problem());
}

bool MainFrame::ConfirmLargeGrid(const ExportJob& job)
{
    const double bytes = job.EstimatedBytes();
    if (job.wholeTile || bytes < kLargeGridBytes)
        return true;
    const wxString message = wxString::Format("This grid has %s points, about %s. Continue?",
                                              wxString::Format("%.0f", double(job.grid.rows) * job.grid.columns),
                                              ByteSize(bytes));
    wxMessageDialog question(this, message, "Please confirm", wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
    return question.ShowModal() == wxID_YES;
}

void MainFrame::OnOK(wxCommandEvent&)
{
    static const char* const op = "MainFrame::OnOK";
    bool formRead = TransferDataFromWindow();
    // One snapshot of the settings for the whole run: the progress dialog
    // lets idle-time updates copy the form into the settings meanwhile.
    ExportJob job = Snapshot();

    // A native grid takes its step, and its bounds moved inward, from the
    // tiles of the folder: the greyed-out resolution box is not read.
    if (job.native)
    {
        formRead = formRead || BoundsReadable();
        if (formRead && !(job.CheckGrid() && job.CheckFolder() && job.ResolveNative()))
        {
            wxLog::FlushActive();
            return;
        }
    }
    // Everything that can be refused is refused before any question: the
    // grid settings, the tile folder, then an output that would destroy an
    // input or hang.
    if (!CheckBeforeExport(job, formRead))
    {
        wxLog::FlushActive();
        return;
    }
    if (!ConfirmLargeGrid(job))
        return;
    if (!job.wholeTile)
    {
        const int answer = CheckMissingTiles(job);
        if (answer == kTilesDownloaded)
        {
            // The tiles are there now: the export runs again from the start.
            wxCommandEvent again(wxEVT_BUTTON, wxID_OK);
            OnOK(again);
            return;
        }
        if (answer != wxID_OK)
            return;
    }

    wxBeginBusyCursor(&wxGetApp().m_busyCursor);
    bool result = false;
    ExportLayout written;
    if (job.wholeTile)
    {
        if (job.LatticeTileGiven())
        {
            // A GeoTIFF tile, on its own lattice, a window of rows at a time.
            if (std::unique_ptr<LatticeTile> tile = job.OpenLattice())
            {
                ExportJob named = job;
                named.operation = std::string("wxHGTFile::") + FormatInfo(job.format).writerName;
                result = RunExport(named, *tile, ProgressCallback(), &written);
            }
        }
        else
        {
            if (job.LoadTile(m_hgtTile))
                result = SaveWholeTile(m_hgtTile, job, &written);
            m_hgtTile.FreeData();
        }
    }
    else
        result = ExportGrid(job, &written);

    wxEndBusyCursor();
    wxLog::FlushActive();
    if (result)
        KV_LOG_MESSAGE(op)("Completed Succesfully.");
    if (result && FormatInfo(job.format).heightmap)
    {
        // What the values stand for and what engines need, as the command
        // line says it: a box of its own after the success.
        wxLog::FlushActive();
        wxString notes = wxString::Format("%s\n\n", job.output);
        for (const std::string& line : Georeference::EngineNotes(written))
            notes += wxString::FromUTF8(line.c_str()) + "\n";
        wxMessageDialog box(this, notes.Trim(), "Heightmap", wxOK | wxICON_INFORMATION);
        box.ShowModal();
    }
    if (result && job.native)
    {
        // What the grid is on, and which tiles were interpolated onto it,
        // after the success.
        wxLog::FlushActive();
        wxString text = wxString::Format("%s\n\n%s.", job.output, job.NativeText());
        wxString interpolated;
        for (const wxString& name : m_hgtList.InterpolatedTiles())
            interpolated += (interpolated.empty() ? "" : ", ") + name;
        if (!interpolated.empty())
            text += "\n\nInterpolated onto it (another spacing, or half a sample apart): " + interpolated + ".";
        wxMessageDialog box(this, text, "Native lattice", wxOK | wxICON_INFORMATION);
        box.ShowModal();
    }
}

int MainFrame::CheckMissingTiles()
{
    return CheckMissingTiles(Snapshot());
}

int MainFrame::CheckMissingTiles(const ExportJob& job)
{
    const wxArrayString missing = job.MissingTiles(m_hgtList);
    if (missing.empty())
        return wxID_OK;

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
    const int answer = dialog.ShowModal();
    if (answer == wxID_OK)
        return answer;
    return OfferDownload(job) ? kTilesDownloaded : wxID_CANCEL;
}
