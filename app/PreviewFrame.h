#ifndef KV_PREVIEW_FRAME_H
#define KV_PREVIEW_FRAME_H

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include "tiles/HGTList.h"
#include "relief/Preview.h"

class PreviewCanvas;

/// The preview window: a shaded-relief picture of the chosen tile, or of
/// the area around the grid, that can be zoomed with the mouse wheel and
/// moved by dragging. Pictures are drawn on a thread of their own, a quick
/// one first for a large area, so that the window never waits; the pointer
/// shows the latitude, longitude and height under it in the status bar.
class PreviewFrame : public wxFrame
{
public:
    explicit PreviewFrame(wxWindow* parent);
    ~PreviewFrame() override;

    /// Shows `request` fitted to the window; nothing is redrawn when it is
    /// what is shown already. False, with the request's own report, when
    /// it shows nothing.
    bool ShowRequest(const PreviewRequest& request);
    const PreviewRequest& Request() const { return m_request; }

    /// The view shown, and changing it as the mouse does.
    const ReliefView& View() const { return m_view; }
    void SetView(const ReliefView& view);
    /// Zooms by `factor` (above 1 is in) keeping the point under (x, y) still.
    void ZoomAt(int x, int y, double factor);
    /// Moves the view as a drag of (dx, dy) pixels moves it.
    void PanBy(int dx, int dy);

    /// The picture last drawn, and whether it is the refined one.
    const RgbImage& Picture() const { return m_picture; }
    bool IsRefined() const { return m_refined; }
    /// The status bar's text for the pointer at canvas point (x, y): the
    /// latitude, longitude and height there, by the exports' own lookup.
    wxString ReadoutAt(int x, int y);
    /// Writes the current view as a PNG (the refined picture).
    bool SavePicture(const wxString& path);
    /// Where the picture starts in the canvas.
    wxPoint PictureOrigin() const;

    /// The status bar's text now: the readout under the pointer, or the
    /// hint when the pointer is not over the picture.
    void RefreshReadout();
    /// What went wrong with the picture last asked for (a tile that does
    /// not load), as its report said; empty when nothing did.
    const wxString& Problem() const { return m_problem; }
    /// The letters' size in the picture: the window's, from its font.
    int TextScale() const;

    /// Tests only: the canvas the picture is painted on.
    wxWindow* CanvasForTesting() const;

    void OnSave(wxCommandEvent& event);
    void OnCloseCommand(wxCommandEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnCanvasSize();

private:
    struct Job
    {
        unsigned long generation = 0;
        PreviewRequest request;
        ReliefView view;
    };
    void Render();   // asks the worker for the current request and view
    void Work();     // the worker's loop
    void Shown(unsigned long generation, RgbImage picture, bool refined);
    void Failed(unsigned long generation, const wxString& report);

    PreviewCanvas* m_canvas = nullptr;
    PreviewRequest m_request;
    bool m_hasRequest = false;
    ReliefView m_view;
    RgbImage m_picture;
    bool m_refined = false;
    wxString m_problem;

    // The worker: one job at a time; a newer job makes the one running stop.
    std::thread m_worker;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    Job m_job;
    bool m_pending = false;
    bool m_stop = false;
    std::atomic<unsigned long> m_generation{0};

    // The hover readout's own lookups, on this window's thread.
    HGTList m_hoverTiles;
    std::unique_ptr<wxHGTFile> m_hoverTile;

    wxDECLARE_EVENT_TABLE();
};

/// The canvas the picture is painted on; the mouse acts on it.
class PreviewCanvas : public wxPanel
{
public:
    PreviewCanvas(PreviewFrame* frame);
    void SetBitmap(const wxBitmap& bitmap);
    /// A report drawn over the picture, or in its place; empty for none.
    void SetMessage(const wxString& message);

    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnWheel(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);

private:
    PreviewFrame* m_frame;
    wxBitmap m_bitmap;
    wxString m_message;
    bool m_dragging = false;
    wxPoint m_dragFrom;

    wxDECLARE_EVENT_TABLE();
};

#endif
