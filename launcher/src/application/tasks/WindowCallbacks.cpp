/*
 * Joins an update run to the progress window: one function resets the window before the run, the
 * other returns closures that pass values on and ask the window about cancelling.
 */
#include "application/tasks/WindowCallbacks.h"

void prepareProgressWindow(Window& window, const std::string& progressText) {
    window.showWindow();
    window.setProgress(0.0);
    window.setProgressText(progressText);
    window.setStatusText("");
}

updating::UpdateCallbacks makeWindowCallbacks(Window& window) {
    updating::UpdateCallbacks callbacks;
    callbacks.progress = [&window](double value) {
        if (value < 0) {
            window.setIndeterminate(true);
            return;
        }
        // Activity mode ends first, so a value that follows a negative one shows as progress
        // again.
        window.setIndeterminate(false);
        window.setProgress(value);
    };
    callbacks.status = [&window](const std::string& text) { window.setStatusText(text); };
    callbacks.shouldAbort = [&window] { return window.isCancelled(); };
    return callbacks;
}
