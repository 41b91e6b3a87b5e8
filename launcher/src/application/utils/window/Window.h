#pragma once
// Window: the progress window as the update run sees it. The run reports progress and status
// from any thread; the user cancels through the window, which runs the cancel callback.
//
//     auto window = std::make_shared<WindowGTK>();
//     window->setCancelCallback([] { /* stop the update */ });
//     window->showWindow();
//     window->setProgress(40);
//     if (window->isCancelled()) ...
//     window->closeWindow();
#include <atomic>
#include <functional>
#include <string>

class Window {
public:
    Window() = default;
    virtual ~Window() = default;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Progress in percent (0 to 100); only an increase is shown.
    virtual void setProgress(double percent) = 0;
    // The text inside the progress bar.
    virtual void setProgressText(const std::string& text) = 0;
    // The status line beside the spinner.
    virtual void setStatusText(const std::string& text) = 0;
    virtual void showWindow() = 0;
    virtual void setIndeterminate(bool on) = 0;
    // Closes the window and waits for it to be gone.
    virtual void closeWindow() = 0;
    // Runs the cancel callback and tells the user; true when the update is to stop.
    virtual bool cancel() = 0;

    // The callback that cancel() runs (replaces the previous one).
    void setCancelCallback(const std::function<void()>& callback);
    // The user asked to stop: cancelled becomes the result of cancel().
    void requestCancel();
    [[nodiscard]] bool isCancelled() const;

protected:
    std::function<void()> cancelCallback;
    std::atomic<bool> cancelled{false};
};
