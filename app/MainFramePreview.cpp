// The Preview command: a picture of the tile or of the grid's area, which
// follows the form's settings while it is open.
#include "MainFrame.h"

#include "relief/Preview.h"
#include "PreviewFrame.h"
#include "files/FormatNumber.h"
#include "files/kvLog.h"

PreviewRequest MainFrame::PreviewRequestNow(bool& formRead)
{
    formRead = TransferDataFromWindow();
    PreviewRequest request;
    request.tileMode = m_singleFileMode;
    request.tile = TilePath();
    request.folder = m_hgtFolder;
    request.grid = Snapshot().grid;
    return request;
}

void MainFrame::OnPreview(wxCommandEvent&)
{
    bool formRead = false;
    const PreviewRequest request = PreviewRequestNow(formRead);
    if (!request.tileMode && !formRead)
    {
        ReportUnreadableBox("MainFrame::OnPreview");
        wxLog::FlushActive();
        return;
    }
    if (!m_preview)
    {
        m_preview = new PreviewFrame(this);
        m_preview->onSelectArea = [this](const SelectedArea& area) { SetGridBox(area); };
        m_preview->Show();
    }
    m_preview->Raise();
    if (!m_preview->ShowRequest(request))
        wxLog::FlushActive();
}

void MainFrame::OnUpdatePreview(wxUpdateUIEvent& event)
{
    event.Enable(m_singleFileMode ? !m_hgtFile.empty() : !m_hgtFolder.empty());
    // The boxes drive an open preview: a changed bound moves the outline.
    if (m_preview && m_preview->IsShown())
    {
        bool formRead = false;
        const PreviewRequest request = PreviewRequestNow(formRead);
        // The rectangle is all a preview needs: a resolution not yet typed
        // (a new window's, after an area selected on a tile) holds nothing up.
        if ((formRead || request.tileMode || BoundsReadable()) && request != m_preview->Request() &&
            (request.tileMode ? wxFileName::FileExists(request.tile) : request.HasRectangle()))
        {
            wxLogNull quiet;   // half-typed values are not worth a box
            m_preview->ShowRequest(request);
        }
    }
}

void MainFrame::SetGridBox(const SelectedArea& area)
{
    // A tile's preview becomes the grid's: over the tile's own folder when
    // the form names none.
    if (m_singleFileMode)
    {
        if (m_hgtFolderText->GetValue().empty())
            m_hgtFolderText->SetValue(wxFileName(TilePath()).GetPath());
        SelectMode(false);
    }
    // The bounds as the preview rounded them: the shortest text of each.
    const std::pair<wxTextCtrl*, double> boxes[] = {{m_topLatitudeText, area.north},
                                                    {m_leftLongitudeText, area.west},
                                                    {m_bottomLatitudeText, area.south},
                                                    {m_rightLongitudeText, area.east}};
    for (const auto& [box, value] : boxes)
        box->SetValue(wxString::FromUTF8(ShortestText(value)));
    TransferDataFromWindow();
}
