// Tiles and folders dropped on the main window or named on its command line.
#include "MainFrame.h"

#include <wx/dnd.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include "tiles/TileFolder.h"
#include "tiles/TileProducts.h"
#include "files/kvLog.h"
#include "files/kvwxFileCommon.h"

namespace
{
// Hands dropped paths on to OpenPaths, whose result tells the toolkit whether the drop was
// accepted. It keeps a bare pointer, so the frame must outlive it.
class TileDropTarget : public wxFileDropTarget
{
public:
    explicit TileDropTarget(MainFrame* frame) : m_frame(frame) {}
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& paths) override { return m_frame->OpenPaths(paths); }

private:
    MainFrame* m_frame;
};
}

wxDropTarget* MainFrame::MakeDropTarget()
{
    return new TileDropTarget(this);
}

// Takes exactly one path. A folder becomes the tile folder and leaves the mode alone; a tile
// switches the form to single-file mode. False means that the form's file and folder were not
// changed.
bool MainFrame::OpenPaths(const wxArrayString& paths)
{
    static const char* const op = "MainFrame::OpenPaths";
    if (paths.size() != 1)
    {
        KV_LOG_ERROR(op)("Error: Drop one SRTM tile or one folder at a time.");
        return false;
    }
    wxFileName path(paths[0]);
    path.MakeAbsolute();
    // Reads the form into the members first; otherwise TransferDataToWindow below would replace
    // what was just typed with older values.
    TransferDataFromWindow();
    if (wxDirExists(path.GetFullPath()))
    {
        m_hgtFolder = path.GetFullPath();
        TransferDataToWindow();
        return true;
    }
    if (!path.FileExists())
    {
        kvFileCommon::FileNotFoundMessage(path.GetFullPath());
        return false;
    }
    ProductName product;
    // Either test is enough: a known tile suffix or a known product name. The file's content is
    // not looked at here.
    if (TileFolder::SuffixOf(path.GetFullName()) < 0 && !TileProducts::OfName(path.GetFullName(), product))
    {
        KV_LOG_ERROR(op)("Error: Not an elevation tile (.hgt, .hgt.zip, .hgt.gz, .tif, NASADEM_HGT_*.zip) or a "
                         "folder:\n%s", path.GetFullPath());
        return false;
    }
    SelectMode(true);
    m_hgtFile = path.GetFullPath();
    m_hgtFolder = path.GetPath();
    TransferDataToWindow();
    return true;
}
