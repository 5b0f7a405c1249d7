// The preview window: a shaded-relief picture drawn on a thread of its own.
#include "PreviewFrame.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <wx/dcbuffer.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/utils.h>

#include "ProfileFrame.h"
#include "Resources.h"
#include "profile/ProfileJob.h"
#include "relief/PngWriter.h"
#include "tiles/TileReader.h"

namespace
{
// The tool bar's buttons, drawn from wxNewId() at start-up.
const wxWindowID kMoveTool = wxNewId();
// Statics of one file are initialised from top to bottom, so these ids must stay above the event
// tables that take them.
const wxWindowID kSelectTool = wxNewId();
const wxWindowID kProfileTool = wxNewId();
const wxWindowID kContourTool = wxNewId();
}

// The three radio tools share OnTool, which tells them apart by id; the contours button switches
// on its own and has its own handler. The char hook sees a key before the focused child does.
wxBEGIN_EVENT_TABLE(PreviewFrame, wxFrame)
    EVT_MENU(wxID_SAVEAS, PreviewFrame::OnSave)
    EVT_MENU(wxID_CLOSE, PreviewFrame::OnCloseCommand)
    EVT_CHAR_HOOK(PreviewFrame::OnCharHook)
    EVT_TOOL(kMoveTool, PreviewFrame::OnTool)
    EVT_TOOL(kSelectTool, PreviewFrame::OnTool)
    EVT_TOOL(kProfileTool, PreviewFrame::OnTool)
    EVT_TOOL(kContourTool, PreviewFrame::OnContours)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(PreviewCanvas, wxPanel)
    EVT_PAINT(PreviewCanvas::OnPaint)
    EVT_SIZE(PreviewCanvas::OnSize)
    EVT_MOUSEWHEEL(PreviewCanvas::OnWheel)
    EVT_LEFT_DOWN(PreviewCanvas::OnLeftDown)
    EVT_LEFT_UP(PreviewCanvas::OnLeftUp)
    EVT_LEFT_DCLICK(PreviewCanvas::OnLeftDouble)
    EVT_MOTION(PreviewCanvas::OnMotion)
    EVT_MOUSE_CAPTURE_LOST(PreviewCanvas::OnCaptureLost)
wxEND_EVENT_TABLE()

namespace
{
const char* const kHint = "Wheel: zoom. Drag: move. Shift+drag: select the grid's box. Point: latitude, longitude "
                          "and height.";
const char* const kSelectHint = "Drag: select the grid's box. Escape: cancel.";
const char* const kProfileHint = "Click: add a point. Double-click: end the line and see its profile. Escape: cancel.";

// The tool bar's pictures, 16 x 16, drawn for this program: '#' is ink.
wxBitmap ToolPicture(const char* const (&rows)[16])
{
    // Needs 16 rows of at least 16 characters, as the loops index them without a length check.
    // Each pixel gets the same colour and the alpha alone draws the shape, so a blank lets the
    // tool bar show through.
    wxImage image(16, 16);
    image.InitAlpha();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            const bool ink = rows[y][x] == '#';
            image.SetRGB(x, y, 0x3A, 0x41, 0x48);
            image.SetAlpha(x, y, ink ? 255 : 0);
        }
    return wxBitmap(image);
}

const char* const kMovePicture[16] = {
    "       #        ", "      ###       ", "     #####      ", "       #        ",
    "       #        ", "  #    #    #   ", " ##    #    ##  ", "############### ",
    " ##    #    ##  ", "  #    #    #   ", "       #        ", "       #        ",
    "     #####      ", "      ###       ", "       #        ", "                ",
};
const char* const kSelectPicture[16] = {
    "                ", "## ## ## ## ##  ", "#            #  ", "                ",
    "#            #  ", "#            #  ", "                ", "#            #  ",
    "#            #  ", "                ", "#            #  ", "## ## ## ## ##  ",
    "                ", "                ", "                ", "                ",
};
const char* const kProfilePicture[16] = {
    "                ", "          #     ", "         # #    ", "        #   #   ",
    "   #   #     #  ", "  # # #       # ", " #   #         #", "#               ",
    "                ", "################", "#               ", "#               ",
    "#               ", "#               ", "#               ", "                ",
};

const char* const kContourPicture[16] = {
    "                ", "    #######     ", "  ##       ##   ", " #   #####   #  ", "#   #     #   # ",
    "#  #  ###  #  # ", "#  #  # #  #  # ", "#  #  ###  #  # ", "#   #     #   # ", " #   #####   #  ",
    "  ##       ##   ", "    #######     ", "                ", "                ", "                ",
    "                ",
};

// A bound rounded to `decimals` decimals: k / 10^d is the double that
// the text of those decimals reads as.
double RoundTo(double value, int decimals)
{
    // With 2 decimals 45.67891 becomes 4567.891, then 4568, then 45.68. A value of -0.001 rounds
    // to -0, which the added 0.0 turns into plain 0, so no box shows a minus sign before zero.
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale + 0.0;   // never -0
}

/// Keeps the reports logged on the drawing thread, for the window to show.
class ReportCollector : public wxLog
{
public:
    wxString Text() const { return m_text; }
    void Reset() { m_text.clear(); }

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override
    {
        // wxWidgets numbers its levels from the gravest up, so this keeps errors and warnings and
        // drops plain messages.
        if (level > wxLOG_Warning)
            return;
        if (!m_text.empty())
            m_text += "\n";
        m_text += msg;
    }

private:
    wxString m_text;
};

// The sign becomes a letter: -12.5 with N and S reads 12.50000 degrees S. Zero takes the positive
// letter.
wxString Degrees(double value, char positive, char negative)
{
    // The degree sign from its UTF-8 bytes, whatever the user's locale.
    return wxString::Format("%.5f", std::fabs(value)) + wxString::FromUTF8("\xC2\xB0 ") +
           wxString(value < 0 ? negative : positive);
}
}

PreviewFrame::PreviewFrame(wxWindow* parent)
    : wxFrame(parent, wxID_ANY, "Kestrome Preview", wxDefaultPosition, wxSize(820, 760))
{
    SetIcons(kvResourceIconBundle("programicon"));
    wxMenu* file = new wxMenu;
    file->Append(wxID_SAVEAS, "&Save picture...\tCtrl+S");
    file->AppendSeparator();
    file->Append(wxID_CLOSE, "&Close\tCtrl+W");
    wxMenuBar* bar = new wxMenuBar;
    bar->Append(file, "&File");
    SetMenuBar(bar);
    // Neighbouring radio tools form one group in which one is always down; the separator ends the
    // group and the contours button stays outside it. Realize must follow the last tool added.
    wxToolBar* tools = CreateToolBar(wxTB_HORIZONTAL | wxTB_HORZ_TEXT | wxTB_FLAT);
    tools->AddRadioTool(kMoveTool, "Move", ToolPicture(kMovePicture), wxNullBitmap,
                        "Move: a drag moves the view");
    tools->AddRadioTool(kSelectTool, "Select Area", ToolPicture(kSelectPicture), wxNullBitmap,
                        "Select Area: a drag sets the grid's box (Shift+drag does with any tool)");
    tools->AddRadioTool(kProfileTool, "Draw Profile", ToolPicture(kProfilePicture), wxNullBitmap,
                        "Draw Profile: each click adds a point; a double-click ends the line");
    tools->AddSeparator();
    tools->AddCheckTool(kContourTool, "Contours", ToolPicture(kContourPicture), wxNullBitmap,
                        "Contours: lines over the relief at an interval fitted to the view, index lines labelled");
    tools->Realize();
    CreateStatusBar();
    SetStatusText(kHint);
    m_canvas = new PreviewCanvas(this);
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_canvas, 1, wxEXPAND);
    SetSizer(sizer);
    // Started last, so that the worker finds the window fully built. It sleeps until Render hands
    // it a first job.
    m_worker = std::thread([this] { Work(); });
}

PreviewFrame::~PreviewFrame()
{
    if (m_profile)
    {
        // The Profile window, a child of this one, goes with it: it must
        // not call back into a preview being destroyed.
        m_profile->onPointer = nullptr;
        m_profile->onClose = nullptr;
    }
    {
        // The flag is set under the mutex so that the worker cannot miss it between testing its
        // condition and going to sleep.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        ++m_generation;   // whatever runs stops at its next row
    }
    m_wake.notify_all();
    // The thread uses this object's members, so it must have ended before they are destroyed. The
    // wait lasts until the drawing under way notices the new generation.
    m_worker.join();
}

// Centres a picture smaller than the canvas: 600 pixels in 800 start at 100. A larger one starts
// at 0. Painting and the conversions between pixels and places all use this origin and would drift
// apart without it.
wxPoint PreviewFrame::PictureOrigin() const
{
    const wxSize canvas = m_canvas->GetClientSize();
    return wxPoint(std::max(0, (canvas.x - m_view.width) / 2), std::max(0, (canvas.y - m_view.height) / 2));
}

wxWindow* PreviewFrame::CanvasForTesting() const
{
    return m_canvas;
}

// A character height of 16 gives 2 and one of 11 gives 1.375, rounded to 1; the scale never falls
// below 1.
int PreviewFrame::TextScale() const
{
    // The font's letters are 7 pixels tall at 1: about the height of the
    // window's own small text at 2 on a usual screen.
    return std::max(1, static_cast<int>(std::lround(GetCharHeight() / 8.0)));
}

// Has three ways to go: an unchanged request does nothing, the box just selected here is redrawn
// in the present view, and anything else gets a view fitted to it. False means that no view could
// be made; the former request and picture then stay.
bool PreviewFrame::ShowRequest(const PreviewRequest& asked)
{
    // The window's own choice of contours stays whatever the form asks.
    PreviewRequest request = asked;
    // Set before the comparison below, so the contours flag in the caller's request cannot make it
    // look changed.
    request.contours = GetToolBar()->GetToolState(kContourTool);
    if (m_hasRequest && request == m_request)
        return true;
    // The box just selected on the picture: the view stays where the user
    // drew it, and the outline moves to the new bounds. Any other box is
    // the form's own, and the view fits it.
    const auto near = [](double a, double b) { return std::fabs(a - b) < 1e-9; };
    // The selected bounds come back by way of the form's text boxes, so they are compared with a
    // small tolerance instead of exactly.
    if (m_selected && m_hasRequest && !request.tileMode && near(request.grid.top, m_selected->north) &&
        near(request.grid.bottom, m_selected->south) && near(request.grid.left, m_selected->west) &&
        near(request.grid.right, m_selected->east) && request.HasRectangle())
    {
        // The form went from a tile to its grid by the selection; the readout now takes heights
        // from the folder, and the single tile is no longer needed.
        if (m_request.tileMode)
            m_hoverTile.reset();
        m_request = request;
        m_request.textScale = TextScale();
        Render();
        return true;
    }
    m_selected.reset();
    // The picture fills the window, showing more around what was asked
    // for where the shapes differ: the legend and the scale bar keep their
    // place and size whatever the rectangle.
    const wxSize canvas = m_canvas->GetClientSize();
    ReliefView view;
    // A window not yet laid out can report a tiny canvas, so the width is held at 64 or more and a
    // height of 16 or less is passed as 0. OnCanvasSize corrects the view once the real size is
    // known.
    if (!request.DefaultView(std::max(64, canvas.x), view, canvas.y > 16 ? canvas.y : 0))
        return false;
    m_request = request;
    m_request.textScale = TextScale();
    m_hasRequest = true;
    // A tile's picture may be of a file changed since: read again. A grid's
    // store is listed afresh with every exact picture.
    m_hoverTile.reset();
    if (request.tileMode)
    {
        m_hoverTiles.reset();
        m_store.reset();
    }
    // Comes last because SetView starts a drawing from m_request, which must already be the new
    // one.
    SetView(view);
    return true;
}

// Zooming, panning, resizing and a newly fitted request all pass through here. An invalid view is
// dropped and the present one stays.
void PreviewFrame::SetView(const ReliefView& view)
{
    if (!view.IsValid())
        return;
    m_view = view;
    Render();
    // The readout follows the view, not the pointer's last move.
    RefreshReadout();
}

void PreviewFrame::RefreshReadout()
{
    // Asks for the mouse's present place, since no motion event comes when the picture changes
    // under a resting pointer.
    const wxPoint pointer = m_canvas->ScreenToClient(wxGetMousePosition());
    // Over a picture, what is under the pointer; where a tile did not load
    // and there is none, why.
    const wxString readout = m_picture.width > 0 && wxRect(m_canvas->GetClientSize()).Contains(pointer)
                                 ? ReadoutAt(pointer.x, pointer.y)
                                 : wxString();
    // First choice is the readout, then the first line of the last report, since the status bar
    // has a single line, and then the hint.
    SetStatusText(!readout.empty() ? readout : !m_problem.empty() ? m_problem.BeforeFirst('\n') : wxString(kHint));
}

// Scales the view so that the place under (x, y) stays there; a factor above 1 zooms in. Take 46
// to 45 degrees over 500 pixels, with 45.8 at py = 100: factor 2 halves the height to 0.5, north
// becomes 45.8 + 0.1 = 45.9 and south 45.4, and py = 100 is 45.8 again.
void PreviewFrame::ZoomAt(int x, int y, double factor)
{
    const wxPoint origin = PictureOrigin();
    const double px = x - origin.x, py = y - origin.y;
    const double lat = m_view.Latitude(py), lon = m_view.Longitude(px);
    ReliefView v = m_view;
    const double height = (v.north - v.south) / factor, width = (v.east - v.west) / factor;
    // A step past the limits is refused as a whole, so the view stays put instead of sliding at
    // the end of the range.
    if (height < 1e-5 || height > 180 || width > 720)
        return;
    v.north = lat + py / v.height * height;
    v.south = v.north - height;
    v.west = lon - px / v.width * width;
    v.east = v.west + width;
    SetView(v);
}

// The bounds move against the drag so that the ground follows the pointer. With 1 degree over 500
// pixels, dragging down by 50 adds 0.1 to north and south; dragging right lowers west and east.
void PreviewFrame::PanBy(int dx, int dy)
{
    ReliefView v = m_view;
    const double dLat = dy * (v.north - v.south) / v.height, dLon = dx * (v.east - v.west) / v.width;
    v.north += dLat;
    v.south += dLat;
    v.west -= dLon;
    v.east -= dLon;
    SetView(v);
}

void PreviewFrame::OnCanvasSize()
{
    if (!m_hasRequest)
        return;
    // Keep the middle and the scale; fill the new size.
    const wxSize canvas = m_canvas->GetClientSize();
    // Skips a canvas too small to draw in, and one whose width already fits a picture no taller
    // than it, which is centred without a new drawing.
    if (canvas.x < 16 || canvas.y < 16 || (canvas.x == m_view.width && canvas.y >= m_view.height))
        return;
    // Degrees per pixel are kept and the bounds worked out from them: 800 pixels over 2 degrees
    // make 0.0025 each, so a canvas 1000 wide shows 2.5 degrees.
    ReliefView v = m_view;
    const double degPerX = (v.east - v.west) / v.width, degPerY = (v.north - v.south) / v.height;
    const double midLat = (v.north + v.south) / 2, midLon = (v.east + v.west) / 2;
    v.width = canvas.x;
    v.height = canvas.y;
    v.north = std::min(90.0, midLat + degPerY * v.height / 2);
    // South follows from the capped north, so near the pole the scale holds and the middle gives
    // way.
    v.south = v.north - degPerY * v.height;
    v.west = midLon - degPerX * v.width / 2;
    v.east = v.west + degPerX * v.width;
    SetView(v);
}

// Hands the present request and view to the worker and returns at once. There is one slot and no
// queue: a newer job replaces one not yet taken, so quick zooming does not pile up drawings.
void PreviewFrame::Render()
{
    // The picture on show no longer matches the view, so SavePicture must draw its own until the
    // worker's final one arrives.
    m_refined = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Raising the generation makes the drawing under way out of date at once, and its results
        // are dropped by Shown and Failed.
        m_job.generation = ++m_generation;
        m_job.request = m_request;
        m_job.view = m_view;
        // StoreOf runs here, on the window's thread. The worker gets its own share of the store,
        // which stays alive even if the window moves on to another folder. A tile's picture has no
        // store.
        m_job.store = m_request.tileMode ? nullptr : StoreOf(m_request.folder);
        m_pending = true;
    }
    m_wake.notify_all();
}

// The drawing thread: waits for a job, copies it, draws without holding the lock, and sends
// pictures and reports back through CallAfter. It must not touch the window directly, because
// wxWidgets' windows belong to the main thread.
void PreviewFrame::Work()
{
    // Reports of tiles that do not load would open boxes from here: they
    // are kept, and shown in this window.
    ReportCollector reports;
    // The target holds for this thread alone; the main thread goes on logging to its own.
    wxLog::SetThreadActiveTarget(&reports);
    PreviewSources sources;
    for (;;)
    {
        Job job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // The condition covers wake-ups without cause and a job handed over before the wait
            // began. Stopping is tested before the job is taken, so closing the window starts no
            // new drawing.
            m_wake.wait(lock, [this] { return m_pending || m_stop; });
            if (m_stop)
                return;
            job = m_job;
            m_pending = false;
        }
        const unsigned long generation = job.generation;
        // The default argument lets one lambda serve both as the progress callback of DrawPreview
        // and as a plain test. It turns false as soon as Render or the destructor raises the
        // generation.
        const auto current = [this, generation](const Progress& = Progress()) {
            return m_generation.load() == generation;
        };
        const auto show = [this, generation](const RgbImage& picture, bool refined) {
            // The picture is captured by value, since the worker's own copy may be gone by the
            // time the main thread runs this. The generation travels along so that Shown can tell
            // a late picture.
            CallAfter([this, generation, picture, refined] { Shown(generation, picture, refined); });
        };
        if (job.store)
            sources.store = job.store;
        RgbImage picture;
        // Cleared for each drawing, so a report belongs to the picture it was logged for.
        reports.Reset();
        // A quick picture may be shown through the callback first, marked as not refined; the
        // finished one follows below.
        DrawPreview(job.request, job.view, sources, picture, current,
                    [&](const RgbImage& quick) { show(quick, false); });
        // Drawn, even with a tile that did not load (it shows as no data);
        // stopped, there is nothing to show.
        if (picture.width > 0 && current())
            show(picture, true);
        const wxString report = reports.Text();
        // Sent even when the report is empty, because that is what clears the message of an
        // earlier drawing. It is queued after the picture and so handled after it.
        if (current())
            CallAfter([this, generation, report] { Failed(generation, report); });
    }
    wxLog::SetThreadActiveTarget(nullptr);
}

// Runs on the main thread after each drawing that was not overtaken, whether or not something
// failed: an empty report takes the old message away.
void PreviewFrame::Failed(unsigned long generation, const wxString& report)
{
    if (generation != m_generation.load())
        return;
    m_problem = report;
    if (!report.empty())
    {
        // A tile that does not load shows nothing: say why, where the picture would be.
        if (m_request.tileMode)
            m_canvas->SetBitmap(wxBitmap());
        // With no picture held, RefreshReadout below shows the first line of the report instead of
        // a height.
        m_picture = RgbImage();
    }
    m_canvas->SetMessage(report);
    RefreshReadout();
}

void PreviewFrame::Shown(unsigned long generation, RgbImage picture, bool refined)
{
    if (generation != m_generation.load())
        return;   // a newer view is on its way
    m_picture = std::move(picture);
    m_refined = refined;
    // The picture turns into a wxImage and a bitmap here, on the main thread. The copy takes the
    // length from pixels, which must hold three bytes a pixel in the image's own order: 100 x 50
    // pixels make 15000 bytes.
    wxImage image(m_picture.width, m_picture.height);
    std::memcpy(image.GetData(), m_picture.pixels.data(), m_picture.pixels.size());
    m_canvas->SetBitmap(wxBitmap(image));
}

// Keeps one store for the folder last asked for. The hover list is built on that store and
// replaced with it, so the two cannot refer to different folders.
const std::shared_ptr<TileStore>& PreviewFrame::StoreOf(const wxString& folder)
{
    if (!m_store || m_store->Folder() != folder)
    {
        m_hoverTiles.reset();
        m_store = std::make_shared<TileStore>(folder);
        m_hoverTiles = std::make_unique<HGTList>(m_store);
    }
    return m_store;
}

// The reference holds until another folder is asked for or a tile's request drops the list, so
// callers use it at once and do not keep it.
HGTList& PreviewFrame::HoverTiles(const wxString& folder)
{
    StoreOf(folder);
    return *m_hoverTiles;
}

// Gives latitude, longitude and height for a canvas pixel, or an empty text outside the picture
// and before the first request. The half pixel added takes the pixel's centre rather than its
// corner.
wxString PreviewFrame::ReadoutAt(int x, int y)
{
    const wxPoint origin = PictureOrigin();
    const double px = x - origin.x + 0.5, py = y - origin.y + 0.5;
    if (!m_hasRequest || px < 0 || py < 0 || px > m_view.width || py > m_view.height)
        return wxString();
    const double lat = m_view.Latitude(py), lon = m_view.Longitude(px);
    wxInt16 h;
    {
        wxLogNull quiet;   // a tile that does not load is "no data" here
        if (m_request.tileMode && TileReaders::For(wxFileName(m_request.tile).GetFullName()))
        {
            // A GeoTIFF tile's heights, as its folder's tile set answers them.
            h = HoverTiles(wxFileName(m_request.tile).GetPath()).GetAltitude(lat, lon);
        }
        else if (m_request.tileMode)
        {
            // Loaded at the first readout and kept until ShowRequest drops it. A tile that failed
            // is kept too, so the file is not tried again at each mouse move, and the readout says
            // no data.
            if (!m_hoverTile)
            {
                m_hoverTile = std::make_unique<wxHGTFile>();
                m_hoverTile->LoadFromFile(wxFileName(m_request.tile), true);
            }
            h = m_hoverTile->IsLoaded() ? m_hoverTile->GetAltitude(lat, lon) : HGT_VOID;
        }
        else
            h = HoverTiles(m_request.folder).GetAltitude(lat, lon);
    }
    // Two special values stand apart from heights: a void in a tile that is there, and a place for
    // which the folder has no tile.
    const wxString height = h == HGT_VOID ? wxString("no data")
                          : h == HGT_MISSING_TILE ? wxString("missing tile")
                                                  : wxString::Format("%d m", h);
    return Degrees(lat, 'N', 'S') + "  " + Degrees(lon, 'E', 'W') + "  " + height;
}

// Writes the picture on show if it is the finished one; otherwise it draws the same request and
// view right here, and the window waits for it. False means that the drawing or the writing
// failed.
bool PreviewFrame::SavePicture(const wxString& path)
{
    if (!m_refined)
    {
        // The refined picture, even before the worker has finished it.
        wxBusyCursor busy;
        RgbImage picture;
        if (!MakePreview(m_request, m_view, picture))
            return false;
        return SavePng(picture, path);
    }
    return SavePng(m_picture, path);
}

void PreviewFrame::OnSave(wxCommandEvent&)
{
    wxFileDialog dialog(this, "Save Picture", wxEmptyString, "preview.png", "PNG pictures (*.png)|*.png",
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK)
        return;
    wxString path = dialog.GetPath();
    if (wxFileName(path).GetExt().empty())
        path += ".png";
    SavePicture(path);
    wxLog::FlushActive();
}

void PreviewFrame::OnCharHook(wxKeyEvent& event)
{
    // Escape stops a drag or a line under way; otherwise it closes the
    // preview, as it closes the About box. The main window, which would
    // take it for Quit, never sees it.
    if (event.GetKeyCode() == WXK_ESCAPE)
    {
        // CancelGesture answers true when it dropped a selection or a line, and the window then
        // stays open.
        if (!m_canvas->CancelGesture())
            Close();
        return;
    }
    // Other keys must be passed on, or menu shortcuts and the controls would never get them.
    event.Skip();
}

void PreviewFrame::OnTool(wxCommandEvent& event)
{
    // A line begun with the former tool is dropped, so that it does not go on under the new one.
    m_canvas->CancelGesture();
    m_tool = event.GetId() == kSelectTool    ? PreviewTool::SelectArea
             : event.GetId() == kProfileTool ? PreviewTool::DrawProfile
                                             : PreviewTool::Move;
    SetStatusText(m_tool == PreviewTool::SelectArea ? kSelectHint
                  : m_tool == PreviewTool::DrawProfile ? kProfileHint
                                                       : kHint);
}

void PreviewFrame::OnContours(wxCommandEvent&)
{
    // Nothing is lost by returning here: ShowRequest reads the button's state when the first
    // request comes.
    if (!m_hasRequest)
        return;
    m_request.contours = GetToolBar()->GetToolState(kContourTool);
    Render();
}

// Toggling a tool from code sends no event, so one is made and processed on the spot. OnContours
// has run by the time this returns, just as after a click.
void PreviewFrame::SetContours(bool shown)
{
    GetToolBar()->ToggleTool(kContourTool, shown);
    wxCommandEvent toggled(wxEVT_TOOL, kContourTool);
    toggled.SetEventObject(GetToolBar());
    GetEventHandler()->ProcessEvent(toggled);
}

// Presses the button and sends its event, so that OnTool sets the tool and the hint in the same
// way as for a click.
void PreviewFrame::SetTool(PreviewTool tool)
{
    const wxWindowID id = tool == PreviewTool::SelectArea    ? kSelectTool
                          : tool == PreviewTool::DrawProfile ? kProfileTool
                                                             : kMoveTool;
    GetToolBar()->ToggleTool(id, true);
    wxCommandEvent chosen(wxEVT_TOOL, id);
    chosen.SetEventObject(GetToolBar());
    GetEventHandler()->ProcessEvent(chosen);
}

// The place at the centre of a canvas pixel; positions outside the picture are carried on beyond
// its bounds, not limited.
WayPoint PreviewFrame::PlaceAt(wxPoint at) const
{
    const wxPoint origin = PictureOrigin();
    return {m_view.Latitude(at.y - origin.y + 0.5), m_view.Longitude(at.x - origin.x + 0.5)};
}

// The reverse of PlaceAt: pixel 10 was read at 10.5, and floor brings it back to 10. Floor also
// keeps places left of the picture apart from its first column, as -0.5 gives -1 where a cast
// would give 0.
wxPoint PreviewFrame::CanvasPoint(const WayPoint& place) const
{
    const wxPoint origin = PictureOrigin();
    return wxPoint(origin.x + static_cast<int>(std::floor(m_view.X(place.longitude))),
                   origin.y + static_cast<int>(std::floor(m_view.Y(place.latitude))));
}

// Finds the decimals whose step is no larger than a pixel on the coarser axis, within 0 to 6. One
// degree over 800 pixels is 0.00125 a pixel; its negative logarithm is 2.9, so 3 decimals.
int PreviewFrame::DecimalsFor(const ReliefView& view)
{
    const double perPixel = std::max((view.east - view.west) / view.width, (view.north - view.south) / view.height);
    return std::clamp(static_cast<int>(std::ceil(-std::log10(perPixel))), 0, 6);
}

// Turns two canvas points, dragged in whichever direction, into a rounded box and passes it to
// onSelectArea. Less than 3 pixels on either axis counts as a click; false leaves the former
// selection in place.
bool PreviewFrame::SelectArea(wxPoint from, wxPoint to)
{
    if (std::abs(to.x - from.x) < 3 || std::abs(to.y - from.y) < 3 || !m_view.IsValid())
        return false;
    // Within the picture: a drag beyond its edge stops there.
    const wxPoint origin = PictureOrigin();
    const auto inside = [&](wxPoint p) {
        return wxPoint(std::clamp(p.x, origin.x, origin.x + m_view.width - 1),
                       std::clamp(p.y, origin.y, origin.y + m_view.height - 1));
    };
    const WayPoint a = PlaceAt(inside(from)), b = PlaceAt(inside(to));
    const int decimals = DecimalsFor(m_view);
    // The fields go in the order north, west, south, east. Latitudes are held within the poles
    // before rounding, while longitudes stay as the view gives them.
    SelectedArea area{RoundTo(std::min(90.0, std::max(a.latitude, b.latitude)), decimals),
                      RoundTo(std::min(a.longitude, b.longitude), decimals),
                      RoundTo(std::max(-90.0, std::min(a.latitude, b.latitude)), decimals),
                      RoundTo(std::max(a.longitude, b.longitude), decimals)};
    // At the deepest zoom a pixel is finer than the sixth decimal, so two edges can round to the
    // same value and leave no box.
    if (area.north <= area.south || area.east <= area.west)
        return false;
    // Stored before the callback, which writes the bounds into the form: the request that comes
    // back from there is compared with m_selected, and the view stays only if they agree.
    m_selected = area;
    m_canvas->Refresh(false);
    if (onSelectArea)
        onSelectArea(area);
    return true;
}

// Samples the heights along the line and opens them in a child window linked to this picture. A
// tile's preview uses the folder that the tile lies in.
bool PreviewFrame::ShowProfile(const std::vector<WayPoint>& line)
{
    ProfileJob job;
    job.way = line;
    job.samples = kProfileSamples;
    job.folder = m_request.tileMode ? wxFileName(m_request.tile).GetPath() : m_request.folder;
    wxString problem;
    // Checked before the old profile is closed, so a refused line leaves that window and its line
    // as they were.
    if (!job.Check(problem))
    {
        wxLogError("%s", problem);
        wxLog::FlushActive();
        return false;
    }
    if (m_profile)
        m_profile->Close(true);
    wxBusyCursor busy;
    PointsReport report;
    Profile profile;
    {
        wxLogNull quiet;   // a tile that does not load is a gap here
        profile = job.Run(report);
    }
    // Set after the old window was told to close, because the onClose given to it empties this
    // line.
    m_profileLine = line;
    ProfileFrame* window = new ProfileFrame(this, std::move(profile), wxString::Format("a line of %zu points", line.size()));
    // Both callbacks use this frame, so the destructor clears them before the frame goes. Moving
    // the pointer in the profile marks the place here; closing it removes line and marker.
    window->onPointer = [this](std::optional<WayPoint> place) { SetMarker(place); };
    window->onClose = [this] {
        m_profileLine.clear();
        m_marker.reset();
        m_canvas->Refresh(false);
    };
    m_profile = window;
    window->Show();
    m_canvas->Refresh(false);
    return true;
}

void PreviewFrame::SetMarker(std::optional<WayPoint> place)
{
    m_marker = place;
    m_canvas->Refresh(false);
}

void PreviewFrame::OnCloseCommand(wxCommandEvent&)
{
    Close();
}

PreviewCanvas::PreviewCanvas(PreviewFrame* frame)
    : wxPanel(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS),
      m_frame(frame)
{
    // Tells the toolkit that OnPaint covers the whole area, which wxAutoBufferedPaintDC requires;
    // without it the background would also be erased first and flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
}

void PreviewCanvas::SetBitmap(const wxBitmap& bitmap)
{
    // An invalid bitmap is allowed and means no picture, as OnPaint tests it before drawing.
    m_bitmap = bitmap;
    Refresh(false);
}

void PreviewCanvas::SetMessage(const wxString& message)
{
    m_message = message;
    Refresh(false);
}

// Draws from back to front: background, picture, box, line, marker, message. It works from the
// stored state alone and changes none of it, so a change elsewhere needs just a Refresh.
void PreviewCanvas::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_APPWORKSPACE)));
    dc.Clear();
    if (m_bitmap.IsOk())
        dc.DrawBitmap(m_bitmap, m_frame->PictureOrigin());

    // A box: light under dark, seen on any terrain.
    const auto box = [&dc](wxPoint a, wxPoint b, wxPenStyle style) {
        // The corners are sorted because a drag may run up or to the left.
        const wxRect r(wxPoint(std::min(a.x, b.x), std::min(a.y, b.y)), wxPoint(std::max(a.x, b.x), std::max(a.y, b.y)));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.SetPen(wxPen(*wxWHITE, 3));
        dc.DrawRectangle(r);
        dc.SetPen(wxPen(wxColour(0x1C, 0x22, 0x28), 1, style));
        dc.DrawRectangle(r);
    };
    // While a new box is being dragged, the selected one is not drawn, so two boxes never show
    // together.
    if (m_gesture == Gesture::Selecting)
        box(m_dragFrom, m_pointer, wxPENSTYLE_SHORT_DASH);
    else if (const std::optional<SelectedArea>& area = m_frame->Selected())
        box(m_frame->CanvasPoint({area->north, area->west}), m_frame->CanvasPoint({area->south, area->east}),
            wxPENSTYLE_SOLID);

    // The line being drawn, to the pointer; or the open profile's line.
    std::vector<wxPoint> line;
    // Points are kept as places on the ground and turned into pixels at each paint, so the line
    // stays on its terrain when the view is zoomed or moved.
    for (const WayPoint& p : m_gesture == Gesture::Drawing ? m_line : m_frame->ProfileLine())
        line.push_back(m_frame->CanvasPoint(p));
    // The pointer serves as a last point not yet set, so a stretch of line shows from the first
    // click on.
    if (m_gesture == Gesture::Drawing)
        line.push_back(m_pointer);
    if (line.size() >= 2)
    {
        dc.SetPen(wxPen(*wxWHITE, 4));
        dc.DrawLines(static_cast<int>(line.size()), line.data());
        dc.SetPen(wxPen(wxColour(0xC0, 0x39, 0x2B), 2));
        dc.DrawLines(static_cast<int>(line.size()), line.data());
    }
    if (const std::optional<WayPoint>& marker = m_frame->Marker())
    {
        dc.SetPen(wxPen(*wxWHITE, 2));
        dc.SetBrush(wxBrush(wxColour(0xC0, 0x39, 0x2B)));
        dc.DrawCircle(m_frame->CanvasPoint(*marker), 6);
    }
    if (!m_message.empty())
    {
        // The report in a box at the top, over the picture or in its place.
        const wxSize size = GetClientSize();
        wxCoord width = 0, height = 0;
        dc.SetFont(GetFont());
        dc.GetMultiLineTextExtent(m_message, &width, &height);
        const int pad = FromDIP(8);
        wxRect box((size.x - width) / 2 - pad, pad, width + 2 * pad, height + 2 * pad);
        dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_INFOBK)));
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_INFOTEXT)));
        dc.DrawRectangle(box);
        dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_INFOTEXT));
        dc.DrawLabel(m_message, box.Deflate(pad), wxALIGN_CENTER);
    }
}

void PreviewCanvas::OnSize(wxSizeEvent& event)
{
    m_frame->OnCanvasSize();
    event.Skip();
}

void PreviewCanvas::OnWheel(wxMouseEvent& event)
{
    // The delta is held at 1 or more to avoid dividing by zero. Two notches forward zoom by 1.25 x
    // 1.25 = 1.5625, and one back by 0.8.
    const int notches = event.GetWheelRotation() / std::max(1, event.GetWheelDelta());
    if (notches != 0)
        m_frame->ZoomAt(event.GetX(), event.GetY(), std::pow(1.25, notches));
}

// Starts one of three gestures. Shift selects a box whatever the tool; without it the tool decides
// between a line, a box and a pan.
void PreviewCanvas::OnLeftDown(wxMouseEvent& event)
{
    SetFocus();   // Escape comes here
    m_pointer = event.GetPosition();
    if (m_frame->Tool() == PreviewTool::DrawProfile && !event.ShiftDown())
    {
        // A click adds a point; the second click of a double-click adds
        // none where the first did.
        const WayPoint place = m_frame->PlaceAt(m_pointer);
        if (m_gesture != Gesture::Drawing)
        {
            m_gesture = Gesture::Drawing;
            m_line.clear();
        }
        // Compared in pixels rather than degrees, so the distance that counts as the same point
        // does not depend on the zoom. A click within 2 pixels on both axes adds nothing.
        const wxPoint last = m_line.empty() ? wxPoint() : m_frame->CanvasPoint(m_line.back());
        if (m_line.empty() || std::abs(last.x - m_pointer.x) > 2 || std::abs(last.y - m_pointer.y) > 2)
            m_line.push_back(place);
        Refresh(false);
        return;
    }
    m_gesture = event.ShiftDown() || m_frame->Tool() == PreviewTool::SelectArea ? Gesture::Selecting : Gesture::Panning;
    m_dragFrom = m_pointer;
    // A pan follows the pointer beyond the canvas; a selection stops at the
    // picture's edge anyway, and a grab would keep Escape from the window.
    if (m_gesture == Gesture::Panning)
        CaptureMouse();
}

void PreviewCanvas::EndDrag()
{
    m_gesture = Gesture::None;
    // Just a pan takes the mouse, and wxWidgets does not allow a release without a capture, hence
    // the test.
    if (HasCapture())
        ReleaseMouse();
    Refresh(false);
}

void PreviewCanvas::OnLeftUp(wxMouseEvent& event)
{
    // A line goes on between clicks, so a release must not end it.
    if (m_gesture != Gesture::Panning && m_gesture != Gesture::Selecting)
        return;
    // Copied because EndDrag resets the gesture before it is needed below.
    const Gesture gesture = m_gesture;
    EndDrag();
    const wxPoint to = event.GetPosition();
    // A pan is applied once, at the release, from the whole distance dragged; a click without
    // movement starts no new drawing.
    if (gesture == Gesture::Selecting)
        m_frame->SelectArea(m_dragFrom, to);
    else if (to != m_dragFrom)
        m_frame->PanBy(to.x - m_dragFrom.x, to.y - m_dragFrom.y);
}

void PreviewCanvas::OnLeftDouble(wxMouseEvent& event)
{
    if (m_gesture == Gesture::Drawing)
    {
        m_pointer = event.GetPosition();
        EndLine();
    }
}

void PreviewCanvas::EndLine()
{
    // Line and gesture are cleared before the profile is made, so an error box or a repaint during
    // ShowProfile finds no line still being drawn. A line of a single point is just dropped.
    const std::vector<WayPoint> line = m_line;
    m_gesture = Gesture::None;
    m_line.clear();
    Refresh(false);
    if (line.size() >= 2)
        m_frame->ShowProfile(line);
}

// Drops a selection or a line and returns true. A pan is ended as well but gives false, as does
// having no gesture, and on false OnCharHook closes the window.
bool PreviewCanvas::CancelGesture()
{
    if (m_gesture == Gesture::None || m_gesture == Gesture::Panning)
    {
        if (m_gesture == Gesture::Panning)
            EndDrag();
        return false;
    }
    m_line.clear();
    EndDrag();
    return true;
}

void PreviewCanvas::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    // The capture is already gone, so there is nothing to release. A line being drawn never took
    // the mouse and goes on.
    if (m_gesture == Gesture::Panning || m_gesture == Gesture::Selecting)
        m_gesture = Gesture::None;
    Refresh(false);
}

void PreviewCanvas::OnMotion(wxMouseEvent& event)
{
    m_pointer = event.GetPosition();
    if (m_gesture == Gesture::Selecting || m_gesture == Gesture::Drawing)
        Refresh(false);
    // During a pan the picture stays where it is until the release, so the readout is left alone.
    if (m_gesture != Gesture::Panning)
        m_frame->SetStatusText(m_frame->ReadoutAt(event.GetX(), event.GetY()));
}
