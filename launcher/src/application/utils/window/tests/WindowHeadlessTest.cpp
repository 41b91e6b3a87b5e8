#include "application/utils/window/WindowGTK.h"
#include "log_capture.h"
#include "scoped_env.h"

#include <gtest/gtest.h>

#include <memory>

// Without a display GTK cannot start: the update goes on without a window instead of the
// process being ended, and says so once per window.
TEST(WindowHeadless, NoDisplayLogsAnErrorAndTheCallerGoesOn) {
    testsupport::ScopedEnv noDisplay({"DISPLAY", "WAYLAND_DISPLAY", "GDK_BACKEND"});
    testsupport::LogCapture log(testsupport::LogCapture::CrashReports::On);
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        auto window = std::make_shared<WindowGTK>();
        bool called = false;
        window->setCancelCallback([&called] { called = true; });
        window->showWindow();
        window->setProgress(0);
        window->setProgressText("Updating Tundrel");
        window->setProgress(40);
        window->setStatusText("Downloading update files");
        window->setIndeterminate(true);
        EXPECT_FALSE(window->probeForTesting().get().built);
        if (run == 1) {
            window->closeWindow();
            EXPECT_EQ(window->idleCountsForTesting().pending, 0);
        }
        // The second run drops its window without closing it: the destructor closes it.
        EXPECT_FALSE(called);
        EXPECT_FALSE(window->isCancelled());
    }
    ASSERT_TRUE(log.waitFor([](const auto& records) {
        int closed = 0;
        for (const auto& record : records)
            closed += record.text == "Closing the window";
        return closed == 2;
    }));
    const auto line = log.find("Unable to initialise GTK");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->level, "Error");
    EXPECT_EQ(log.count(line->text), 2u);
    const auto crumb = log.find("Unable to initialise GTK", testsupport::LogCapture::Kind::Breadcrumb);
    ASSERT_TRUE(crumb);
    EXPECT_EQ(crumb->level, "Error");
}
