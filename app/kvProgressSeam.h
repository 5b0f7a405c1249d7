#ifndef KV_PROGRESS_SEAM_H
#define KV_PROGRESS_SEAM_H

#include <functional>

/// What the window's long jobs (grid exports, Add Heights) show under their
/// progress dialog, observed from outside the window: tests make steps slow
/// enough to click Cancel, count them, and see each value the dialog is
/// given. Nothing is observed unless a test sets an observer.
namespace kvProgressSeam
{
struct Observer
{
    /// Before each step, with its percentage.
    std::function<void(int percent)> beforeStep;
    /// With every value the progress dialog is about to be updated to.
    std::function<void(int percent)> onUpdate;
};

/// Puts `observer` in place; an empty one ends the observing.
void SetObserverForTesting(Observer observer);
/// The observer in place (empty functions when none is).
const Observer& Current();
}

#endif
