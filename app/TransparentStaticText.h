#ifndef TRANSPARENT_STATIC_TEXT_H
#define TRANSPARENT_STATIC_TEXT_H

#include <wx/stattext.h>

/// A static text that draws nothing but its label, so that the picture of
/// the window behind it stays visible around the letters.
///
/// GTK draws a label's glyphs itself, straight onto the parent's painting
/// and without a background of its own, which is already the look wanted;
/// OnPaint serves the ports that send paint events to their static texts.
class TransparentStaticText : public wxStaticText
{
public:
    TransparentStaticText();
    TransparentStaticText(wxWindow* parent, wxWindowID id, const wxString& label,
                          const wxPoint& pos = wxDefaultPosition,
                          const wxSize& size = wxDefaultSize, long style = 0,
                          const wxString& name = wxStaticTextNameStr);

    virtual void OnPaint(wxPaintEvent& event);

    /// Draws the label alone into `dc` over a `size` rectangle, with the
    /// control's font, colour and the alignment bits of its style.
    void DrawContents(wxDC& dc, const wxSize& size);

private:
    wxDECLARE_DYNAMIC_CLASS(TransparentStaticText);
    wxDECLARE_EVENT_TABLE();
};

#endif
