// The application object: identity, start-up and the log target.
#include "MainApp.h"

#include <wx/clipbrd.h>
#include <wx/convauto.h>
#include <wx/msgdlg.h>

#include "AboutDialog.h"
#include "KestromeVersion.h"
#include "MainFrame.h"
#include "platform/kvPlatform.h"

#include <string>
#include <vector>

MainApp::MainApp()
    : m_applicationName("Kestrome"),
      m_companyName("Perendal Software"),
      m_versionText(KESTROME_VERSION_TEXT),
      m_copyrightText(wxString::FromUTF8("Copyright \xC2\xA9 2024 Perendal Software")),
      m_licenceText("Freeware: free to use, copy and share."),
      m_buildNote(),
      m_aboutNote()
{
}

namespace
{
std::vector<std::string> g_rawArguments;
}

void MainApp::SetRawArguments(int argc, char** argv)
{
    g_rawArguments.assign(argv, argv + argc);
}

bool MainApp::OnInit()
{
    kvPlatform::UseBytePaths();
    wxConvAuto::SetFallbackEncoding(wxFONTENCODING_SYSTEM);

    SetVendorName(m_companyName);
    SetVendorDisplayName(m_companyName);
    SetAppName(m_applicationName);
    SetAppDisplayName(m_applicationName);

    MainFrame* frame = new MainFrame;
    SetTopWindow(frame);

#ifdef __WXMSW__
    m_busyCursor = wxCursor("c:\\windows\\cursors\\aero_busy.ani", wxBITMAP_TYPE_ANI, 0, 0);
    if (!m_busyCursor.IsOk())
        m_busyCursor = *wxHOURGLASS_CURSOR;
#else
    // No animated cursor file exists here: the stock hourglass directly, as
    // a failed load would also give, without an error box at start-up.
    m_busyCursor = *wxHOURGLASS_CURSOR;
#endif

    wxLog::FlushActive();

    // The About box as a splash: the main window stays hidden until it has
    // closed by itself.
    {
        AboutDialog splash(frame, m_applicationName, m_versionText, m_copyrightText,
                           m_licenceText, m_buildNote, m_aboutNote);
        splash.m_splash = true;
        splash.ShowModal();
    }

    frame->Show(true);

    // A tile or a folder named on the command line, as a file manager's
    // "Open With" passes it: opened as if dropped on the window.
    if (g_rawArguments.size() > 1)
    {
        wxArrayString paths;
        for (std::size_t k = 1; k < g_rawArguments.size(); ++k)
            paths.Add(kvPlatform::PathArgument(g_rawArguments[k].c_str()));
        frame->OpenPaths(paths);
    }
    return true;
}

int MainApp::OnExit()
{
    return wxApp::OnExit();
}

wxAppTraits* MainApp::CreateTraits()
{
    return new MyAppTraits;
}

wxLog* MyAppTraits::CreateLogTarget()
{
    return new MyLogGui;
}

void MyLogGui::DoShowSingleLogMessage(const wxString& message, const wxString& title, int style)
{
    wxWindow* parent = wxTheApp->GetTopWindow();
    if (style & wxICON_ERROR)
    {
        // "Copy" sits on the OK button and "OK" on the Cancel button, which
        // is the default: only a deliberate Copy puts anything on the clipboard.
        wxMessageDialog dialog(parent, message, title, style | wxOK | wxCANCEL | wxCANCEL_DEFAULT);
        dialog.SetOKCancelLabels(wxID_COPY, wxID_OK);
        if (dialog.ShowModal() == wxID_OK && wxTheClipboard->Open())
        {
            wxTheClipboard->SetData(new wxTextDataObject(message));
            wxTheClipboard->Close();
        }
        return;
    }
    wxMessageDialog dialog(parent, message, title, style | wxOK);
    dialog.ShowModal();
}
