#ifndef KV_ABOUT_DIALOG_H
#define KV_ABOUT_DIALOG_H

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/timer.h>

#include "TransparentStaticText.h"
#include "wxImagePanel.h"

/// Who made the program and which build runs, as coloured lines over a
/// picture; also the one-second splash at start-up.
class AboutDialog : public wxDialog
{
public:
    AboutDialog(wxWindow* parent, wxString applicationName, wxString nameVersion,
                wxString copyright, wxString licence, wxString buildSuffix,
                wxString extraLine);
    ~AboutDialog() override;

    bool m_splash;
    TransparentStaticText* m_versionLabel;
    TransparentStaticText* m_copyrightLabel;
    TransparentStaticText* m_licenceLabel;
    TransparentStaticText* m_buildLabel;
    wxImagePanel* m_panel;
    wxTimer* m_timer;
    wxButton* m_okButton;
    wxString m_buildInfo;
    wxString m_nameVersion;
    wxString m_copyright;
    wxString m_licence;
    wxString m_extraLine;

    /// The maker's web address shown on the fifth line.
    static const char* const kMakerAddress;
    /// The timer's identifier, routed by the event table.
    static const int ID_SPLASH_TIMER;

    void OnInitDialog(wxInitDialogEvent& event);
    void OnTimer(wxTimerEvent& event);

private:
    TransparentStaticText* AddLine(const wxString& text, const wxColour& colour, int points,
                                   wxFontWeight weight, long alignment = 0);

    wxDECLARE_EVENT_TABLE();
};

/// "  Build: " with the platform, character set and architecture this
/// program was built for, then `suffix` ("  Build: Linux-unicode-x64").
wxString AboutBuildLine(const wxString& suffix);

#endif
