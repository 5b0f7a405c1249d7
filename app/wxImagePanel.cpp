// A panel that paints a picture as its background.
#include "wxImagePanel.h"

#include <wx/dcclient.h>
#include <wx/intl.h>

// The abstract form of the macro, since the constructor needs a parent and there is no default one
// for the toolkit's dynamic creation to call.
wxIMPLEMENT_ABSTRACT_CLASS(wxImagePanel, wxPanel);

wxImagePanel::wxImagePanel(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL,
              wxGetTranslation("ImagePanel")),
      m_bitmap(wxNullBitmap),
      m_stretch(false)
{
    Connect(wxEVT_PAINT, wxPaintEventHandler(wxImagePanel::OnPaintPanel), nullptr, this);
}

void wxImagePanel::SetBitmap(const wxBitmap& bitmap)
{
    m_bitmap = bitmap;
    Refresh(true, nullptr);
}

void wxImagePanel::SetStretch(bool stretch)
{
    m_stretch = stretch;
    Refresh(true, nullptr);
}

void wxImagePanel::OnPaintPanel(wxPaintEvent&)
{
    // A paint handler must create its wxPaintDC even with nothing to draw; on Windows the area
    // would otherwise stay invalid and be painted again without end.
    wxPaintDC dc(this);
    PaintContents(dc);
}

void wxImagePanel::PaintContents(wxDC& dc)
{
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    if (!m_bitmap.IsOk())
        return;
    if (m_stretch)
    {
        // The axes scale separately: a 400 x 200 picture in an 800 x 600 client gets 2 and 3, so
        // its proportions change.
        const wxSize client = GetClientSize();
        const int bw = m_bitmap.GetWidth(), bh = m_bitmap.GetHeight();
        // Scaled by the DC at draw time: no scaled copy of the picture is kept.
        if (bw > 0 && bh > 0)
            dc.SetUserScale(static_cast<double>(client.x) / bw, static_cast<double>(client.y) / bh);
    }
    dc.DrawBitmap(m_bitmap, 0, 0, false);
    // The caller owns `dc` and may go on drawing at normal scale.
    dc.SetUserScale(1, 1);
}
