/*
 * Runs the windowed update against a window that records its calls, then checks the result, the
 * log, the text on standard error and the state of the request queue. The fixture tests hand over
 * a null queue, so their runs end early as ManifestFailed or Aborted without fetching anything.
 * The remaining tests take the parts one at a time: the callbacks between window and update, the
 * choice of staging directory, the cancel callback and the end of a run. HOME is redirected during
 * static initialisation, which has to happen before the first Settings is built.
 */
#include "application/tasks/UpdateInWindow.h"

#include "RecordingWindow.h"
#include "TestEntries.h"
#include "application/tasks/WindowCallbacks.h"
#include "log_capture.h"
#include "net/CurlNetQueue.h"
#include "net/NetRequest.h"
#include "scoped_env.h"
#include "temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using testsupport::LogCapture;
using Kind = LogCapture::Kind;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace fs = orvane::filesystem;

namespace {

// Settings keeps its home-based directories under HOME, read once per process.
testsupport::TempDir& home() {
    // A local static is built on first use, so the initialiser of homeSet below can rely on it. It
    // lives until the process exits.
    static testsupport::TempDir dir;
    return dir;
}
// Runs before main, and therefore before any fixture constructs its Settings. The final 1 replaces
// a HOME that is already set, and setenv keeps its own copy of the string.
const bool homeSet = [] { return ::setenv("HOME", home().path().c_str(), 1) == 0; }();

class UpdateInWindow : public ::testing::Test {
protected:
    // Every directory passed lies inside the test's own temporary folder.
    UpdateInWindow()
        : args{"--workDir", work.path(), "--tmpDir", work / "tmp", "--stagingDir", work / "staging"}, settings(args) {}

    // The Warning breadcrumbs of the update category, in order.
    static std::vector<std::string> warningCrumbs(const LogCapture& log) {
        std::vector<std::string> texts;
        for (const auto& record : log.records())
            if (record.kind == Kind::Breadcrumb && record.level == "Warning") texts.push_back(record.text);
        return texts;
    }
    // Events are kept apart from breadcrumbs because a Warning can be either. The tests use this
    // to show that a skipped entry leaves only a breadcrumb while a failed run also raises an
    // event.
    static std::vector<std::string> events(const LogCapture& log, const std::string& level) {
        std::vector<std::string> texts;
        for (const auto& record : log.records())
            if (record.kind == Kind::Event && record.level == level) texts.push_back(record.text);
        return texts;
    }

    // The declaration order is needed: args is built from the path of work, and settings from
    // args.
    testsupport::TempDir work;
    std::vector<std::string> args;
    Settings settings;
    RecordingWindow window;
};

TEST_F(UpdateInWindow, NoEntryGivesThreeWarningsAndManifestFailedWithoutAWindow) {
    LogCapture log(LogCapture::CrashReports::On);
    // An entry that is present but marked invalid must be treated exactly like an absent one.
    UpdateEntry invalid = testEntry("core", "3.0.1");
    invalid.valid = false;
    for (const std::optional<UpdateEntry>& core : {std::optional<UpdateEntry>(), std::optional<UpdateEntry>(invalid)}) {
        SCOPED_TRACE(core ? "invalid core entry" : "no core entry");
        // Drops the text of the previous pass, so the check below sees only this one. The
        // breadcrumb records stay, which is why six of them are expected after the loop.
        log.take();
        testing::internal::CaptureStderr();
        EXPECT_EQ(performUpdates(settings, nullptr, window, std::nullopt, core), UpdateResult::ManifestFailed);
        // Nothing on standard error means that no message box was shown.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_TRUE(window.calls().empty());
        EXPECT_THAT(log.take(),
                    ::testing::Contains(HasSubstr("Skipping update all together because no update entries...")));
    }
    // Three warnings for each of the two passes, in the order bootstrap, core, whole update.
    EXPECT_THAT(warningCrumbs(log), ElementsAre("Skipping update to bootstrap because of invalid or missing update "
                                                "entry...",
                                                "Skipping update to core because of invalid or missing update entry...",
                                                "Skipping update all together because no update entries...",
                                                "Skipping update to bootstrap because of invalid or missing update "
                                                "entry...",
                                                "Skipping update to core because of invalid or missing update entry...",
                                                "Skipping update all together because no update entries..."));
    EXPECT_TRUE(events(log, "Warning").empty());
}

TEST_F(UpdateInWindow, OnlyTheCoreEntryRunsAndANoQueueFailureIsRecoverable) {
    LogCapture log(LogCapture::CrashReports::On);
    testing::internal::CaptureStderr();
    // With a null queue the manifest cannot be fetched, which gives ManifestFailed after the
    // window has been shown.
    const UpdateResult result = performUpdates(settings, nullptr, window, std::nullopt, testEntry("core", "3.0.1"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, UpdateResult::ManifestFailed);
    // The exact sequence matters: the window is set up before any work and closed even though the
    // run fails.
    EXPECT_THAT(window.calls(),
                ElementsAre("showWindow", "setProgress 0", "setProgressText Updating Tundrel Launcher...",
                            "setStatusText ", "closeWindow"));
    EXPECT_THAT(warningCrumbs(log),
                ElementsAre("Skipping update to bootstrap because of invalid or missing update entry..."));
    const auto run = log.find("Update in folder ", Kind::Breadcrumb);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->level, "Info");
    // Only the core entry is listed, since the missing bootstrap one was skipped.
    EXPECT_THAT(run->text, HasSubstr(" will now run. (https://files.tundrel.invalid/core.json to version 3.0.1) "));
    EXPECT_TRUE(log.contains("Invalid NetQueue. Not downloading..."));
    // The 5 is the numeric value of ManifestFailed. This failure is recoverable, so it is reported
    // as a Warning and nothing Fatal follows.
    EXPECT_THAT(events(log, "Warning"), ElementsAre("Updating software failed with recoverable error: 5"));
    EXPECT_TRUE(events(log, "Fatal").empty());
    // Comparing the whole output also shows that exactly one box appeared.
    EXPECT_EQ(err,
              "MessageBox(" + settings.launcherTitle + "): " + settings.downloadLauncherUpdateFailedMessage + "\n");
}

TEST_F(UpdateInWindow, CancelBeforeTheStartIsAbortedWithTheFatalBoxAndTwoFatalReports) {
    LogCapture log(LogCapture::CrashReports::On);
    bool cancelled = false;
    window.setCancelCallback([&cancelled] { cancelled = true; });
    // The cancel comes before the run begins. The window has to remember it, because
    // performUpdates only asks later.
    window.requestCancel();
    ASSERT_TRUE(cancelled);
    testing::internal::CaptureStderr();
    const UpdateResult result =
        performUpdates(settings, nullptr, window, testEntry("bootstrap", "2.1.4"), testEntry("core", "3.0.1"));
    // Adds the second Fatal event, "Failed to update", to the one performUpdates has already
    // raised. A null queue will do, as an aborted run does not stop the queue.
    finishUpdateRun(result, nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, UpdateResult::Aborted);
    EXPECT_TRUE(log.contains("User requested to abort update before it started"));
    EXPECT_THAT(events(log, "Fatal"),
                ElementsAre("Updating software failed with error: 4", "Failed to update with error: 4"));
    EXPECT_EQ(err, "MessageBox(" + settings.launcherTitle + "): " + settings.updateLauncherFailedMessage + "\n");
    EXPECT_EQ(window.calls().back(), "closeWindow");
    // Both entries are logged, bootstrap first, although the run is aborted before it starts.
    EXPECT_THAT(log.find("Update in folder ", Kind::Breadcrumb)->text,
                HasSubstr("(https://files.tundrel.invalid/bootstrap.json to version 2.1.4) "
                          "(https://files.tundrel.invalid/core.json to version 3.0.1) "));
}

TEST(WindowCallbacks, NegativeProgressShowsActivityAndAbortFollowsTheCancel) {
    RecordingWindow window;
    const updating::UpdateCallbacks callbacks = makeWindowCallbacks(window);
    callbacks.progress(12.5);
    callbacks.progress(-1.0);
    callbacks.status("Updating...");
    EXPECT_FALSE(callbacks.shouldAbort());
    window.requestCancel();
    EXPECT_TRUE(callbacks.shouldAbort());
    EXPECT_FALSE(callbacks.updateHook);
    // A value of 12.5 turns the activity display off and then sets the progress. A value of -1
    // only turns the display on and sets no number. Asking shouldAbort leaves no call behind, and
    // the final "cancel" comes from requestCancel.
    EXPECT_THAT(window.calls(), ElementsAre("setIndeterminate 0", "setProgress 12.5", "setIndeterminate 1",
                                            "setStatusText Updating...", "cancel"));
}

TEST(StagingDirectory, TheTemporaryDirectoryWinsUnlessItIsEmpty) {
    struct Case {
        const char* temporary;
        const char* staging;
        const char* expected;
    };
    // A temporary directory gets the CrankelStaging folder appended and the staging setting is
    // then ignored. A relative one stays relative, and two empty paths give an empty result.
    const Case cases[] = {
        {"", "/home/u/.tundrel/staging", "/home/u/.tundrel/staging"},
        {"", "", ""},
        {"/var/tmp/t", "/home/u/.tundrel/staging", "/var/tmp/t/CrankelStaging"},
        {"/var/tmp/t", "", "/var/tmp/t/CrankelStaging"},
        {"rel", "/s", "rel/CrankelStaging"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.temporary) + " | " + c.staging);
        EXPECT_EQ(getStagingDirectory(fs::path(c.temporary), fs::path(c.staging)).string(),
                  fs::path(c.expected).string());
    }
}

// A started request queue answers a request on its worker; a shut-down one completes it at once
// on the enqueuing thread as Aborted.
bool isShutDown(orvane::net::NetQueue& queue) {
    // Nothing is expected to listen on port 1 of the local host, so a running queue fails to
    // connect and ends with a status other than Aborted.
    auto request = std::make_shared<orvane::net::NetRequest>(orvane::net::NetRequest::GET, "https://127.0.0.1:1/", "");
    std::future<void> done = request->completion.get_future();
    queue.enqueue(request);
    // A queue that gives no answer within the minute counts as not shut down.
    if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return false;
    return request->response.status == orvane::net::NetRequest::Aborted;
}

TEST(WindowCancel, ShutsTheQueueDownFromTheGuiThreadAndSkipsAQueueThatIsGone) {
    ASSERT_TRUE(orvane::net::CurlNetQueue::initialize());
    LogCapture log;
    auto queue = std::make_shared<orvane::net::CurlNetQueue>("test");
    queue->start();
    const std::function<void()> cancel = makeWindowCancelCallback(queue);
    // Probed before the cancel, to show that creating the callback does not stop the queue by
    // itself.
    EXPECT_FALSE(isShutDown(*queue));
    EXPECT_EQ(queue.use_count(), 1);  // the callback holds no strong reference
    std::thread gui(cancel);
    // Joining first makes sure the callback has finished before the queue is probed again.
    gui.join();
    EXPECT_TRUE(isShutDown(*queue));
    EXPECT_EQ(log.count("Window closing, exiting process"), 1u);

    // This was the only strong reference, as the count above shows, so the queue is destroyed here
    // and the callback has to cope with that. It still logs its message, giving the second count.
    queue.reset();
    cancel();  // nothing left to shut down
    EXPECT_EQ(log.count("Window closing, exiting process"), 2u);
}

TEST(UpdateRunEnd, OnlyARunThatInstalledSomethingStopsTheQueue) {
    ASSERT_TRUE(orvane::net::CurlNetQueue::initialize());
    // Completing and stopping the queue are separate: NotNeeded completes but leaves the queue
    // running. ManifestFailed and DownloadFailed do neither and raise no Fatal event here.
    struct Case {
        UpdateResult result;
        bool shutDown;
        bool complete;
        const char* fatal;
    };
    const Case cases[] = {
        {UpdateResult::NotNeeded, false, true, nullptr},
        {UpdateResult::Success, true, true, nullptr},
        {UpdateResult::RestartRequired, true, true, nullptr},
        {UpdateResult::NotPerformed, false, false, "Failed to update with error: 0"},
        {UpdateResult::Aborted, false, false, "Failed to update with error: 4"},
        {UpdateResult::ManifestFailed, false, false, nullptr},
        {UpdateResult::DownloadFailed, false, false, nullptr},
        {UpdateResult::VersionFileFailed, false, false, "Failed to update with error: 10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.result));
        LogCapture log(LogCapture::CrashReports::On);
        auto queue = std::make_shared<orvane::net::CurlNetQueue>("test");
        queue->start();
        finishUpdateRun(c.result, queue);
        std::vector<std::string> reports;
        // Events of every level are gathered, so an unexpected Warning would fail the case too.
        for (const auto& record : log.records())
            if (record.kind == Kind::Event) reports.push_back(record.level + " " + record.text);
        if (c.fatal)
            EXPECT_THAT(reports, ElementsAre(std::string("Fatal ") + c.fatal));
        else
            EXPECT_TRUE(reports.empty());
        EXPECT_EQ(log.contains("Update complete.", Kind::Breadcrumb), c.complete);
        // The probe has to come before the shutdown below, which would make every queue look
        // stopped.
        EXPECT_EQ(isShutDown(*queue), c.shutDown);
        // Ends the queues that the run left running. In the Success and RestartRequired cases it
        // is a second shutdown.
        queue->shutdown();
    }
}

// Without a display the GTK window stays headless and the run goes on.
TEST_F(UpdateInWindow, TheWindowRunnerWithoutADisplay) {
    testsupport::ScopedEnv noDisplay({"DISPLAY", "WAYLAND_DISPLAY", "GDK_BACKEND"});
    LogCapture log(LogCapture::CrashReports::On);
    testing::internal::CaptureStderr();
    // The queue is null again, so the outcome matches that of performUpdates above with the same
    // entry.
    EXPECT_EQ(runUpdateInWindowWithUpdateEntry(settings, nullptr, std::nullopt, testEntry("core", "3.0.1")),
              UpdateResult::ManifestFailed);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::vector<std::string> crumbs = log.texts(Kind::Breadcrumb);
    ASSERT_FALSE(crumbs.empty());
    EXPECT_EQ(crumbs.front(), "We need to update. Let's do this!");
    EXPECT_FALSE(log.contains("Update complete.", Kind::Breadcrumb));
    EXPECT_THAT(err, HasSubstr(settings.downloadLauncherUpdateFailedMessage));
    // Waits for the message instead of looking once, since it may be logged after the run has
    // returned.
    EXPECT_TRUE(log.waitFor("Closing the window"));
}

}  // namespace
