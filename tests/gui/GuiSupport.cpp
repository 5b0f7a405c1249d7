#include "GuiSupport.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/stopwatch.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include "MainApp.h"

MainFrame* Frame()
{
    return static_cast<MainFrame*>(wxTheApp->GetTopWindow());
}

void Pump(int ms)
{
    wxStopWatch sw;
    while (sw.Time() < ms)
    {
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
        Stop();
        auto action = m_action;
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
