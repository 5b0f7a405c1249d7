// The main window: its form, its identifiers and its own handlers.
#include "MainFrame.h"

#include <algorithm>

#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/statbox.h>
#include "DecimalValidator.h"
#include <wx/valtext.h>

#include <wx/checkbox.h>
#include <wx/valgen.h>

#include "AboutDialog.h"
#include "MainApp.h"
#include "Resources.h"

// Drawn at start-up in this order; the About item takes the next multiple of
// 16 above the last, clear of the others.
const wxWindowID MainFrame::ID_BROWSE_HGT_FOLDER = wxNewId();
const wxWindowID MainFrame::ID_BROWSE_OUTPUT_FILE = wxNewId();
const wxWindowID MainFrame::ID_BROWSE_HGT_FILE = wxNewId();
const wxWindowID MainFrame::ID_SINGLE_FILE_RADIO = wxNewId();
// Drawn straight after the single-file identifier: the event table catches both radio buttons as
// one range, so no other identifier may come between them.
const wxWindowID MainFrame::ID_GRID_RADIO = wxNewId();
const wxWindowID MainFrame::ID_LAST = wxNewId();
// Rounds to a multiple of 16 strictly above ID_LAST: 1005 gives 1021 / 16 = 63 and so 1008, while
// 1008 itself gives 1024.
const wxWindowID MainFrame::ID_ABOUT = (MainFrame::ID_LAST + 16) / 16 * 16;

// The entries copy the identifiers as the table is built, so the constants above must be
// initialised first. Four menu commands get their identifiers only in Create and are bound there
// instead. The Preview menu item and button share wxID_PREVIEW, so one update handler serves both.
wxBEGIN_EVENT_TABLE(MainFrame, wxFrame)
    EVT_BUTTON(MainFrame::ID_BROWSE_HGT_FOLDER, MainFrame::OnBrowseHgtFolder)
    EVT_BUTTON(MainFrame::ID_BROWSE_OUTPUT_FILE, MainFrame::OnBrowseOutputFile)
    EVT_BUTTON(MainFrame::ID_BROWSE_HGT_FILE, MainFrame::OnBrowseHgtFile)
    EVT_BUTTON(wxID_OK, MainFrame::OnOK)
    EVT_BUTTON(wxID_CANCEL, MainFrame::OnQuit)
    EVT_MENU(wxID_EXIT, MainFrame::OnQuit)
    EVT_MENU(MainFrame::ID_ABOUT, MainFrame::OnAbout)
    EVT_COMMAND_RANGE(MainFrame::ID_SINGLE_FILE_RADIO, MainFrame::ID_GRID_RADIO,
                      wxEVT_RADIOBUTTON, MainFrame::OnModeRadio)
    EVT_UPDATE_UI(wxID_OK, MainFrame::OnUpdateExecute)
    EVT_BUTTON(wxID_PREVIEW, MainFrame::OnPreview)
    EVT_MENU(wxID_PREVIEW, MainFrame::OnPreview)
    EVT_UPDATE_UI(wxID_PREVIEW, MainFrame::OnUpdatePreview)
    EVT_CLOSE(MainFrame::OnClose)
    EVT_CHAR_HOOK(MainFrame::OnCharHook)
    EVT_MENU_OPEN(MainFrame::OnMenuOpen)
    EVT_MENU_CLOSE(MainFrame::OnMenuClose)
    EVT_SHOW(MainFrame::OnShow)
wxEND_EVENT_TABLE()

MainFrame::MainFrame()
    : m_singleFileMode(true),
      m_topLatitude(-33.0),
      m_leftLongitude(150.0),
      m_bottomLatitude(-34.0),
      m_rightLongitude(151.0),
      m_gridResolution(0.1)
{
    if (Create())
    {
        // The program's icon in every size it is drawn at, so that the
        // window manager and the task switcher find a sharp one.
        SetIcons(kvResourceIconBundle("programicon"));
        SetTitle(wxGetApp().m_applicationName);
    }
}

MainFrame::~MainFrame()
{
}

// Makes the native window, then the controls, the menus and the drop targets. CreateControls has
// to come before the drop targets and the last fit, which use the boxes and the sizer it makes.
// Returns false, with nothing built, when the window itself cannot be made.
bool MainFrame::Create()
{
    // There is no resize border and no maximise box, so the user cannot correct the size: whatever
    // alters the contents has to fit the window again itself.
    const bool created = wxFrame::Create(nullptr, wxID_ANY, wxGetApp().m_applicationName,
                                         wxDefaultPosition, wxDefaultSize,
                                         wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU |
                                             wxMINIMIZE_BOX | wxCLIP_CHILDREN);
    if (!created)
        return false;
    CreateControls();

    // GTK has no window menu to extend: the About item lives in a menu bar.
    wxMenu* fileMenu = new wxMenu;
    fileMenu->Append(wxID_PREVIEW, "&Preview...\tCtrl+P");
    // NewControlId hands out an identifier at run time, too late for the static event table, so
    // this item and the next three are connected with Bind.
    m_addHeightsId = NewControlId();
    fileMenu->Append(m_addHeightsId, "Add &Heights to Points or Track...");
    Bind(wxEVT_MENU, &MainFrame::OnAddHeights, this, m_addHeightsId);
    m_exportContoursId = NewControlId();
    fileMenu->Append(m_exportContoursId, "Export &Contours...");
    Bind(wxEVT_MENU, &MainFrame::OnExportContours, this, m_exportContoursId);
    m_exportReliefId = NewControlId();
    fileMenu->Append(m_exportReliefId, "Export &Relief...");
    Bind(wxEVT_MENU, &MainFrame::OnExportRelief, this, m_exportReliefId);
    m_downloadTilesId = NewControlId();
    fileMenu->Append(m_downloadTilesId, "&Download Tiles...");
    Bind(wxEVT_MENU, &MainFrame::OnDownloadTiles, this, m_downloadTilesId);
    fileMenu->AppendSeparator();
    fileMenu->Append(wxID_EXIT, "&Quit\tCtrl+Q");
    wxMenu* helpMenu = new wxMenu;
    helpMenu->Append(ID_ABOUT, "&About " + wxGetApp().m_applicationName + "...", wxEmptyString);
    wxMenuBar* menuBar = new wxMenuBar;
    menuBar->Append(fileMenu, "&File");
    menuBar->Append(helpMenu, "&Help");
    SetMenuBar(menuBar);
    // Tiles and folders may be dropped anywhere on the window; the text
    // boxes would otherwise take a dropped file as text.
    SetDropTarget(MakeDropTarget());
    // A window owns its drop target and deletes it, so each one gets a new object and not a shared
    // pointer.
    for (wxWindow* w : std::initializer_list<wxWindow*>{m_panel, m_hgtFolderText, m_outputFileText, m_hgtFileText})
        w->SetDropTarget(MakeDropTarget());

    // The menu bar takes room from the client area: fit the form again.
    GetSizer()->Fit(this);
    Centre(wxBOTH);
    return true;
}

// Adds three cells to the grid (label, box, unit) and hands the label and the unit back through
// the reference parameters. The validator keeps the pointer and writes through it at each
// successful transfer, so the setting must be a member, not a local variable. The label comes in
// already translated, unlike the title in CreatePathGroup.
wxTextCtrl* MainFrame::AddNumberRow(wxWindow* parent, wxFlexGridSizer* grid, const wxString& label,
                                    double* setting, wxStaticText*& labelCtrl,
                                    wxStaticText*& unitCtrl, int labelFlags)
{
    labelCtrl = new wxStaticText(parent, wxID_ANY, label);
    grid->Add(labelCtrl, 0, wxALIGN_CENTER_VERTICAL | labelFlags, 5);
    wxTextCtrl* box = new wxTextCtrl(parent, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                     wxDefaultSize, 0,
                                     DecimalValidator(setting));
    box->SetMinSize(wxSize(80, -1));   // widened to its text once the fonts are final
    grid->Add(box, 0, wxALL, 5);
    unitCtrl = new wxStaticText(parent, wxID_ANY, wxGetTranslation("deg."));
    grid->Add(unitCtrl, 0, wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM | wxRIGHT, 5);
    return box;
}

// Builds a titled box with a path field and its Browse button. Both are children of the static box
// and not of the panel: SetFonts relies on that when it reaches the group boxes through GetParent.
wxStaticBoxSizer* MainFrame::CreatePathGroup(const wxString& title, long style, wxString* setting,
                                             wxWindowID browseId, wxTextCtrl*& box, wxButton*& browse)
{
    wxStaticBoxSizer* group = new wxStaticBoxSizer(wxHORIZONTAL, m_panel, wxGetTranslation(title));
    box = new wxTextCtrl(group->GetStaticBox(), wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, style,
                         wxTextValidator(wxFILTER_NONE, setting));
    group->Add(box, 1, wxEXPAND | wxALL, 5);
    browse = new wxButton(group->GetStaticBox(), browseId, wxGetTranslation("Browse..."));
    group->Add(browse, 0, wxALL, 5);
    return group;
}

wxStaticBoxSizer* MainFrame::CreateOptionsGroup()
{
    wxStaticBoxSizer* group = new wxStaticBoxSizer(wxVERTICAL, m_panel, wxGetTranslation("Options:"));
    wxStaticBox* box = group->GetStaticBox();
    // wxRB_GROUP starts the radio group. The grid button, made later with the same parent and
    // without the flag, joins it, so selecting one clears the other.
    m_singleFileRadio = new wxRadioButton(box, ID_SINGLE_FILE_RADIO, wxGetTranslation("Convert one HGT file to CSV"),
                                          wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    group->Add(m_singleFileRadio, 0, wxALL, 5);
    wxBoxSizer* fileRow = new wxBoxSizer(wxHORIZONTAL);
    m_hgtFileText = new wxTextCtrl(box, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                   wxTextValidator(wxFILTER_NONE, &m_hgtFile));
    fileRow->Add(m_hgtFileText, 1, wxEXPAND | wxALL, 5);
    m_hgtFileBrowse = new wxButton(box, ID_BROWSE_HGT_FILE, wxGetTranslation("Browse..."));
    fileRow->Add(m_hgtFileBrowse, 0, wxALL, 5);
    group->Add(fileRow, 0, wxEXPAND | wxLEFT, 15);
    group->Add(0, 0, 1, wxEXPAND | wxTOP, 5);
    m_gridRadio = new wxRadioButton(box, ID_GRID_RADIO, wxGetTranslation("Convert a specified Latitude, Longitude Grid:"));
    group->Add(m_gridRadio, 0, wxALL, 5);

    // Seven columns: label, box and unit, a spacer, then label, box and unit again. Cells fill row
    // by row, so a row must add all seven before the next one starts. The last row stops at five:
    // the resolution's three, a spacer and the Native box.
    wxFlexGridSizer* grid = new wxFlexGridSizer(0, 7, 0, 0);
    grid->SetFlexibleDirection(wxBOTH);
    grid->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);
    const int left = wxTOP | wxBOTTOM, right = wxTOP | wxBOTTOM | wxLEFT;
    m_topLatitudeText = AddNumberRow(box, grid, wxGetTranslation("Top Latitude:"), &m_topLatitude,
                                     m_topLatitudeLabel, m_topLatitudeUnit, left);
    grid->Add(0, 0, 1, wxEXPAND | wxLEFT, 20);
    m_leftLongitudeText = AddNumberRow(box, grid, wxGetTranslation("Left Longitude:"), &m_leftLongitude,
                                       m_leftLongitudeLabel, m_leftLongitudeUnit, right);
    m_bottomLatitudeText = AddNumberRow(box, grid, wxGetTranslation("Bottom Latitude:"), &m_bottomLatitude,
                                        m_bottomLatitudeLabel, m_bottomLatitudeUnit, left);
    grid->Add(0, 0, 1, wxEXPAND | wxLEFT, 20);
    m_rightLongitudeText = AddNumberRow(box, grid, wxGetTranslation("Right Longitude:"), &m_rightLongitude,
                                        m_rightLongitudeLabel, m_rightLongitudeUnit, right);
    m_gridResolutionText = AddNumberRow(box, grid, wxGetTranslation("Grid Resolution:"), &m_gridResolution,
                                        m_gridResolutionLabel, m_gridResolutionUnit, left);
    // Beside the resolution, in the row's free cells: the tiles' own lattice.
    grid->Add(0, 0, 1, wxEXPAND | wxLEFT, 20);
    m_nativeCheck = new wxCheckBox(box, wxID_ANY, wxGetTranslation("Native"), wxDefaultPosition, wxDefaultSize, 0,
                                   wxGenericValidator(&m_native));
    m_nativeCheck->Bind(wxEVT_CHECKBOX, &MainFrame::OnNativeCheck, this);
    m_nativeCheck->SetToolTip(wxGetTranslation("The finest tile's own samples: the grid's edges move inward to them, "
                                               "and other tiles are interpolated onto them."));
    grid->Add(m_nativeCheck, 0, wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM | wxLEFT, 5);
    group->Add(grid, 0, wxEXPAND | wxLEFT, 15);
    return group;
}

wxSizer* MainFrame::CreateButtonRow()
{
    m_buttonSizer = new wxStdDialogButtonSizer;
    m_executeButton = new wxButton(m_panel, wxID_OK, "EXECUTE");
    m_buttonSizer->AddButton(m_executeButton);
    m_quitButton = new wxButton(m_panel, wxID_CANCEL, "QUIT");
    m_buttonSizer->AddButton(m_quitButton);
    // AddButton tells the buttons apart by their standard identifiers, and Realize puts them in
    // the platform's usual order, so it has to follow the last AddButton.
    m_buttonSizer->Realize();
    // Preview sits at the start of the button row, apart from the two
    // buttons the form has always had.
    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    m_previewButton = new wxButton(m_panel, wxID_PREVIEW, wxGetTranslation("&Preview..."));
    row->Add(m_previewButton, 0, wxALIGN_CENTER_VERTICAL);
    row->Add(m_buttonSizer, 1, wxEXPAND);
    return row;
}

void MainFrame::SetFonts()
{
    wxFont buttonFont = m_executeButton->GetFont();
    buttonFont.MakeBold();
    m_executeButton->SetFont(buttonFont);
    m_quitButton->SetFont(buttonFont);
    wxStaticBox* const boxes[] = {static_cast<wxStaticBox*>(m_hgtFolderText->GetParent()),
                                  static_cast<wxStaticBox*>(m_outputFileText->GetParent()),
                                  static_cast<wxStaticBox*>(m_singleFileRadio->GetParent())};
    // Taken before the loop makes the first box bold, since on GTK the children are given this
    // font back.
    const wxFont normalFont = boxes[0]->GetFont();
    wxFont groupFont = normalFont;
    groupFont.MakeBold();
    for (wxStaticBox* box : boxes)
    {
        box->SetFont(groupFont);
#ifdef __WXGTK__
        // GTK passes a frame's font on to everything inside it; only the
        // group titles are meant to be bold.
        for (wxWindow* child : box->GetChildren())
            child->SetFont(normalFont);
#endif
    }
}

// The groups in the braces are built from left to right, which also sets their tab order. All of
// them and the button row must exist before SetFonts, which reaches into each.
void MainFrame::CreateControls()
{
    m_panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);

    wxBoxSizer* frameSizer = new wxBoxSizer(wxVERTICAL);
    wxBoxSizer* panelSizer = new wxBoxSizer(wxVERTICAL);
    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
    // The tile folder, the output file, then the mode and its inputs.
    for (wxStaticBoxSizer* group :
         {CreatePathGroup("Location of .hgt SRTM Files:", wxTE_READONLY | wxTE_RIGHT, &m_hgtFolder,
                          ID_BROWSE_HGT_FOLDER, m_hgtFolderText, m_hgtFolderBrowse),
          CreatePathGroup("CSV Output File:", wxTE_READONLY, &m_outputFile, ID_BROWSE_OUTPUT_FILE,
                          m_outputFileText, m_outputFileBrowse),
          CreateOptionsGroup()})
        column->Add(group, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    column->Add(CreateButtonRow(), 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);

    panelSizer->Add(column, 0, wxEXPAND | wxALL, 10);
    m_panel->SetSizer(panelSizer);
    m_panel->Layout();
    panelSizer->Fit(m_panel);

    frameSizer->Add(m_panel, 1, wxEXPAND | wxALL, 0);
    SetSizer(frameSizer);
    Layout();
    frameSizer->Fit(this);
    Centre(wxBOTH);

    SetFonts();
    // The fonts change the controls' sizes: fit the form to them again.
    panelSizer->Fit(m_panel);
    frameSizer->Fit(this);
    Centre(wxBOTH);

    for (wxTextCtrl* box : {m_topLatitudeText, m_leftLongitudeText, m_bottomLatitudeText,
                            m_rightLongitudeText, m_gridResolutionText})
        box->Disable();
    // The form starts in the state OnModeRadio gives for a single file, to match the
    // m_singleFileMode the constructor sets.
    m_nativeCheck->Disable();
}

// Sets the single-file state first and undoes it for the grid, so the outcome does not depend on
// what was enabled before. Choosing the grid with Native ticked enables all five number boxes,
// then disables the resolution box again, because the tiles then set the spacing.
void MainFrame::OnModeRadio(wxCommandEvent& event)
{
    wxTextCtrl* const numberBoxes[] = {m_topLatitudeText, m_leftLongitudeText, m_bottomLatitudeText,
                                       m_rightLongitudeText, m_gridResolutionText};
    m_hgtFileText->Enable();
    m_hgtFileBrowse->Enable();
    for (wxTextCtrl* box : numberBoxes)
        box->Disable();
    m_nativeCheck->Disable();
    if (event.GetId() == ID_SINGLE_FILE_RADIO)
        m_singleFileMode = true;
    else if (event.GetId() == ID_GRID_RADIO)
    {
        m_singleFileMode = false;
        m_hgtFileText->Disable();
        m_hgtFileBrowse->Disable();
        for (wxTextCtrl* box : numberBoxes)
            box->Enable();
        m_nativeCheck->Enable();
        m_gridResolutionText->Enable(!m_nativeCheck->GetValue());
    }
    event.Skip();
}

void MainFrame::OnNativeCheck(wxCommandEvent& event)
{
    m_native = event.IsChecked();
    // The resolution can be typed only in grid mode with Native off, the same rule as in
    // OnModeRadio.
    m_gridResolutionText->Enable(!m_native && !m_singleFileMode);
    event.Skip();
}

// SetValue changes the button without sending an event, so the event is made here. ProcessEvent
// runs OnModeRadio before it returns, and the caller finds both m_singleFileMode and the enabled
// controls up to date.
void MainFrame::SelectMode(bool singleFile)
{
    wxRadioButton* radio = singleFile ? m_singleFileRadio : m_gridRadio;
    radio->SetValue(true);
    // As a click on the radio button does it.
    wxCommandEvent selected(wxEVT_RADIOBUTTON, radio->GetId());
    selected.SetEventObject(radio);
    selected.SetInt(1);
    GetEventHandler()->ProcessEvent(selected);
}

// Runs whenever the toolkit refreshes the state of its controls, so the settings follow the boxes
// while the user types; a number box that cannot be parsed leaves its setting as it was. The tile
// folder and the output file are needed in both modes, the HGT file only for a single file.
void MainFrame::OnUpdateExecute(wxUpdateUIEvent& event)
{
    TransferDataFromWindow();
    event.Enable(!m_hgtFolder.empty() && !m_outputFile.empty() &&
                 (!m_singleFileMode || !m_hgtFile.empty()));
}

// Shared by the Quit button, the menu item and Escape. Close sends a close event, so these and the
// title bar's close box all pass through OnClose.
void MainFrame::OnQuit(wxCommandEvent&)
{
    Close();
}

void MainFrame::OnClose(wxCloseEvent& event)
{
    // Skipping passes the event on to the default handler, which destroys the window; without it
    // the window would stay open.
    event.Skip();
}

void MainFrame::OnMenuOpen(wxMenuEvent& event)
{
    ++m_openMenus;
    event.Skip();
}

void MainFrame::OnMenuClose(wxMenuEvent& event)
{
    // Held at zero when a close arrives without its open. From -1 the next open would bring the
    // count to 0, and Escape on that open menu would quit the program.
    m_openMenus = std::max(0, m_openMenus - 1);
    event.Skip();
}

void MainFrame::OnCharHook(wxKeyEvent& event)
{
    // Escape on an open menu is the menu's: it closes the menu, not the
    // window. One pressed in another window of the program (the preview)
    // is that window's.
    wxWindow* const from = dynamic_cast<wxWindow*>(event.GetEventObject());
    if (from && wxGetTopLevelParent(from) != this)
    {
        event.Skip();
        return;
    }
    if (IsShownOnScreen() && event.GetKeyCode() == WXK_ESCAPE && m_openMenus == 0)
    {
        // Queued and not handled here, so the window closes only after this key event is finished.
        // The queue keeps its own copy of the event. Returning without Skip uses up the key.
        wxCommandEvent quit(wxEVT_MENU, wxID_EXIT);
        AddPendingEvent(quit);
        return;
    }
    event.Skip();
}

void MainFrame::FitNumberBoxes()
{
    // At least 80 pixels, and wide enough for the longest value a user types
    // in practice. GTK knows an entry's frame only once it is on the screen,
    // so this is done once the window has been shown, and again whenever it
    // is shown (a no-op once the boxes are wide enough).
    bool changed = false;
    for (wxTextCtrl* box : {m_topLatitudeText, m_leftLongitudeText, m_bottomLatitudeText,
                            m_rightLongitudeText, m_gridResolutionText})
    {
        // GetSizeFromTextSize adds the entry's frame to the text's width. If the text takes 84
        // pixels and the frame 18, the first call raises the minimum from 80 to 102; the next
        // finds 102 no larger than 102 and changes nothing. A box never shrinks here.
        const int width = std::max(80, box->GetSizeFromTextSize(box->GetTextExtent("-179.000001").x).x);
        if (width > box->GetMinSize().x)
        {
            box->SetMinSize(wxSize(width, -1));
            changed = true;
        }
    }
    if (changed)
    {
        // New minimum sizes count only at the next fit, and the panel goes first because the frame
        // is fitted around it.
        m_panel->GetSizer()->Fit(m_panel);
        GetSizer()->Fit(this);
    }
}

void MainFrame::OnShow(wxShowEvent& event)
{
    if (event.IsShown())
    {
        FitNumberBoxes();
        // Measures once more after the pending events, when GTK may have learnt the entries'
        // frames.
        CallAfter(&MainFrame::FitNumberBoxes);
        Raise();
        Refresh();
    }
    event.Skip();
}

void MainFrame::OnAbout(wxCommandEvent&)
{
    const MainApp& app = wxGetApp();
    // m_splash keeps its initial false, so this box has its OK button, starts no timer and stays
    // until the user closes it. The texts are the same ones the splash shows.
    AboutDialog about(this, app.m_applicationName, app.m_versionText, app.m_copyrightText,
                      app.m_licenceText, app.m_buildNote, app.m_aboutNote);
    about.ShowModal();
}
