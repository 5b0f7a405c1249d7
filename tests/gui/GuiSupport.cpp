// What the GUI tests share: the shown frame, pumping the event loop, dialogs.
#include "GuiSupport.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/stopwatch.h>
#include <wx/timer.h>
#include <wx/utils.h>
#include <wx/filename.h>
#include <wx/uiaction.h>
#include <wx/process.h>

#include <wx/modalhook.h>
#include <wx/progdlg.h>

#include "MainApp.h"
#include "kvProgressSeam.h"

// Lets tests drive real windows: it creates and destroys the frame, runs the event loop by hand,
// and acts on dialogs while the code under test is blocked in them. Pump and PumpUntil serve
// events in short passes, and most of the other helpers rely on them. WhenOpen and WhenNextModal
// must be called before the dialog opens; each leaves a one-shot object that runs the action from
// the event loop and deletes itself. The progress hooks live in one observer shared by the
// process, which TearDown clears.
MainFrame* Frame()
{
    return static_cast<MainFrame*>(wxTheApp->GetTopWindow());
}

MainFrame* NewShownFrame()
{
    MainFrame* frame = new MainFrame;
    frame->Show();
    // Waits for the default limit at most and returns the frame even if it has not appeared by
    // then.
    PumpUntil([frame] { return frame->IsShownOnScreen(); });
    return frame;
}

void ShownFrameTest::SetUp()
{
    f = NewShownFrame();
}

void ShownFrameTest::TearDown()
{
    // Hooks often capture locals of the test body, which are gone by now, so they are dropped
    // before any more events run.
    kvProgressSeam::SetObserverForTesting({});
    if (f)
        f->Destroy();   // its own windows (a preview) go with it
    // Destroy only schedules the frame's deletion; the idle processing in Pump carries it out.
    Pump(50);
}

void Pump(int ms)
{
    wxStopWatch sw;
    while (sw.Time() < ms)
    {
        // The true argument makes a nested Yield return quietly instead of raising an assertion.
        wxTheApp->Yield(true);
        wxTheApp->ProcessIdle();
        wxMilliSleep(5);
    }
}

bool PumpUntil(const std::function<bool()>& done, int ms)
{
    wxStopWatch sw;
    while (!done() && sw.Time() < ms)
    {
        wxTheApp->Yield(true);
        wxTheApp->ProcessIdle();
        wxMilliSleep(5);
    }
    // Asks once more, so a condition met during the last pass still counts. done may therefore run
    // many times and should have no side effects.
    return done();
}

void UpdateUI()
{
    Frame()->UpdateWindowUI(wxUPDATE_UI_RECURSE);
}

namespace
{
class WaitTimer : public wxTimer
{
public:
    WaitTimer(std::function<bool()> isOpen, std::function<void()> action)
        : m_isOpen(std::move(isOpen)), m_action(std::move(action)) {}
    void Notify() override
    {
        if (!m_isOpen())
            return;
        // Stops first, since the action may run an event loop of its own and a second tick would
        // queue it again.
        Stop();
        auto action = m_action;
        // Deferred until Notify has returned, because the timer must not be deleted inside its own
        // notification.
        wxTheApp->CallAfter([this, action] {
            action();
            delete this;
        });
    }

private:
    std::function<bool()> m_isOpen;
    std::function<void()> m_action;
};
}

void WhenOpen(const std::function<bool()>& isOpen, const std::function<void()>& action)
{
    (new WaitTimer(isOpen, action))->Start(50);
}

wxString Screenshot(const wxString& name)
{
    const wxString folder = "/tmp/kestrome-screenshots";
    wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    const wxString path = folder + "/" + name;
    Pump(150);   // let the last paint reach the screen
    // Taken by another process while this one goes on serving its windows.
    wxProcess* process = new wxProcess;
    process->Redirect();
    const long pid = wxExecute(wxString::Format("import -window root %s", path), wxEXEC_ASYNC, process);
    if (pid <= 0)
        return wxString();
    // Polls for the process to end, for ten seconds at most; the file's existence then decides the
    // result.
    PumpUntil([pid] { return !wxProcess::Exists(pid); }, 10000);
    return wxFileName::FileExists(path) ? path : wxString();
}

void TypeAndEnter(const wxString& text)
{
    wxUIActionSimulator sim;
    sim.Text(text.utf8_str());
    // Gives the typed characters time to arrive before Return is sent.
    Pump(300);
    sim.Char(WXK_RETURN);
    Pump(100);
}

namespace
{
class NextModalHook : public wxModalDialogHook
{
public:
    NextModalHook(std::function<void(wxDialog*)> action, int delayMs)
        : m_action(std::move(action)), m_delayMs(delayMs) { Register(); }

protected:
    int Enter(wxDialog* dialog) override
    {
        // One dialog only: a later one, even one opened by the action, passes this hook by.
        Unregister();
        // Copies are needed because Pump in the first call can run the second, which deletes this
        // hook before the action starts.
        auto action = m_action;
        const int delay = m_delayMs;
        // Runs once the dialog's modal loop is going.
        wxTheApp->CallAfter([action, delay, dialog] {
            Pump(delay);
            action(dialog);
        });
        wxTheApp->CallAfter([this] { delete this; });
        return wxID_NONE;   // show it for real
    }
    void Exit(wxDialog*) override {}

private:
    std::function<void(wxDialog*)> m_action;
    int m_delayMs;
};
}

void WhenNextModal(const std::function<void(wxDialog*)>& action, int delayMs)
{
    new NextModalHook(action, delayMs);
}

void ShownFrameTest::BeforeStep(std::function<void(int percent)> hook)
{
    // Starts from the current observer so that a hook set with OnProgressUpdate is kept.
    kvProgressSeam::Observer observer = kvProgressSeam::Current();
    observer.beforeStep = std::move(hook);
    kvProgressSeam::SetObserverForTesting(std::move(observer));
}

void ShownFrameTest::OnProgressUpdate(std::function<void(int percent)> hook)
{
    kvProgressSeam::Observer observer = kvProgressSeam::Current();
    observer.onUpdate = std::move(hook);
    kvProgressSeam::SetObserverForTesting(std::move(observer));
}

CancelProgress::CancelProgress(std::function<bool()> ready) : m_ready(std::move(ready)), m_timer(new wxTimer)
{
    m_timer->Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        auto* progress = FindShown<wxGenericProgressDialog>();
        wxWindow* cancel = progress ? progress->FindWindow(wxID_CANCEL) : nullptr;
        // m_ready is asked only once the button is on screen, and again at each tick until it
        // agrees. m_clicked limits the object to one click.
        if (m_clicked || !cancel || !cancel->IsShownOnScreen() || !m_ready())
            return;
        m_clicked = true;
        const wxRect r = cancel->GetScreenRect();
        wxUIActionSimulator sim;
        sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
        sim.MouseClick();
    });
    m_timer->Start(200);
}

CancelProgress::~CancelProgress()
{
    m_timer->Stop();
    delete m_timer;
}

void TypeGrid(MainFrame* frame, const wxString& top, const wxString& left, const wxString& bottom,
              const wxString& right, const wxString& resolution)
{
    // Fills the boxes themselves, whereas GridTest sets the fields and transfers them.
    frame->SelectMode(false);
    frame->m_topLatitudeText->SetValue(top);
    frame->m_leftLongitudeText->SetValue(left);
    frame->m_bottomLatitudeText->SetValue(bottom);
    frame->m_rightLongitudeText->SetValue(right);
    frame->m_gridResolutionText->SetValue(resolution);
}

void OneTileFrameTest::SetUp()
{
    ShownFrameTest::SetUp();
    ASSERT_TRUE(wxFileName::Mkdir(dir.File("tiles")));
    // Heights lie between 200 and 1899. For i = j = 1200 the sum is 9600, the remainder 1100 and
    // the height 1300.
    ASSERT_TRUE(WriteTile(dir.File("tiles/N45E006.hgt"), 1201, [](int i, int j) { return 200 + (i * 3 + j * 5) % 1700; }));
    f->m_hgtFolderText->SetValue(dir.File("tiles"));
    f->m_outputFileText->SetValue(dir.File("out.csv"));
}
