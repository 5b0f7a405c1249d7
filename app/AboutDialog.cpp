// The About box, also shown as the start-up splash.
#include "AboutDialog.h"

#include <wx/sizer.h>
#include <wx/statbmp.h>

#include "Resources.h"

// Builds a modal dialog of coloured text lines over a stretched picture, used both as an About box
// and as a splash that closes itself. The constructor lays everything out and creates the timer
// without starting it, so the caller can still set m_splash before ShowModal. OnInitDialog reads
// that flag as the dialog opens: a splash loses its OK button and starts a one-shot timer, whose
// event brings OnTimer to end the modal loop. Without the flag the dialog waits for the user.
const char* const AboutDialog::kMakerAddress = "www.perendal.example";
const int AboutDialog::ID_SPLASH_TIMER = wxNewId();

// The table copies the timer's identifier when it is built at start-up, so ID_SPLASH_TIMER must
// stay defined above it.
wxBEGIN_EVENT_TABLE(AboutDialog, wxDialog)
    EVT_INIT_DIALOG(AboutDialog::OnInitDialog)
    EVT_TIMER(AboutDialog::ID_SPLASH_TIMER, AboutDialog::OnTimer)
wxEND_EVENT_TABLE()

wxString AboutBuildLine(const wxString& suffix)
{
    // What this binary was built for, so the About box never says otherwise.
#if defined(__WXMSW__)
    wxString line = "  Build: Windows";
#elif defined(__APPLE__)
    wxString line = "  Build: macOS";
#elif defined(__linux__)
    wxString line = "  Build: Linux";
#else
    wxString line = "  Build: Unix";
#endif
#if wxUSE_UNICODE
    line += "-unicode";
#endif
#if defined(__x86_64__) || defined(_M_X64)
    // At most one architecture is added, and none for a processor not listed. The suffix follows
    // without a separator: a Unicode build for 64-bit ARM Linux with the suffix "-test" gives "
    // Build: Linux-unicode-arm64-test".
    line += "-x64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    line += "-arm64";
#elif defined(__i386__) || defined(_M_IX86)
    line += "-x86";
#endif
    return line + suffix;
}

AboutDialog::AboutDialog(wxWindow* parent, wxString applicationName, wxString nameVersion,
                         wxString copyright, wxString licence, wxString buildSuffix,
                         wxString extraLine)
    : wxDialog(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE, "dialog"),
      m_splash(false),
      m_versionLabel(nullptr),
      m_copyrightLabel(nullptr),
      m_licenceLabel(nullptr),
      m_buildLabel(nullptr),
      m_panel(nullptr),
      m_timer(nullptr),
      m_okButton(nullptr)
{
    m_buildInfo = AboutBuildLine(buildSuffix);
    m_nameVersion = nameVersion;
    m_copyright = copyright;
    m_licence = licence;
    m_extraLine = extraLine;

    wxBoxSizer* dialogSizer = new wxBoxSizer(wxHORIZONTAL);
    // AddLine makes its lines children of m_panel, so the panel must exist before the first call.
    m_panel = new wxImagePanel(this);
    dialogSizer->Add(m_panel, 1, wxEXPAND | wxALL, 0);

    wxBoxSizer* panelSizer = new wxBoxSizer(wxVERTICAL);
    // Two columns, filled row by row: the icon and the title lines, then the logo and the maker
    // lines.
    wxFlexGridSizer* grid = new wxFlexGridSizer(0, 2, 0, 0);
    grid->SetFlexibleDirection(wxBOTH);
    panelSizer->Add(grid, 0, wxALIGN_CENTRE | wxTOP | wxRIGHT, 10);

    wxStaticBitmap* icon = new wxStaticBitmap(m_panel, wxID_ANY, kvResourceBitmap("programiconbmp"),
                                              wxDefaultPosition, wxDefaultSize, 0, "staticBitmap");
    icon->SetMinSize(wxSize(32, 32));
    grid->Add(icon, 0, wxALIGN_CENTRE | wxALL, 15);

    wxBoxSizer* titleColumn = new wxBoxSizer(wxVERTICAL);
    m_versionLabel = AddLine(m_nameVersion, wxColour(255, 255, 0), 10, wxFONTWEIGHT_BOLD);
    titleColumn->Add(m_versionLabel, 0, wxTOP, 5);
    m_buildLabel = AddLine(m_buildInfo, wxColour(200, 200, 0), 6, wxFONTWEIGHT_NORMAL);
    titleColumn->Add(m_buildLabel, 0, wxTOP, 4);
    grid->Add(titleColumn, 0, wxALL, 10);

    wxStaticBitmap* logo = new wxStaticBitmap(m_panel, wxID_ANY, kvResourceBitmap("makerlogo"),
                                              wxDefaultPosition, wxDefaultSize, 0, "staticBitmap");
    logo->SetMinSize(wxSize(60, 62));
    grid->Add(logo, 0, wxALIGN_CENTRE_HORIZONTAL | wxLEFT | wxRIGHT, 20);

    const wxColour makerBlue(0, 128, 255);
    wxBoxSizer* makerColumn = new wxBoxSizer(wxVERTICAL);
    makerColumn->Add(AddLine("by PERENDAL SOFTWARE", makerBlue, 8, wxFONTWEIGHT_NORMAL), 0, wxBOTTOM, 5);
    makerColumn->Add(AddLine(kMakerAddress, makerBlue, 8, wxFONTWEIGHT_NORMAL), 0, wxBOTTOM, 5);
    m_copyrightLabel = AddLine(m_copyright, makerBlue, 8, wxFONTWEIGHT_NORMAL);
    makerColumn->Add(m_copyrightLabel, 0, wxBOTTOM, 0);
    grid->Add(makerColumn, 1, wxALIGN_CENTRE_HORIZONTAL | wxLEFT | wxRIGHT | wxBOTTOM, 15);

    const long centred = wxALIGN_CENTRE_HORIZONTAL | wxALIGN_CENTRE_VERTICAL;
    // An empty extra line adds neither a control nor a gap.
    if (!m_extraLine.empty())
        panelSizer->Add(AddLine(m_extraLine, makerBlue, 8, wxFONTWEIGHT_NORMAL, centred), 1,
                        wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    // The line is stretched to the panel's width, so the centring has to come from the control's
    // own style, not from the sizer.
    m_licenceLabel = AddLine(m_licence, wxColour(0, 187, 85), 8, wxFONTWEIGHT_NORMAL, centred);
    panelSizer->Add(m_licenceLabel, 1, wxEXPAND | wxALL, 10);

    m_okButton = new wxButton(m_panel, wxID_OK, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                              0, wxDefaultValidator, "button");
    wxStdDialogButtonSizer* buttons = new wxStdDialogButtonSizer;
    buttons->AddButton(m_okButton);
    buttons->Realize();
    panelSizer->Add(buttons, 1, wxALIGN_CENTRE | wxALL, 10);

    m_panel->SetBitmap(kvResourceBitmap("aboutback"));
    m_panel->SetStretch(true);

    m_panel->SetSizer(panelSizer);
    m_panel->Layout();
    // Sizes are settled from the inside out: the panel takes the size its contents need, the
    // dialog then fits around the panel, and only after that can it be centred.
    panelSizer->Fit(m_panel);
    SetSizer(dialogSizer);
    Layout();
    dialogSizer->Fit(this);
    Centre(wxBOTH);

    SetIcons(kvResourceIconBundle("programicon"));   // every size, for sharp icons on any screen
    SetTitle("About " + applicationName + "...");
    m_timer = new wxTimer(this, ID_SPLASH_TIMER);
}

AboutDialog::~AboutDialog()
{
    // The timer is no child window, so the base class does not free it. After a splash OnTimer has
    // already set it to null, and deleting null does nothing. Deleting a label takes it off its
    // parent's list of children, so the base class does not delete it a second time.
    delete m_timer;
    m_timer = nullptr;
    delete m_licenceLabel;
    m_licenceLabel = nullptr;
    delete m_versionLabel;
    m_versionLabel = nullptr;
    delete m_copyrightLabel;
    m_copyrightLabel = nullptr;
    delete m_buildLabel;
    m_buildLabel = nullptr;
}

TransparentStaticText* AboutDialog::AddLine(const wxString& text, const wxColour& colour, int points,
                                            wxFontWeight weight, long alignment)
{
    // The panel owns the line, but the line has no place in the layout until the caller adds it to
    // a sizer.
    TransparentStaticText* line = new TransparentStaticText(m_panel, wxID_ANY, text, wxDefaultPosition,
                                                            wxDefaultSize, wxTRANSPARENT_WINDOW | alignment,
                                                            "staticText");
    line->SetForegroundColour(colour);
    line->SetFont(wxFont(points, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, weight, false,
                         "MS Sans Serif", wxFONTENCODING_DEFAULT));
    return line;
}

void AboutDialog::OnInitDialog(wxInitDialogEvent& event)
{
    if (m_splash)
    {
        m_okButton->Hide();
        // The direction bits are needed as well: the screen flag alone moves nothing.
        Centre(wxCENTRE_ON_SCREEN | wxBOTH);
        m_timer->StartOnce(1000);
    }
    event.Skip();
}

void AboutDialog::OnTimer(wxTimerEvent& event)
{
    m_timer->Stop();
    delete m_timer;
    m_timer = nullptr;
    // Ends the modal loop with the same result as the OK button, so ShowModal returns in
    // MainApp::OnInit and the main window is shown next.
    EndDialog(wxID_OK);
    event.Skip();
}
