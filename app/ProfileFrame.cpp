// The Profile window: a profile's picture, its readout, and saving it.
#include "ProfileFrame.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <wx/dcbuffer.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include "Resources.h"
#include "files/FormatNumber.h"
#include "profile/ProfileJob.h"

// Draws a height profile as a chart that follows the window's size, reads it out under the pointer
// and writes it to a file. The frame owns the profile and the chart's layout, while the canvas
// holds only the finished bitmap and the marked column. Mouse events go from the canvas to the
// frame's PointerAt, which hands the column back to the canvas and passes the matching place to
// onPointer. Readout, marker and picture all use the one m_chart, so layout and bitmap are
// replaced together in Redraw.
wxBEGIN_EVENT_TABLE(ProfileFrame, wxFrame)
    EVT_MENU(wxID_SAVEAS, ProfileFrame::OnSave)
    EVT_MENU(wxID_CLOSE, ProfileFrame::OnCloseCommand)
    EVT_CHAR_HOOK(ProfileFrame::OnCharHook)
    EVT_CLOSE(ProfileFrame::OnCloseWindow)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(ProfileCanvas, wxPanel)
    EVT_PAINT(ProfileCanvas::OnPaint)
    EVT_SIZE(ProfileCanvas::OnSize)
    EVT_MOTION(ProfileCanvas::OnMotion)
    EVT_LEAVE_WINDOW(ProfileCanvas::OnLeave)
wxEND_EVENT_TABLE()

namespace
{
const char* const kHint = "Point at the profile: distance and height.";
}

// Redraw comes last because it needs the canvas; size events after that redraw through
// ProfileCanvas::OnSize.
ProfileFrame::ProfileFrame(wxWindow* parent, Profile profile, const wxString& name)
    : wxFrame(parent, wxID_ANY, "Kestrome Profile - " + name, wxDefaultPosition, wxSize(900, 420)),
      m_profile(std::move(profile))
{
    SetIcons(kvResourceIconBundle("programicon"));
    wxMenu* file = new wxMenu;
    file->Append(wxID_SAVEAS, "&Save As...\tCtrl+S", "Save the profile as a PNG or SVG picture, or a CSV table");
    file->AppendSeparator();
    file->Append(wxID_CLOSE, "&Close\tCtrl+W");
    wxMenuBar* bar = new wxMenuBar;
    bar->Append(file, "&File");
    SetMenuBar(bar);
    CreateStatusBar();
    SetStatusText(kHint);
    m_canvas = new ProfileCanvas(this);
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_canvas, 1, wxEXPAND);
    SetSizer(sizer);
    Redraw();
}

ProfileFrame::~ProfileFrame() = default;

wxWindow* ProfileFrame::CanvasForTesting() const
{
    return m_canvas;
}

void ProfileFrame::Redraw()
{
    if (!m_canvas)
        return;   // a size event while the canvas is being made
    const wxSize size = m_canvas->GetClientSize();
    // The letters as large as the window's own text, as the preview's are.
    const int scale = std::max(1, static_cast<int>(std::lround(GetCharHeight() / 8.0)));
    // A client area can be 0 pixels wide or high, so each side is raised to 1 to keep the image
    // valid. The scale is a whole number: a character height of 20 gives 2.5, rounded to 3, and a
    // height of 3 still gives 1.
    m_chart = ProfileChart::For(m_profile, std::max(size.x, 1), std::max(size.y, 1), scale);
    const RgbImage picture = DrawProfile(m_profile, m_chart);
    wxImage image(picture.width, picture.height);
    // wxImage stores packed RGB, three bytes a pixel without row padding; the copy relies on the
    // picture's pixels having that same layout and size.
    std::memcpy(image.GetData(), picture.pixels.data(), picture.pixels.size());
    m_canvas->SetBitmap(wxBitmap(image));
}

wxString ProfileFrame::ReadoutAt(int x) const
{
    if (x < m_chart.left || x >= m_chart.right)
        return wxString();
    // The half pixel takes the distance at the column's centre, and the clamp keeps it between the
    // line's ends, in metres.
    const double distance = std::clamp(m_chart.Distance(x + 0.5), 0.0, m_profile.summary.length);
    const std::optional<double> height = m_profile.HeightAt(distance);
    char metres[kFormatNumberBufferSize];
    const std::string h = height ? std::string(metres, FormatFixedTo(metres, *height, 0, 0)) + " m" : "no height";
    return wxString::Format("%s km   %s", FormatNumber(distance / 1000, 3), h);
}

// Takes the same columns as ReadoutAt, left edge included and right edge excluded, so the status
// text is never empty over the chart. Anywhere else, or with no point at all, the marker goes, the
// hint returns and onPointer gets nullopt.
void ProfileFrame::PointerAt(std::optional<wxPoint> at)
{
    const bool over = at && at->x >= m_chart.left && at->x < m_chart.right;
    m_canvas->SetPointerColumn(over ? std::optional<int>(at->x) : std::nullopt);
    SetStatusText(over ? ReadoutAt(at->x) : wxString(kHint));
    if (onPointer)
        onPointer(over ? std::optional<WayPoint>(m_profile.PlaceAt(
                             std::clamp(m_chart.Distance(at->x + 0.5), 0.0, m_profile.summary.length)))
                       : std::nullopt);
}

// Passes the profile itself rather than the bitmap on screen, with each side raised to at least
// kMinSize, so a tiny window does not make a tiny picture.
bool ProfileFrame::Save(const wxString& path)
{
    const wxSize size = m_canvas->GetClientSize();
    return SaveProfile(m_profile, ProfileFormatFor(path), path, OutputTarget::Mode::Replacing,
                       std::max(size.x, ProfileChart::kMinSize), std::max(size.y, ProfileChart::kMinSize));
}

void ProfileFrame::OnSave(wxCommandEvent&)
{
    wxFileDialog dialog(this, "Save Profile", wxEmptyString, "profile.png",
                        "PNG picture (*.png)|*.png|SVG picture (*.svg)|*.svg|CSV table (*.csv)|*.csv",
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK)
        return;
    wxString path = dialog.GetPath();
    // The chosen filter names the format when the name does not.
    static const char* const kExtensions[] = {"png", "svg", "csv"};
    const wxString extension = wxFileName(path).GetExt().Lower();
    // The extensions stand in the order of the dialog's filters. With the SVG filter, "ridge.v2"
    // becomes "ridge.v2.svg", while "ridge.PNG" is kept as it is.
    if (extension != "png" && extension != "svg" && extension != "csv")
        path += wxString(".") + kExtensions[std::clamp(dialog.GetFilterIndex(), 0, 2)];
    Save(path);
    // Shows what the save has logged at once instead of at the next idle moment.
    wxLog::FlushActive();
}

void ProfileFrame::OnCharHook(wxKeyEvent& event)
{
    if (event.GetKeyCode() == WXK_ESCAPE)
    {
        Close();
        return;
    }
    // Without Skip, other keys would stop here and never reach the menu's shortcuts.
    event.Skip();
}

void ProfileFrame::OnCloseCommand(wxCommandEvent&)
{
    Close();
}

// Escape, the menu and the title bar all end here. The listener's marker is cleared before onClose
// runs, and Skip lets the default handler destroy the window, which would otherwise stay open.
void ProfileFrame::OnCloseWindow(wxCloseEvent& event)
{
    if (onPointer)
        onPointer(std::nullopt);
    if (onClose)
        onClose();
    event.Skip();
}

ProfileCanvas::ProfileCanvas(ProfileFrame* frame)
    : wxPanel(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE), m_frame(frame)
{
    // wxAutoBufferedPaintDC requires this style; in return OnPaint has to fill the whole
    // background itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
}

void ProfileCanvas::SetBitmap(const wxBitmap& bitmap)
{
    m_bitmap = bitmap;
    Refresh(false);
}

void ProfileCanvas::SetPointerColumn(std::optional<int> x)
{
    // Moving straight up or down stays in one column and needs no repaint.
    if (x == m_pointerColumn)
        return;
    m_pointerColumn = x;
    Refresh(false);
}

void ProfileCanvas::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    if (m_bitmap.IsOk())
        dc.DrawBitmap(m_bitmap, 0, 0);
    // The marker is drawn over the stored bitmap, so pointer moves never redraw the chart. Where
    // the profile has no height, the dashed line appears without its circle.
    if (m_pointerColumn)
    {
        const ProfileChart& chart = m_frame->Chart();
        dc.SetPen(wxPen(wxColour(0x3A, 0x41, 0x48), 1, wxPENSTYLE_SHORT_DASH));
        dc.DrawLine(*m_pointerColumn, chart.top, *m_pointerColumn, chart.bottom);
        const double distance = chart.Distance(*m_pointerColumn + 0.5);
        if (const std::optional<double> h = m_frame->GetProfile().HeightAt(distance))
        {
            dc.SetPen(wxPen(wxColour(0x2E, 0x6B, 0x36), 2));
            dc.SetBrush(*wxWHITE_BRUSH);
            dc.DrawCircle(*m_pointerColumn, static_cast<int>(std::lround(chart.Y(*h))), 4);
        }
    }
}

void ProfileCanvas::OnSize(wxSizeEvent& event)
{
    m_frame->Redraw();
    event.Skip();
}

void ProfileCanvas::OnMotion(wxMouseEvent& event)
{
    m_frame->PointerAt(event.GetPosition());
}

void ProfileCanvas::OnLeave(wxMouseEvent&)
{
    m_frame->PointerAt(std::nullopt);
}
