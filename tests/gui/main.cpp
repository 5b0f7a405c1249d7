// The GUI suite: the real application object runs its real start-up, then
// the tests run from inside its event loop, so modal dialogs, idle updates
// and simulated input behave as they do for a user.
#include <gtest/gtest.h>

#include <cstdlib>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/window.h>

#include "MainApp.h"

wxIMPLEMENT_APP_NO_MAIN(MainApp);

namespace
{
int g_result = 1;

// A failed toolkit assertion is a failed test, not a dialog waiting for a user.
void FailOnAssert(const wxString& file, int line, const wxString& func,
                  const wxString& cond, const wxString& msg)
{
    ADD_FAILURE_AT(file.utf8_str().data(), line)
        << "wx assertion in " << func.utf8_str().data() << ": " << cond.utf8_str().data()
        << " " << msg.utf8_str().data();
}
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();   // test discovery needs no display

    // No test reaches an outside host: a download that no test points at a
    // server of its own asks the discard port of the loopback, where
    // nobody listens, and fails at once.
    setenv("KESTROME_MIRROR", "http://127.0.0.1:9/", 0);
    // The tests' servers are on the loopback: no proxy stands between.
    for (const char* proxy : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
        unsetenv(proxy);
    wxSetAssertHandler(FailOnAssert);
    if (!wxEntryStart(argc, argv))
        return 2;
    if (!wxTheApp->CallOnInit())
        return 3;
    wxTheApp->CallAfter([] {
        g_result = RUN_ALL_TESTS();
        if (wxWindow* top = wxTheApp->GetTopWindow())
            top->Destroy();
        wxTheApp->ExitMainLoop();
    });
    wxTheApp->OnRun();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return g_result;
}
