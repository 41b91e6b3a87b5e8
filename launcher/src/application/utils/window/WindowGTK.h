#pragma once
// WindowGTK: the progress window in GTK 3: a progress bar, a status line with a spinner and a
// "Cancel" button. The window lives on a GUI thread of its own; the setters, from any thread,
// store the value under the mutex and hand it to the GUI thread as an idle callback. Pending
// callbacks are coalesced, one per kind at most, and read the latest value when they run.
// Without a display the window stays headless: setters store, nothing is shown, no cancel.
//
// Own it by a std::shared_ptr (std::make_shared): showWindow keeps a weak reference to it.
// Install the cancel callback before showWindow; it runs on the GUI thread.
#include "application/utils/window/Window.h"
#include "utils/support/ThreadAnnotations.h"

#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

struct _GtkWidget;
using GtkWidget = _GtkWidget;

class WindowGTK : public Window, public std::enable_shared_from_this<WindowGTK> {
public:
    WindowGTK() = default;
    ~WindowGTK() override;

    void setProgress(double percent) override;
    void setProgressText(const std::string& text) override;
    void setStatusText(const std::string& text) override;
    void showWindow() override;
    void setIndeterminate(bool on) override;
    void closeWindow() override;
    bool cancel() override;

    // Test seams.
    struct IdleCounts {
        int pending = 0;      // scheduled idle callbacks that have not run yet
        int mostPending = 0;  // the highest `pending` ever reached
        std::uint64_t scheduled = 0;
    };
    IdleCounts idleCountsForTesting();

    // What the widgets show, read on the GUI thread. `built` is false when there is no window
    // (not shown, closed or headless). With `afterPaint` the answer waits until the window has
    // drawn itself anew.
    struct Probe {
        bool built = false;
        double fraction = 0;
        std::string progressText;
        std::string label;
        bool visible = false;
        bool spinning = false;
        unsigned long xid = 0;         // the toplevel's X window
        int cancelX = 0, cancelY = 0;  // the centre of "Cancel" on the screen
    };
    std::future<Probe> probeForTesting(bool afterPaint = false);

private:
    enum Idle : unsigned { ProgressIdle = 1, ProgressTextIdle = 2, StatusTextIdle = 4, CloseIdle = 8, ProbeIdle = 16 };

    void guiThreadMain(std::weak_ptr<WindowGTK> self);
    void buildWindow() REQUIRES(mutex);
    // Schedules the idle callback of `kind` unless one is pending or there is no GUI loop.
    void schedule(Idle kind, int (*callback)(void*)) REQUIRES(mutex);
    // Marks the idle of `kind` as run.
    void ran(Idle kind) REQUIRES(mutex);
    // Removes every idle callback still queued for this object and answers open probes.
    void dropPendingIdles() REQUIRES(mutex);
    Probe readWidgets() REQUIRES(mutex);

    static int applyProgress(void* data);
    static int applyProgressText(void* data);
    static int applyStatusText(void* data);
    static int closeOnGuiThread(void* data);
    static int answerProbes(void* data);
    static void answerPaintedProbes(void* clock, void* data);
    static void onDestroy(GtkWidget* widget, void* data);
    static int onCloseRequest(GtkWidget* widget, void* event, void* data);
    static void onCancelClicked(GtkWidget* button, void* data);

    // The widgets belong to the GUI thread.
    GtkWidget* window = nullptr;
    GtkWidget* label = nullptr;
    GtkWidget* progressBar = nullptr;
    std::thread guiThread;
    util::Mutex mutex;
    bool shown GUARDED_BY(mutex) = false;
    bool destroyed = false;
    double progress GUARDED_BY(mutex) = 0;
    std::string progressText GUARDED_BY(mutex);
    std::string statusText GUARDED_BY(mutex);

    GtkWidget* spinner = nullptr;
    GtkWidget* cancelButton = nullptr;
    // GTK could not be initialised: nothing is scheduled.
    bool headless GUARDED_BY(mutex) = false;
    unsigned pendingIdles GUARDED_BY(mutex) = 0;
    IdleCounts idleCounts GUARDED_BY(mutex);
    std::vector<std::promise<Probe>> probes GUARDED_BY(mutex);
    std::vector<std::promise<Probe>> paintedProbes GUARDED_BY(mutex);
    unsigned long paintHandler = 0;  // on the GUI thread
};
