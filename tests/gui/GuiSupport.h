#ifndef KV_GUI_SUPPORT_H
#define KV_GUI_SUPPORT_H

#include <functional>

#include <wx/window.h>

#include "MainFrame.h"

/// The application's main window.
MainFrame* Frame();

/// Lets the event loop run for about `ms` milliseconds (timers, idle
/// updates, simulated input).
void Pump(int ms = 50);

/// Pumps until `done` holds or `ms` have passed; returns `done()`.
bool PumpUntil(const std::function<bool()>& done, int ms = 5000);

/// Sends the idle-time UI update to the main window now.
void UpdateUI();

/// Runs `action` once a modal dialog has opened (checked by `isOpen`), from
/// a timer, so that a test can act on a dialog shown by the code under test.
void WhenOpen(const std::function<bool()>& isOpen, const std::function<void()>& action);

#include <wx/testing.h>

/// A wxTEST_DIALOG expectation that hands the dialog to `answer`, which
/// may look at it and returns what ShowModal is to return.
template <class T>
class ExpectDialog : public wxExpectModalBase<T, ExpectDialog<T>>
{
public:
    explicit ExpectDialog(std::function<int(T&)> answer) : m_answer(std::move(answer)) {}

protected:
    int OnInvoked(T* dialog) const override { return m_answer(*dialog); }

private:
    std::function<int(T&)> m_answer;
};

#endif
