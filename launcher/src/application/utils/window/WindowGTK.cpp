/*
 * Runs a GTK window on its own thread and feeds it from other threads. showWindow starts
 * guiThreadMain, which builds the widgets and stays in gtk_main; setters save a value and queue an
 * idle callback that copies it into a widget. closeWindow queues closeOnGuiThread, which destroys
 * the window and quits the loop, and then waits for the thread. The shown flag gates this traffic:
 * before showWindow and after closeWindow, setters do nothing and probes get an empty answer. The
 * mutex must not be held while waiting for the GUI thread, whose callbacks take it too.
 */
#include "application/utils/window/WindowGTK.h"

#include "application/utils/window/X11WindowId.h"

#include "utils/logging/LogMessage.h"
#include "utils/sentry/BreadcrumbLog.h"
#include "utils/threadpool/ThreadName.h"

#include <gtk/gtk.h>

#undef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE "WindowGTK"

namespace {

// The pointer handed to GLib must be a WindowGTK*, not a base pointer, because a void* has to be
// cast back to the type it came from.
WindowGTK* self(void* data) {
    return static_cast<WindowGTK*>(data);
}

}  // namespace

WindowGTK::~WindowGTK() {
    closeWindow();
}

void WindowGTK::setProgress(double percent) {
    util::MutexLock lock(mutex);
    // Progress starts at 0 and only rises: after 40, a call with 30 or another 40 changes nothing
    // and queues nothing.
    if (!shown || !(percent > progress)) return;  // also drops NaN
    progress = percent;
    schedule(ProgressIdle, &WindowGTK::applyProgress);
}

void WindowGTK::setProgressText(const std::string& text) {
    util::MutexLock lock(mutex);
    if (!shown) return;
    progressText = text;
    schedule(ProgressTextIdle, &WindowGTK::applyProgressText);
}

void WindowGTK::setStatusText(const std::string& text) {
    util::MutexLock lock(mutex);
    if (!shown) return;
    statusText = text;
    schedule(StatusTextIdle, &WindowGTK::applyStatusText);
}

void WindowGTK::showWindow() {
    {
        util::MutexLock lock(mutex);
        if (shown) return;
    }
    // weak_from_this gives an empty pointer when no shared_ptr owns the object, where
    // shared_from_this would throw.
    std::weak_ptr<WindowGTK> weak = weak_from_this();
    if (weak.expired()) {
        LOGGING_LOG(Error) << "The GTK window is not owned by a shared pointer, not showing it";
        return;
    }
    guiThread = std::thread(&WindowGTK::guiThreadMain, this, std::move(weak));
    LOGGING_LOG(Info) << "Showing GTK window";
    util::MutexLock lock(mutex);
    shown = true;
}

void WindowGTK::setIndeterminate(bool) {}

void WindowGTK::closeWindow() {
    {
        util::MutexLock lock(mutex);
        if (!shown) return;
        // Cleared under the same lock that queues the close, so no setter can queue an update
        // behind it and a second closeWindow returns at once.
        shown = false;
        schedule(CloseIdle, &WindowGTK::closeOnGuiThread);
    }
    // A thread cannot join itself, which would happen when the cancel callback closes the window.
    // The lock is already released here, because closeOnGuiThread needs it before the loop can
    // end.
    if (guiThread.get_id() == std::this_thread::get_id())
        guiThread.detach();  // called from the GUI thread itself: it ends once the loop quits
    else if (guiThread.joinable())
        guiThread.join();
    LOGGING_LOG(Info) << "Closing the window";
}

bool WindowGTK::cancel() {
    // Called without the mutex, so the callback may itself use the setters or closeWindow. If it
    // closes the window, the status text below is ignored.
    if (cancelCallback) cancelCallback();
    setStatusText("Cancelling Update");
    return true;
}

void WindowGTK::guiThreadMain(std::weak_ptr<WindowGTK> weak) {
    threadpool::setCurrentThreadName("WindowGTK::WindowThread");
    // This reference keeps the object alive while the loop and its callbacks use it. It is
    // declared before the final lock, so the mutex is released before the object can be destroyed
    // here.
    std::shared_ptr<WindowGTK> strong = weak.lock();
    if (!strong) return;

    // gtk_init would end the process without a display; the update goes on without a window.
    if (!gtk_init_check(nullptr, nullptr)) {
        SENTRY_LOG(Error, Update) << "Unable to initialise GTK, running the update without a window";
        util::MutexLock lock(mutex);
        headless = true;
        // No loop will run, so idles queued since showWindow are removed and waiting probes get an
        // empty answer instead of hanging.
        dropPendingIdles();
        return;
    }
    {
        util::MutexLock lock(mutex);
        buildWindow();
        gtk_widget_show_all(window);
        gdk_display_flush(gtk_widget_get_display(window));
    }
    gtk_main();

    util::MutexLock lock(mutex);
    dropPendingIdles();  // none is left behind to reach this object after it is gone
}

void WindowGTK::buildWindow() {
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_window_set_wmclass(GTK_WINDOW(window), "Tundrel Launcher", "tundrel-launcher");
    G_GNUC_END_IGNORE_DEPRECATIONS
    gtk_window_set_default_size(GTK_WINDOW(window), 250, 100);
    gtk_window_set_gravity(GTK_WINDOW(window), GDK_GRAVITY_CENTER);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    g_signal_connect(window, "destroy", G_CALLBACK(&WindowGTK::onDestroy), this);
    g_signal_connect(window, "delete-event", G_CALLBACK(&WindowGTK::onCloseRequest), this);

    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 5);
    gtk_container_add(GTK_CONTAINER(window), column);

    progressBar = gtk_progress_bar_new();
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(progressBar), 0);
    // Until setProgressText supplies a text, GTK shows the fraction as a percentage here.
    gtk_progress_bar_set_show_text(GTK_PROGRESS_BAR(progressBar), TRUE);
    gtk_container_add(GTK_CONTAINER(column), progressBar);

    GtkWidget* statusRow = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_widget_set_halign(statusRow, GTK_ALIGN_CENTER);
    gtk_container_add(GTK_CONTAINER(column), statusRow);
    label = gtk_label_new(nullptr);
    gtk_container_add(GTK_CONTAINER(statusRow), label);
    spinner = gtk_spinner_new();
    gtk_spinner_start(GTK_SPINNER(spinner));
    gtk_container_add(GTK_CONTAINER(statusRow), spinner);

    GtkWidget* buttonRow = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 5);
    gtk_container_add(GTK_CONTAINER(column), buttonRow);
    cancelButton = gtk_button_new_with_label("Cancel");
    gtk_box_pack_end(GTK_BOX(buttonRow), cancelButton, FALSE, FALSE, 5);
    g_signal_connect(cancelButton, "clicked", G_CALLBACK(&WindowGTK::onCancelClicked), this);

    LOGGING_LOG(Info) << "Created GTK window";
}

void WindowGTK::schedule(Idle kind, int (*callback)(void*)) {
    // One bit per kind: with progress and status pending (1 | 4 = 5), another status request (5 &
    // 4) is skipped, while a progress text (5 & 2 = 0) is queued and makes it 7.
    if (headless || (pendingIdles & kind)) return;
    pendingIdles |= kind;
    ++idleCounts.pending;
    ++idleCounts.scheduled;
    if (idleCounts.pending > idleCounts.mostPending) idleCounts.mostPending = idleCounts.pending;
    g_idle_add(callback, this);
}

void WindowGTK::ran(Idle kind) {
    pendingIdles &= ~static_cast<unsigned>(kind);
    --idleCounts.pending;
}

void WindowGTK::dropPendingIdles() {
    // Each call removes at most one source, so it is repeated until none with this data pointer is
    // left.
    while (g_idle_remove_by_data(this)) {
    }
    pendingIdles = 0;
    idleCounts.pending = 0;
    // A promise destroyed without a value would make get() throw, so both lists are answered with
    // built = false.
    for (auto* waiting : {&probes, &paintedProbes}) {
        for (auto& probe : *waiting)
            probe.set_value(Probe{});
        waiting->clear();
    }
}

int WindowGTK::applyProgress(void* data) {
    WindowGTK& w = *self(data);
    util::MutexLock lock(w.mutex);
    // The bit is cleared and the value read under one lock: a concurrent setProgress is either
    // shown now or queues a new idle. Progress 40 becomes the fraction 0.4.
    w.ran(ProgressIdle);
    if (w.progressBar) gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(w.progressBar), w.progress / 100);
    return G_SOURCE_REMOVE;
}

int WindowGTK::applyProgressText(void* data) {
    WindowGTK& w = *self(data);
    util::MutexLock lock(w.mutex);
    w.ran(ProgressTextIdle);
    if (w.progressBar) gtk_progress_bar_set_text(GTK_PROGRESS_BAR(w.progressBar), w.progressText.c_str());
    return G_SOURCE_REMOVE;
}

int WindowGTK::applyStatusText(void* data) {
    WindowGTK& w = *self(data);
    util::MutexLock lock(w.mutex);
    w.ran(StatusTextIdle);
    if (w.label) gtk_label_set_text(GTK_LABEL(w.label), w.statusText.c_str());
    return G_SOURCE_REMOVE;
}

int WindowGTK::closeOnGuiThread(void* data) {
    WindowGTK& w = *self(data);
    {
        util::MutexLock lock(w.mutex);
        w.ran(CloseIdle);
    }
    // Disconnected before the window is destroyed, since the frame clock is reached through the
    // window.
    if (w.paintHandler) {
        g_signal_handler_disconnect(gtk_widget_get_frame_clock(w.window), w.paintHandler);
        w.paintHandler = 0;
    }
    if (w.window && !w.destroyed) {
        // Fetched first, because the widget cannot be asked for its display once it is destroyed.
        GdkDisplay* display = gtk_widget_get_display(w.window);
        gtk_widget_destroy(w.window);
        gdk_display_sync(display);  // the X window is gone once closeWindow returns
    }
    // Null pointers tell the apply callbacks and readWidgets that there is nothing left to touch.
    w.window = w.label = w.progressBar = w.spinner = w.cancelButton = nullptr;
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

void WindowGTK::onDestroy(GtkWidget*, void* data) {
    self(data)->destroyed = true;
}

int WindowGTK::onCloseRequest(GtkWidget*, void*, void* data) {
    WindowGTK& w = *self(data);
    w.requestCancel();
    // TRUE stops GTK's default handling, which would destroy the window; it stays up until
    // closeWindow.
    return w.isCancelled();
}

void WindowGTK::onCancelClicked(GtkWidget*, void* data) {
    self(data)->requestCancel();
}

WindowGTK::IdleCounts WindowGTK::idleCountsForTesting() {
    util::MutexLock lock(mutex);
    return idleCounts;
}

std::future<WindowGTK::Probe> WindowGTK::probeForTesting(bool afterPaint) {
    std::promise<Probe> promise;
    std::future<Probe> future = promise.get_future();
    util::MutexLock lock(mutex);
    // Nothing would ever run the idle in these states, so the future is made ready at once.
    if (!shown || headless) {
        promise.set_value(Probe{});
        return future;
    }
    (afterPaint ? paintedProbes : probes).push_back(std::move(promise));
    schedule(ProbeIdle, &WindowGTK::answerProbes);
    return future;
}

int WindowGTK::answerProbes(void* data) {
    WindowGTK& w = *self(data);
    util::MutexLock lock(w.mutex);
    w.ran(ProbeIdle);
    const Probe probe = w.readWidgets();
    for (auto& waiting : w.probes)
        waiting.set_value(probe);
    w.probes.clear();
    // One handler serves the whole list, and a nonzero paintHandler means it is already connected.
    // The redraw is requested because an unchanged window might not paint again by itself.
    if (!w.paintedProbes.empty() && w.window && !w.paintHandler) {
        GdkFrameClock* clock = gtk_widget_get_frame_clock(w.window);
        w.paintHandler = g_signal_connect(clock, "after-paint", G_CALLBACK(&WindowGTK::answerPaintedProbes), &w);
        gtk_widget_queue_draw(w.window);
    }
    return G_SOURCE_REMOVE;
}

void WindowGTK::answerPaintedProbes(void* clock, void* data) {
    WindowGTK& w = *self(data);
    // Disconnecting first makes this fire once; a later painted probe connects a new handler.
    g_signal_handler_disconnect(clock, w.paintHandler);
    w.paintHandler = 0;
    util::MutexLock lock(w.mutex);
    const Probe probe = w.readWidgets();
    for (auto& waiting : w.paintedProbes)
        waiting.set_value(probe);
    w.paintedProbes.clear();
}

WindowGTK::Probe WindowGTK::readWidgets() {
    Probe probe;
    if (!window) return probe;
    probe.built = true;
    gdk_display_sync(gtk_widget_get_display(window));  // the X server has seen every change
    probe.fraction = gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(progressBar));
    const char* barText = gtk_progress_bar_get_text(GTK_PROGRESS_BAR(progressBar));
    // GTK returns null while no text is set, and a std::string must not be built from null.
    probe.progressText = barText ? barText : "";
    probe.label = gtk_label_get_text(GTK_LABEL(label));
    probe.visible = gtk_widget_get_mapped(window);
    gboolean active = FALSE;
    g_object_get(spinner, "active", &active, nullptr);
    probe.spinning = active;
    GdkWindow* toplevel = gtk_widget_get_window(window);
    probe.xid = x11WindowId(toplevel);
    GtkAllocation button;
    gtk_widget_get_allocation(cancelButton, &button);
    int x = 0, y = 0, originX = 0, originY = 0;
    // The button's centre is converted to window coordinates and then shifted by the window's
    // screen origin: a centre at (205, 80) in a window at (500, 300) gives (705, 380).
    gtk_widget_translate_coordinates(cancelButton, window, button.width / 2, button.height / 2, &x, &y);
    if (toplevel) gdk_window_get_origin(toplevel, &originX, &originY);
    probe.cancelX = originX + x;
    probe.cancelY = originY + y;
    return probe;
}
