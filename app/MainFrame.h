#ifndef KV_MAIN_FRAME_H
#define KV_MAIN_FRAME_H

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <functional>
#include <memory>
#include <vector>

#include "export/ExportJob.h"
#include "fetch/TileFetch.h"
#include "terrain/ReliefProduct.h"
#include "tiles/Contours.h"
#include "files/Progress.h"
#include "tiles/GridGeometry.h"
#include "tiles/HGTList.h"
#include "tiles/wxHGTFile.h"

/// The main window: the conversion settings in a fixed-size form, bound to
/// the controls by validators, and the commands that use them.
class wxGenericProgressDialog;

class wxCheckBox;

class MainFrame : public wxFrame
{
public:
    MainFrame();
    ~MainFrame() override;

    // Settings.
    wxString m_outputFolder;
    wxString m_hgtFolder;
    wxString m_outputFile;
    wxString m_hgtFile;
    bool m_singleFileMode;
    double m_topLatitude;
    double m_leftLongitude;
    double m_bottomLatitude;
    double m_rightLongitude;
    double m_gridResolution;
    /// The grid on the finest tile's own lattice, its step the tiles'.
    bool m_native = false;

    // Controls, in creation order; the window hierarchy owns them.
    wxPanel* m_panel = nullptr;
    wxTextCtrl* m_hgtFolderText = nullptr;
    wxButton* m_hgtFolderBrowse = nullptr;
    wxTextCtrl* m_outputFileText = nullptr;
    wxButton* m_outputFileBrowse = nullptr;
    wxRadioButton* m_singleFileRadio = nullptr;
    wxTextCtrl* m_hgtFileText = nullptr;
    wxButton* m_hgtFileBrowse = nullptr;
    wxRadioButton* m_gridRadio = nullptr;
    wxStaticText* m_topLatitudeLabel = nullptr;
    wxTextCtrl* m_topLatitudeText = nullptr;
    wxStaticText* m_topLatitudeUnit = nullptr;
    wxStaticText* m_leftLongitudeLabel = nullptr;
    wxTextCtrl* m_leftLongitudeText = nullptr;
    wxStaticText* m_leftLongitudeUnit = nullptr;
    wxStaticText* m_bottomLatitudeLabel = nullptr;
    wxTextCtrl* m_bottomLatitudeText = nullptr;
    wxStaticText* m_bottomLatitudeUnit = nullptr;
    wxStaticText* m_rightLongitudeLabel = nullptr;
    wxTextCtrl* m_rightLongitudeText = nullptr;
    wxStaticText* m_rightLongitudeUnit = nullptr;
    wxStaticText* m_gridResolutionLabel = nullptr;
    wxTextCtrl* m_gridResolutionText = nullptr;
    wxStaticText* m_gridResolutionUnit = nullptr;
    /// "Native": the tiles' own lattice; greys the resolution box out.
    wxCheckBox* m_nativeCheck = nullptr;
    wxStdDialogButtonSizer* m_buttonSizer = nullptr;
    wxButton* m_executeButton = nullptr;
    wxButton* m_quitButton = nullptr;
    wxButton* m_previewButton = nullptr;
    /// The preview window, while it is open.
    wxWeakRef<class PreviewFrame> m_preview;

    /// The tile of a single-file conversion; holds samples only while one runs.
    wxHGTFile m_hgtTile;
    /// The tiles of a grid export, emptied when the export ends.
    HGTList m_hgtList;

    // Window identifiers, drawn from wxNewId() in this order at start-up.
    /// The tile chooser's filter: every kind of tile the program reads.
    static const char* const kTileFilesWildcard;
    static const wxWindowID ID_BROWSE_HGT_FOLDER;
    static const wxWindowID ID_BROWSE_OUTPUT_FILE;
    static const wxWindowID ID_BROWSE_HGT_FILE;
    static const wxWindowID ID_SINGLE_FILE_RADIO;
    static const wxWindowID ID_GRID_RADIO;
    static const wxWindowID ID_LAST;
    static const wxWindowID ID_ABOUT;

    bool Create();
    void CreateControls();

    void OnBrowseHgtFolder(wxCommandEvent& event);
    void OnBrowseOutputFile(wxCommandEvent& event);
    void OnBrowseHgtFile(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);
    void OnQuit(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnModeRadio(wxCommandEvent& event);
    void OnNativeCheck(wxCommandEvent& event);
    void OnUpdateExecute(wxUpdateUIEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnMenuOpen(wxMenuEvent& event);
    /// File > Add Heights to Points or Track...: a CSV or GPX file with the
    /// heights of its points from the tile folder, into a file chosen as
    /// the export output is, under a progress dialog; the counts and the
    /// missing tiles at the end.
    void OnAddHeights(wxCommandEvent& event);
    /// Asks Add Heights' options (replace existing heights; longitude first
    /// in a table) into `job`: false when the user cancels.
    bool AskHeightsOptions(struct PointsJob& job);
    /// The menu item's identifier (not one of the form's wxNewId ones).
    wxWindowID m_addHeightsId = wxID_ANY;
    /// Opens the Profile window of a GPX file's tracks and routes over the
    /// form's tile folder: what Add Heights' "Show Profile" does. False,
    /// reported, when the file is no way.
    bool ShowTrackProfile(const wxString& track);
    /// The Profile window Show Profile opened last, while it is open.
    wxWeakRef<class ProfileFrame> m_trackProfile;
    /// The tile folder of the form; when the form names none, it is asked
    /// for with the folder chooser. False when the user cancels.
    bool AskTileFolder();
    /// Where the points' chooser starts: the folder last chosen from.
    wxString m_pointsFolder;
    /// File > Export Contours... and File > Export Relief...: the same job
    /// as kestrome-cli contour and relief over the form's single tile or
    /// its grid's box, its settings asked in a small dialog and its output
    /// with the save chooser, under a progress dialog with Cancel.
    void OnExportContours(wxCommandEvent& event);
    void OnExportRelief(wxCommandEvent& event);
    wxWindowID m_exportContoursId = wxID_ANY;
    wxWindowID m_exportReliefId = wxID_ANY;
    /// The area of a terrain export from the form: the tile whole, or the
    /// box over the tile folder (asked for when the form names none).
    /// False, reported, when it is none.
    bool TerrainJob(struct ExportJob& job, wxString& area, const char* operation);
    bool AskTerrainOutput(const wxString& wildcard, const wxString& suggested, const wxString& title,
                          wxString& output);
    /// Runs `job` under a progress dialog that says `what`, opened at its
    /// first step, with Cancel; the reports flushed when it fails.
    bool UnderProgress(const wxString& what, const std::function<bool(const ProgressCallback&)>& job);
    /// The last settings given, offered again.
    ContourLevels m_contourLevels;
    ReliefSettings m_reliefSettings;
    /// File > Download Tiles...: the tiles the form's box needs and its
    /// folder lacks, from a source the user picks (with each one's count
    /// and size), under a progress dialog with Cancel; a summary at the end.
    void OnDownloadTiles(wxCommandEvent& event);
    wxWindowID m_downloadTilesId = wxID_ANY;
    /// The source of the latest download, offered first next time and
    /// after the missing-tile question: Copernicus GLO-30 at the start.
    FetchSource m_fetchSource = FetchSource::Copernicus30;
    /// The fetch of the tiles of `job`'s grid from `source`; false, reported,
    /// when the environment names a mirror that is not a web address.
    bool PlanDownload(const ExportJob& job, FetchSource source, FetchPlan& plan);
    /// Runs `plan` under its progress dialog, then shows the summary: true
    /// when every tile is present, fetched or known absent.
    bool RunDownload(const FetchPlan& plan);
    /// After the missing-tile question's Cancel: "Download the N missing
    /// tiles from SOURCE (about X MB)?", and on Yes the download. True when
    /// it fetched every tile it could.
    bool OfferDownload(const ExportJob& job);
    /// What CheckMissingTiles answers when the missing tiles were downloaded:
    /// the export is to run again.
    static constexpr int kTilesDownloaded = wxID_HIGHEST + 100;
    void OnMenuClose(wxMenuEvent& event);
    void OnShow(wxShowEvent& event);
    void OnPreview(wxCommandEvent& event);
    void OnUpdatePreview(wxUpdateUIEvent& event);
    /// An area selected on the preview becomes the grid's box: the four
    /// bounds' boxes take it, and the form switches to grid mode.
    void SetGridBox(const struct SelectedArea& area);
    /// What the preview shows for the current settings.
    struct PreviewRequest PreviewRequestNow(bool& formRead);

    /// Opens what was dropped on the window or named on its command line: a
    /// tile selects single-file mode, becomes the tile file and its folder
    /// the tile folder; a folder becomes the tile folder. Anything else, or
    /// more than one item, is refused with a report. True when taken.
    bool OpenPaths(const wxArrayString& paths);
    /// Selects single-file mode or grid mode as its radio button does.
    void SelectMode(bool singleFile);

    /// Grid export to the output file as an elevation CSV table.
    bool SaveCSVFile();
    /// Grid export to the output file as a map array file.
    bool SaveMapArray();
    /// Lists the grid's absent tiles and asks whether to go on: wxID_OK or
    /// wxID_CANCEL; after Cancel, offers to download them (OfferDownload),
    /// and kTilesDownloaded once they are.
    int CheckMissingTiles();
    /// The same for the grid of `job`, the settings of one run.
    int CheckMissingTiles(const ExportJob& job);
    /// A grid whose output would be larger than this is asked about first.
    static constexpr double kLargeGridBytes = 1e9;
    /// "This grid has N points, about X GB. Continue?": true to go on.
    bool ConfirmLargeGrid(const ExportJob& job);
    /// The missing-tile question names at most this many tiles.
    static constexpr size_t kMissingTilesNamed = 20;

    /// The export that the current settings describe, taken once before a
    /// run starts, so that the form's idle-time updates never reach it.
    ExportJob Snapshot() const;
    /// The single tile's path: a relative name typed in the file box is
    /// taken in the tile folder.
    wxString TilePath() const;
    /// The files an export may read: the single tile, or every tile file
    /// of the tile folder; an output must be none of them.
    std::vector<wxString> InputFiles(bool singleFileMode) const;

private:
    /// What a long job calls between its steps under `progress`: Cancel
    /// asked every time, and the dialog (with its Cancel button) served for
    /// the first step and then once 40 ms have passed, never at 100 (a
    /// dialog at its maximum waits for a click on Close). False once Cancel
    /// was pressed. kvProgressSeam observes each step.
    ProgressCallback PacedProgress(wxGenericProgressDialog& progress);
    /// Menus of the menu bar open now: Escape is theirs while any is.
    int m_openMenus = 0;
    /// The grid export under its progress dialog; the reports name
    /// "MainFrame::" and the format's writer (SaveCSVFile, SaveMapArray).
    bool ExportGrid(ExportJob job, ExportLayout* written = nullptr);
    /// The checks EXECUTE makes before anything runs; each refusal is reported.
    bool CheckBeforeExport(const ExportJob& job, bool formRead);
    /// Reports the first number box, in the form's order, whose text is not
    /// a number ("Top is not a number."): the grid it would leave is not
    /// the one the user typed.
    void ReportUnreadableBox(const char* operation) const;
    /// The four bounds' boxes hold numbers (a native grid reads no more).
    bool BoundsReadable() const;
    // The form, a group at a time, in creation order.
    /// A path box, read-only unless typed into, with its Browse button.
    wxStaticBoxSizer* CreatePathGroup(const wxString& title, long style, wxString* setting, wxWindowID browseId,
                                      wxTextCtrl*& box, wxButton*& browse);
    wxStaticBoxSizer* CreateOptionsGroup();
    wxSizer* CreateButtonRow();
    /// Bold EXECUTE, QUIT and group titles.
    void SetFonts();
    void FitNumberBoxes();
    class wxDropTarget* MakeDropTarget();
    wxTextCtrl* AddNumberRow(wxWindow* parent, wxFlexGridSizer* grid, const wxString& label,
                             double* setting, wxStaticText*& labelCtrl, wxStaticText*& unitCtrl,
                             int labelFlags);

    wxDECLARE_EVENT_TABLE();
};

#endif
