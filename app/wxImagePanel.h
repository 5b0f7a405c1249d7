#ifndef WX_IMAGE_PANEL_H
#define WX_IMAGE_PANEL_H

#include <wx/bitmap.h>
#include <wx/panel.h>

/// A panel that paints a picture as its whole background, at its own size
/// from the top-left corner or stretched to the client size.
class wxImagePanel : public wxPanel
{
public:
    explicit wxImagePanel(wxWindow* parent);

    wxBitmap m_bitmap;
    bool m_stretch;

    /// Shares `bitmap` (no pixel copy) and repaints.
    void SetBitmap(const wxBitmap& bitmap);
    /// Scales the picture to the client size (true) or not, and repaints.
    void SetStretch(bool stretch);

    /// Paints the background colour and the picture into `dc` (the whole of
    /// the panel's paint handler).
    void PaintContents(wxDC& dc);

private:
    void OnPaintPanel(wxPaintEvent& event);

    wxDECLARE_ABSTRACT_CLASS(wxImagePanel);
};

#endif
