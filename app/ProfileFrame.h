#ifndef KV_PROFILE_FRAME_H
#define KV_PROFILE_FRAME_H

#include <functional>
#include <optional>

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include "profile/Profile.h"
#include "profile/ProfileChart.h"

class ProfileCanvas;

/// The Profile window: the picture kestrome-cli profile draws, at the
/// window's size; under the pointer, the distance and the height in the
/// status bar and a line across the picture; the profile saved as PNG,
/// SVG or CSV.
class ProfileFrame : public wxFrame
{
public:
    ProfileFrame(wxWindow* parent, Profile profile, const wxString& name);
    ~ProfileFrame() override;

    /// Told where the pointer's distance lies on the globe, and nothing
    /// once the pointer leaves the picture: the preview marks the place.
    std::function<void(std::optional<WayPoint>)> onPointer;
    /// Told when the window goes.
    std::function<void()> onClose;

    const Profile& GetProfile() const { return m_profile; }
    const ProfileChart& Chart() const { return m_chart; }
    /// The status bar's text for the pointer at picture column x: "12.35 km
    /// 1234 m", or empty off the plot.
    wxString ReadoutAt(int x) const;
    /// The pointer is at picture point (x, y); outside the picture, none.
    void PointerAt(std::optional<wxPoint> at);
    /// Saves the profile in the format its extension asks for (PNG, SVG,
    /// CSV), the pictures at the window's size; reported on failure.
    bool Save(const wxString& path);
    /// The picture at the canvas' size.
    void Redraw();

    /// Tests only: the canvas the picture is painted on.
    wxWindow* CanvasForTesting() const;

    void OnSave(wxCommandEvent& event);
    void OnCloseCommand(wxCommandEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnCloseWindow(wxCloseEvent& event);

private:
    Profile m_profile;
    ProfileChart m_chart;
    ProfileCanvas* m_canvas = nullptr;

    wxDECLARE_EVENT_TABLE();
};

/// The canvas the profile is painted on.
class ProfileCanvas : public wxPanel
{
public:
    explicit ProfileCanvas(ProfileFrame* frame);
    void SetBitmap(const wxBitmap& bitmap);
    /// The picture column of the line under the pointer, or none.
    void SetPointerColumn(std::optional<int> x);

    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);

private:
    ProfileFrame* m_frame;
    wxBitmap m_bitmap;
    std::optional<int> m_pointerColumn;

    wxDECLARE_EVENT_TABLE();
};

#endif
