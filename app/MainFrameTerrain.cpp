// File > Export Contours... and File > Export Relief...: contour lines or a
// hillshade, slope or aspect raster over the form's single tile or its
// grid's box, as kestrome-cli contour and relief write them, under a
// progress dialog with Cancel.
#include "MainFrame.h"

#include <memory>

#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/weakref.h>

#include "Resources.h"
#include "TerrainDialogs.h"
#include "files/FormatNumber.h"
#include "files/kvwxFileCommon.h"
#include "kvChoosers.h"
#include "terrain/ContourJob.h"
#include "terrain/ReliefProduct.h"
#include "terrain/TerrainArea.h"
#include "tiles/wxHGTFile.h"

namespace
{
const char* const kContourOperation = "MainFrame::OnExportContours";
const char* const kReliefOperation = "MainFrame::OnExportRelief";

const char* const kContourWildcard =
    "GeoJSON (*.geojson)|*.geojson|GeoPackage (*.gpkg)|*.gpkg|ESRI Shapefile (*.shp)|*.shp|"
    "OpenStreetMap PBF (*.osm.pbf)|*.osm.pbf|OpenStreetMap XML (*.osm)|*.osm";

// The first type has no leading bar and the others bring their own, so leaving one out still gives
// a well-formed list. A slope gets all three types, a hillshade no .asc and an aspect no .png.
wxString ReliefWildcard(ReliefProduct product)
{
    const wxString tif = "Cloud Optimized GeoTIFF (*.tif)|*.tif";
    const wxString png = "|PNG with world file (*.png)|*.png";
    const wxString asc = "|ESRI ASCII grid (*.asc)|*.asc";
    return tif + (product != ReliefProduct::Aspect ? png : wxString()) +
           (product != ReliefProduct::Hillshade ? asc : wxString());
}

const char* ProductWord(ReliefProduct product)
{
    return product == ReliefProduct::Hillshade ? "hillshade" : product == ReliefProduct::Slope ? "slope" : "aspect";
}
}

// Prepares what both exports share: a job with its grid set to the tile or to the form's box, and
// a name of that area for the dialogs. On false the reports have been shown, or the user left the
// folder chooser, so callers just return.
bool MainFrame::TerrainJob(ExportJob& job, wxString& area, const char* operation)
{
    TransferDataFromWindow();
    job = Snapshot();
    job.operation = operation;
    // Snapshot chose InPlace for the output; the terrain exports use Replacing instead.
    job.outputMode = OutputTarget::Mode::Replacing;
    if (m_singleFileMode)
    {
        const wxString tile = TilePath();
        if (!wxFileName::FileExists(tile))
        {
            kvFileCommon::NoFileMessage(tile);
            wxLog::FlushActive();
            return false;
        }
        if (!TerrainArea::OfTile(tile, job))
        {
            wxLog::FlushActive();
            return false;
        }
        area = wxFileName(tile).GetFullName();
        return true;
    }
    if (!AskTileFolder())
        return false;
    // The snapshot was taken before the folder was asked for, so its own folder may still be
    // empty.
    job.folder = m_hgtFolder;
    bool usage = false;
    if (!TerrainArea::OfBox(job, kGridBoxNames, usage))
    {
        wxLog::FlushActive();
        return false;
    }
    area = "the grid's box in " + wxFileName(m_hgtFolder).GetFullName();
    return true;
}

// Puts the suggested name into output and lets the user change it. The folder is a local copy, so
// m_outputFolder stays as it is; on false the caller must not use output.
bool MainFrame::AskTerrainOutput(const wxString& wildcard, const wxString& suggested, const wxString& title,
                                 wxString& output)
{
    wxString folder = !m_outputFolder.empty() ? m_outputFolder : wxFileName::GetCwd(), extension;
    output = wxFileName(folder, suggested).GetFullPath();
    return kvFileCommon::ChooseOutFile(this, wildcard, folder, output, extension, title, wxEmptyString) == wxID_OK;
}

// Runs the job on this thread, hands it a callback that serves the dialog, and returns the job's
// own result. The callback answers false once Cancel was clicked, and it is for the job to stop
// then.
bool MainFrame::UnderProgress(const wxString& what, const std::function<bool(const ProgressCallback&)>& job)
{
    // The dialog comes with the first row: an output that does not open
    // shows none. It disables the window, and GTK gives the keyboard focus
    // back to nothing: it is given back here.
    wxWeakRef<wxWindow> focus(wxWindow::FindFocus());
    std::unique_ptr<wxGenericProgressDialog> dialog;
    // Filled together with the dialog, since the callback that PacedProgress makes keeps a
    // reference to it. Neither is used once the dialog is reset.
    ProgressCallback paced;
    const bool done = job([&](const Progress& news) {
        if (!dialog)
        {
            dialog = std::make_unique<wxGenericProgressDialog>(
                "Progress", what, 100, this,
                wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_ELAPSED_TIME | wxPD_ESTIMATED_TIME | wxPD_REMAINING_TIME);
            dialog->SetIcons(kvResourceIconBundle("programicon"));
            paced = PacedProgress(*dialog);
        }
        // While rows remain, the paced callback tests Cancel and updates the dialog: 199 of 200
        // goes that way. At 200 of 200 only Cancel is tested, so a late click still turns the
        // result to false.
        return news.done < news.total ? paced(news) : !dialog->WasCancelled();
    });
    if (dialog)
        dialog->Close();
    // The dialog must be gone before the focus is tested, because a control in a disabled window
    // does not count as enabled. If no progress was ever reported, there is no dialog to close.
    dialog.reset();
    if (focus && focus->IsEnabled() && focus->IsShownOnScreen())
        focus->SetFocus();
    // Reports wait until the dialog is gone, so their box does not open over it.
    if (!done)
        wxLog::FlushActive();
    return done;
}

// Goes from area to levels to output name, then checks the names, traces the lines and reports.
// The ExportJob serves to work out the area; its grid and folder are carried over to the
// ContourJob and the tile list.
void MainFrame::OnExportContours(wxCommandEvent&)
{
    ExportJob area;
    wxString areaName;
    if (!TerrainJob(area, areaName, kContourOperation))
        return;
    ContourDialog dialog(this, areaName, m_contourLevels);
    if (dialog.ShowModal() != wxID_OK)
        return;
    // Stored once the dialog is accepted, so the next export starts from these levels even if this
    // one is left at the file chooser.
    m_contourLevels = dialog.Levels();

    ContourJob job;
    job.operation = kContourOperation;
    job.levels = m_contourLevels;
    job.grid = area.grid;
    // A tile N45E006.hgt suggests N45E006-contours.geojson, a box grid-contours.geojson.
    const wxString stem = m_singleFileMode ? wxFileName(areaName).GetName() : wxString("grid");
    if (!AskTerrainOutput(kContourWildcard, stem + "-contours.geojson", "Export Contours As...", job.output))
        return;
    // The ending of the final name decides the format, not the type picked in the chooser.
    if (!ContourFormatFor(job.output, job.format))
    {
        wxMessageBox("Contour lines are written as .geojson, .gpkg, .shp, .osm.pbf or .osm: " +
                         wxFileName(job.output).GetFullName() + " is none of them.",
                     "Export Contours", wxOK | wxICON_ERROR, this);
        return;
    }
    job.outputMode = OutputTarget::Mode::Replacing;
    std::vector<wxString> outputs = {job.output};
    // A shapefile is a set of files, so its companions are checked as well. Left drops the four
    // characters of .shp: map.shp gives map.shx, map.dbf, map.prj and map.cpg.
    if (job.format == ContourFormat::Shapefile)
        for (const char* ending : {".shx", ".dbf", ".prj", ".cpg"})
            outputs.push_back(job.output.Left(job.output.length() - 4) + ending);
    // All names are checked before tracing starts, each against the files that the export reads,
    // so a refused companion stops the export while nothing has been traced.
    for (const wxString& output : outputs)
        if (!OutputTarget::Check(output, job.outputMode, InputFiles(m_singleFileMode)))
        {
            wxLog::FlushActive();
            return;
        }

    HGTList tiles;
    tiles.m_folder = area.folder;
    ContourReport report;
    // False covers a failure and a cancel alike; UnderProgress has flushed the log by then, so
    // there is nothing to add.
    if (!UnderProgress("Tracing contour lines, please wait ...",
                       [&](const ProgressCallback& progress) { return RunContours(job, tiles, report, progress); }))
        return;
    wxString message = wxString::Format("Contour lines written:\n%s\n\n%zu lines (%zu closed), every %s m",
                                        job.output, report.lines, report.rings,
                                        wxString::FromUTF8(ShortestText(job.levels.interval)));
    if (report.missingTiles)
        message += "\nPart of the box lies in no tile of the folder: no line is drawn there.";
    wxMessageBox(message, "Export Contours", wxOK | (report.missingTiles ? wxICON_WARNING : wxICON_INFORMATION),
                 this);
}

// Follows the same path as the contour export, but writes through the ExportJob itself, which
// already holds the grid and the folder.
void MainFrame::OnExportRelief(wxCommandEvent&)
{
    ExportJob job;
    wxString areaName;
    if (!TerrainJob(job, areaName, kReliefOperation))
        return;
    ReliefDialog dialog(this, areaName, m_reliefSettings);
    if (dialog.ShowModal() != wxID_OK)
        return;
    m_reliefSettings = dialog.Settings();
    const ReliefSettings& settings = m_reliefSettings;

    const wxString stem = m_singleFileMode ? wxFileName(areaName).GetName() : wxString("grid");
    // The .tif ending suits all three products, so the suggestion is valid for each: a slope of
    // N45E006.hgt becomes N45E006-slope.tif.
    if (!AskTerrainOutput(ReliefWildcard(settings.product), stem + "-" + ProductWord(settings.product) + ".tif",
                          "Export Relief As...", job.output))
        return;
    // Two refusals share one message: an ending that the product is not written in, and a slope in
    // percent as PNG, which the settings rule out although the ending alone would do.
    if (!ReliefFormatFor(job.output, settings.product, job.format) ||
        (settings.percent && job.format == ExportFormat::PngHeightmap))
    {
        wxMessageBox(wxString::Format("A %s is written as %s%s: %s is not.", ProductWord(settings.product),
                                      ReliefFormatNames(settings.product),
                                      settings.percent ? " (in percent: .tif or .asc)" : "",
                                      wxFileName(job.output).GetFullName()),
                     "Export Relief", wxOK | wxICON_ERROR, this);
        return;
    }
    job.outputMode = OutputTarget::Mode::Replacing;
    if (!job.CheckSpace() || !job.CheckOutput(InputFiles(m_singleFileMode)))
    {
        wxLog::FlushActive();
        return;
    }
    // A .hgt tile alone is read whole, as the command line reads it.
    wxHGTFile whole;
    // Loaded before the progress dialog exists, so a tile that fails ends the export with its
    // report alone. A grid, or a tile for which LatticeTileGiven is true, leaves whole unloaded.
    if (m_singleFileMode && !job.LatticeTileGiven() && !job.LoadTile(whole))
    {
        wxLog::FlushActive();
        return;
    }

    HGTList tiles;
    bool missing = false;
    // An unloaded whole is passed as null. The lambda refers to locals, which is sound because
    // UnderProgress returns only after the job has ended.
    if (!UnderProgress("Making the relief, please wait ...", [&](const ProgressCallback& progress) {
            return RunRelief(job, settings, tiles, progress, &missing, whole.IsLoaded() ? &whole : nullptr);
        }))
        return;
    wxString message = wxString::Format("%s written:\n%s\n\n%d x %d samples", wxString(ProductWord(settings.product)).Capitalize(),
                                        job.output, job.grid.columns, job.grid.rows);
    if (missing)
        message += "\nPart of the box lies in no tile of the folder: it has no data there.";
    wxMessageBox(message, "Export Relief", wxOK | (missing ? wxICON_WARNING : wxICON_INFORMATION), this);
}
