#ifndef KV_GUI_SUPPORT_H
#define KV_GUI_SUPPORT_H

#include <functional>

#include <gtest/gtest.h>
#include <wx/window.h>

#include "MainFrame.h"
#include "TestSupport.h"

/// The application's main window.
MainFrame* Frame();

/// A main window of a test's own, shown on the screen; the test destroys it.
MainFrame* NewShownFrame();

/// A test on a main window of its own, shown on the screen, with a folder
/// of its own; the window goes when the test ends (a test that closes it
/// sets `f` to what is left of it, null once it is gone).
class ShownFrameTest : public ::testing::Test
{
protected:
    TempDir dir;
    MainFrame* f = nullptr;
    /// Called before each step of a long job under its progress dialog
    /// (a test may sleep here to make steps slow), and with each value the
    /// dialog is about to show; both emptied after every test.
    void BeforeStep(std::function<void(int percent)> hook);
    void OnProgressUpdate(std::function<void(int percent)> hook);

    void SetUp() override;
    void TearDown() override;
};

/// A shown main window whose tile folder holds one varied tile, N45E006,
/// and whose output is out.csv: where the preview and the map tools start.
class OneTileFrameTest : public ShownFrameTest
{
protected:
    void SetUp() override;
};

/// Selects grid mode in `frame` and types the grid's five boxes.
void TypeGrid(MainFrame* frame, const wxString& top, const wxString& left, const wxString& bottom,
              const wxString& right, const wxString& resolution);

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
#include <wx/toplevel.h>
#include <wx/dialog.h>

/// The first shown top-level window of type T, or null.
template <class T>
T* FindShown()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (T* t = dynamic_cast<T*>(w))
            if (t->IsShown())
                return t;
    return nullptr;
}

/// Runs `action` from inside the next modal dialog's own event loop, about
/// `delayMs` after it was shown: a test acts on a dialog that the code
/// under test opens, as a person would.
void WhenNextModal(const std::function<void(wxDialog*)>& action, int delayMs = 800);

/// Clicks, with the mouse as a person would, the Cancel button of the
/// progress dialog that the code under test shows, once `ready` holds;
/// watched from a timer while it lives.
class CancelProgress
{
public:
    explicit CancelProgress(std::function<bool()> ready = [] { return true; });
    ~CancelProgress();
    CancelProgress(const CancelProgress&) = delete;
    CancelProgress& operator=(const CancelProgress&) = delete;
    bool Clicked() const { return m_clicked; }

private:
    std::function<bool()> m_ready;
    class wxTimer* m_timer;
    bool m_clicked = false;
};

/// Saves what the virtual screen shows to `name` (a PNG) in the screenshot
/// folder and returns its path; empty when it could not.
wxString Screenshot(const wxString& name);

/// Types `text` and presses Return as a person at the keyboard would.
void TypeAndEnter(const wxString& text);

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
