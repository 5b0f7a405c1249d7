#ifndef KV_PREVIEW_FRAME_H
#define KV_PREVIEW_FRAME_H

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/weakref.h>

#include "profile/Profile.h"

#include "tiles/HGTList.h"
#include "tiles/TileStore.h"
#include "relief/Preview.h"

class PreviewCanvas;
class ProfileFrame;

/// What a left-drag or a click on the preview does.
enum class PreviewTool
{
    Move,          ///< a drag moves the view
    SelectArea,    ///< a drag selects the grid's box (Shift with any tool does too)
    DrawProfile,   ///< each click adds a point to a line; a double-click ends it
};

/// A rectangle of the globe selected on the preview.
struct SelectedArea
{
    double north, west, south, east;
};

/// The preview window: a shaded-relief picture of the chosen tile, or of
/// the area around the grid, that can be zoomed with the mouse wheel and
/// moved by dragging; on it a grid's box is selected and a profile's line
/// drawn. Pictures are drawn on a thread of their own, a quick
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

    /// The tool of the tool bar, and choosing it as its button does.
    PreviewTool Tool() const { return m_tool; }
    void SetTool(PreviewTool tool);
    /// Shows or hides the contour lines, as the Contours tool does.
    void SetContours(bool shown);
    bool ContoursShown() const { return m_request.contours; }
    /// The latitude and longitude under canvas point (x, y), and back.
    WayPoint PlaceAt(wxPoint at) const;
    wxPoint CanvasPoint(const WayPoint& place) const;

    /// Told the box of an area selected on the picture, its bounds rounded
    /// to what the view's scale shows: the main window sets its grid.
    std::function<void(const SelectedArea&)> onSelectArea;
    /// Selects the area between canvas points `from` and `to` (a drag's
    /// ends): rounded, kept drawn and handed to onSelectArea. A drag of a
    /// few pixels selects nothing: false.
    bool SelectArea(wxPoint from, wxPoint to);
    /// The decimals a bound keeps at this view's scale: a pixel's worth.
    static int DecimalsFor(const ReliefView& view);
    /// The area selected last, drawn until the form's box moves elsewhere.
    const std::optional<SelectedArea>& Selected() const { return m_selected; }

    /// Opens the Profile window of `line` over this preview's tiles, the
    /// line kept drawn while it is open; false, reported, when the line has
    /// fewer than two points.
    bool ShowProfile(const std::vector<WayPoint>& line);
    /// The line of the open Profile window; empty when none is open.
    const std::vector<WayPoint>& ProfileLine() const { return m_profileLine; }
    /// The open Profile window, or null.
    ProfileFrame* ProfileWindow() const { return m_profile; }
    /// The place marked for the Profile window's pointer, if any.
    const std::optional<WayPoint>& Marker() const { return m_marker; }
    void SetMarker(std::optional<WayPoint> place);
    /// Points a profile's line is looked up at along the way.
    static constexpr std::size_t kProfileSamples = 1000;

    void OnTool(wxCommandEvent& event);
    void OnContours(wxCommandEvent& event);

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
        std::shared_ptr<TileStore> store;   ///< the grid folder's, shared with the read-out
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
    PreviewTool m_tool = PreviewTool::Move;
    std::optional<SelectedArea> m_selected;
    std::vector<WayPoint> m_profileLine;
    wxWeakRef<ProfileFrame> m_profile;
    std::optional<WayPoint> m_marker;

    // The worker: one job at a time; a newer job makes the one running stop.
    std::thread m_worker;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    Job m_job;
    bool m_pending = false;
    bool m_stop = false;
    std::atomic<unsigned long> m_generation{0};

    // The hover read-out's lookups, on this window's thread, over the
    // store the worker draws the grid's folder from (or the GeoTIFF tile's
    // folder's); a .hgt tile's picture, its own tile.
    HGTList& HoverTiles(const wxString& folder);
    /// The store of `folder`, made (with the read-out's lookups over it)
    /// when the one held is another folder's.
    const std::shared_ptr<TileStore>& StoreOf(const wxString& folder);
    std::shared_ptr<TileStore> m_store;
    std::unique_ptr<HGTList> m_hoverTiles;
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
    void OnLeftDouble(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);

    /// Stops a drag or a line being drawn, if one is under way: Escape's
    /// first use. False when there was none.
    bool CancelGesture();
    /// The line being drawn, its points so far.
    const std::vector<WayPoint>& Line() const { return m_line; }
    /// A selection's drag is under way.
    bool Selecting() const { return m_gesture == Gesture::Selecting; }

private:
    enum class Gesture
    {
        None,
        Panning,
        Selecting,
        Drawing,
    };
    void EndDrag();
    /// Ends the line being drawn: its Profile window opens.
    void EndLine();

    PreviewFrame* m_frame;
    wxBitmap m_bitmap;
    wxString m_message;
    Gesture m_gesture = Gesture::None;
    wxPoint m_dragFrom, m_pointer;
    std::vector<WayPoint> m_line;

    wxDECLARE_EVENT_TABLE();
};

#endif
