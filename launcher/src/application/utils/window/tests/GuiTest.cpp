/*
 * Gives the window tests a shared virtual X display and helpers that wait for the GUI thread. The
 * environment is set before the display and any window exist, because GTK reads it when it
 * initialises. Waits have a time limit, so a stuck GUI thread fails a test instead of hanging it.
 */
#include "GuiTest.h"

#include <cstdlib>
#include <future>

std::unique_ptr<XvfbDisplay> GuiTest::display;

void GuiTest::SetUpTestSuite() {
    // No accessibility bus and no settings daemon in the test environment.
    ::setenv("NO_AT_BRIDGE", "1", 1);
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("GDK_BACKEND", "x11", 1);
    display = std::make_unique<XvfbDisplay>();
}

void GuiTest::TearDownTestSuite() {
    display.reset();
}

void GuiTest::SetUp() {
    ASSERT_TRUE(display);
    if (!display->running()) {
        // A missing display server skips the test; one that is present but did not start fails it.
        if (display->missing()) GTEST_SKIP() << display->problem();
        FAIL() << display->problem();
    }
}

WindowGTK::Probe GuiTest::probe(WindowGTK& window, bool afterPaint) {
    std::future<WindowGTK::Probe> answer = window.probeForTesting(afterPaint);
    if (answer.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "the GUI thread did not answer the probe";
        return {};
    }
    return answer.get();
}

// The first answer proves that a handler already running has returned; the second probe then
// queues behind the idles it left, such as the status text set by cancel().
WindowGTK::Probe GuiTest::probeAfterHandler(WindowGTK& window) {
    (void)probe(window);
    return probe(window);
}

void CallCounter::operator()() {
    std::lock_guard lock(mutex_);
    ++calls_;
    changed_.notify_all();
}

bool CallCounter::waitFor(int calls, std::chrono::seconds timeout) {
    std::unique_lock lock(mutex_);
    // The count is a running total, so calls made before the wait count too; false means the
    // timeout passed first.
    return changed_.wait_for(lock, timeout, [&] { return calls_ >= calls; });
}

int CallCounter::calls() {
    std::lock_guard lock(mutex_);
    return calls_;
}
