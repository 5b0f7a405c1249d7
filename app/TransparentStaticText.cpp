// A label that paints only its glyphs.
#include "TransparentStaticText.h"

#include <wx/dcclient.h>

wxIMPLEMENT_DYNAMIC_CLASS(TransparentStaticText, wxStaticText);

wxBEGIN_EVENT_TABLE(TransparentStaticText, wxStaticText)
    // A pointer to a virtual member: a derived class's OnPaint is the one called.
    EVT_PAINT(TransparentStaticText::OnPaint)
wxEND_EVENT_TABLE()

TransparentStaticText::TransparentStaticText()
{
}

TransparentStaticText::TransparentStaticText(wxWindow* parent, wxWindowID id, const wxString& label,
                                             const wxPoint& pos, const wxSize& size, long style,
                                             const wxString& name)
{
    Create(parent, id, label, pos, size, style, name);
}

void TransparentStaticText::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    DrawContents(dc, dc.GetSize());
}

void TransparentStaticText::DrawContents(wxDC& dc, const wxSize& size)
{
    // Only the glyphs: no clearing, no fill, no text background.
    dc.SetFont(GetFont());
    dc.SetTextForeground(GetForegroundColour());
    dc.DrawLabel(GetLabel(), wxNullBitmap, wxRect(0, 0, size.x, size.y),
                 static_cast<int>(GetWindowStyleFlag() & 0x0F00), -1);
}
