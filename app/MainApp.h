#ifndef KV_MAIN_APP_H
#define KV_MAIN_APP_H

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/cursor.h>
#include <wx/generic/logg.h>
#include <wx/log.h>
#include <wx/string.h>

/// The application object: identity texts, the busy cursor, the log target
/// and the start-up sequence.
class MainApp : public wxApp
{
public:
    MainApp();

    wxString m_applicationName;
    wxString m_companyName;
    wxString m_versionText;
    wxString m_copyrightText;
    wxString m_licenceText;
    wxString m_buildNote;
    wxString m_aboutNote;
    wxCursor m_busyCursor;

    /// The command line as the system gave it, bytes untouched: the entry
    /// point hands it over before the toolkit converts it by the locale.
    static void SetRawArguments(int argc, char** argv);

    bool OnInit() override;
    int OnExit() override;
    wxAppTraits* CreateTraits() override;
};

wxDECLARE_APP(MainApp);

/// Application traits whose only job is to create the log target.
class MyAppTraits : public wxGUIAppTraits
{
public:
    wxLog* CreateLogTarget() override;
};

/// The log target: one pending message is shown in a message box, and an
/// error box offers to copy its text.
class MyLogGui : public wxLogGui
{
public:
    void DoShowSingleLogMessage(const wxString& message, const wxString& title,
                                int style) override;
};

#endif
