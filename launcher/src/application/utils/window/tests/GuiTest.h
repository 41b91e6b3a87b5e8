#pragma once
// GuiTest: a fixture whose test suite runs against its own Xvfb display (skipped only when Xvfb
// is not installed), and helpers that read the window's widgets on its GUI thread.
#include "XvfbDisplay.h"
#include "application/utils/window/WindowGTK.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

class GuiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    // The widgets as the GUI thread sees them once every change made so far has been applied.
    static WindowGTK::Probe probe(WindowGTK& window, bool afterPaint = false);
    // The same once the GUI thread has also applied what its current event handler changes: the
    // first probe is answered only after that handler has returned.
    static WindowGTK::Probe probeAfterHandler(WindowGTK& window);

    static std::unique_ptr<XvfbDisplay> display;
};

// Counts the runs of a cancel callback; waits on a condition variable.
class CallCounter {
public:
    void operator()();
    bool waitFor(int calls, std::chrono::seconds timeout = std::chrono::seconds(60));
    int calls();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int calls_ = 0;
};
