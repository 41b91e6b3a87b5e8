/*
 * Drives the launcher's main flow, its bootstrap and core update steps and its Windows flow inside
 * the test process, with a fake network queue and a recording window in place of the real ones.
 * Each test compares the returned status with what the run left behind: log records, message box
 * text on stderr, window calls in order and files in a temporary folder. HOME is redirected during
 * static initialization, before a test can build Settings. The step tests call the update
 * functions directly with hand-made entries, while the last test runs the whole Windows flow
 * twice.
 */
#include "application/MainExeFlow.h"

#include "FakeNetQueue.h"
#include "RecordingWindow.h"
#include "TestEntries.h"
#include "log_capture.h"
#include "temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using nettest::FakeNetQueue;
using testsupport::LogCapture;
using testsupport::TempDir;
using Kind = LogCapture::Kind;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Settings keeps its home-based directories under HOME, read once per process.
TempDir& home() {
    // A function-local static is constructed on first use, so the initializer of homeSet can call
    // this during static initialization. The folder then lasts until the process ends.
    static TempDir dir;
    return dir;
}
// The variable exists for its initializer, which runs before main and so before the first test.
// The last argument, 1, replaces a HOME that is already set.
const bool homeSet = [] { return ::setenv("HOME", home().path().c_str(), 1) == 0; }();

// Keeps the records of kind Event, in log order, as level, space, text. Breadcrumbs are dropped,
// so ElementsAre on the result pins down the full list of events.
std::vector<std::string> events(const LogCapture& log) {
    std::vector<std::string> texts;
    for (const auto& record : log.records())
        if (record.kind == Kind::Event) texts.push_back(record.level + " " + record.text);
    return texts;
}

// GoogleTest builds a new fixture for each test, so the folder, the queue and the window start out
// unused every time.
class MainExeFlow : public ::testing::Test {
protected:
    // Returned by value, so a test can hold its own copy and append to it, as the Windows flow
    // test does with the component folder.
    std::vector<std::string> arguments() const { return {"--workDir", work.path(), "--stagingDir", work / "staging"}; }

    TempDir work;
    std::shared_ptr<FakeNetQueue> queue = std::make_shared<FakeNetQueue>(FakeNetQueue::Answer);
    RecordingWindow window;
};

TEST_F(MainExeFlow, LinuxStopsAfterTheStartupChecksWithoutTheNetwork) {
    LogCapture log(LogCapture::CrashReports::On);
    std::vector<std::string> args = arguments();
    EXPECT_EQ(mainExeFlow(queue, window, args), 1);
    EXPECT_THAT(events(log), ElementsAre("Error Unrecognized OS!"));
    EXPECT_EQ(queue->sent().size(), 0u);
    EXPECT_TRUE(window.calls().empty());
    // The launch attempt was counted.
    EXPECT_THAT(TempDir::read(work / "launch_attempts.json"), HasSubstr("2.1.3"));
}

// Three attempts of one version are already on file. The flow returns 1 here just as it does at
// the operating system check, so the status alone proves little: the missing "Unrecognized OS!"
// event shows that the run ended before that check.
TEST_F(MainExeFlow, RefusedLaunchRemovesTheAttemptsFile) {
    work.write("launch_attempts.json", R"({"attempts": ["2.1.3", "2.1.3", "2.1.3"], "version": 1})");
    LogCapture log(LogCapture::CrashReports::On);
    std::vector<std::string> args = arguments();
    EXPECT_EQ(mainExeFlow(queue, window, args), 1);
    EXPECT_FALSE(std::filesystem::exists(work / "launch_attempts.json"));
    EXPECT_THAT(events(log), ::testing::Not(::testing::Contains("Error Unrecognized OS!")));
}

// The work directory is an existing regular file, so it cannot serve as a folder.
TEST_F(MainExeFlow, UnusableStartDirectoryShowsItsErrorText) {
    const std::string file = work.write("not-a-folder", "x");
    std::vector<std::string> args{"--workDir", file, "--stagingDir", work / "staging"};
    LogCapture log(LogCapture::CrashReports::On);
    testing::internal::CaptureStderr();
    EXPECT_EQ(mainExeFlow(queue, window, args), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_THAT(events(log), ElementsAre("Error Invalid start directory!"));
    EXPECT_THAT(err, HasSubstr("): Cannot start Tundrel in "));
}

// Clean wins in either order, and near misses such as --cleanup or --repair=1 count as nothing.
// The last row shows that position is not considered: --repair is found even where it stands as
// the value of --workDir.
TEST(MainExeOptions, OnlyWholeArgumentsCountAndCleanWins) {
    struct Case {
        std::vector<std::string> args;
        MainExeOption option;
    };
    const Case cases[] = {
        {{}, MainExeOption::None},
        {{"--clean"}, MainExeOption::Clean},
        {{"--repair"}, MainExeOption::Repair},
        {{"--repair", "--clean"}, MainExeOption::Clean},
        {{"--clean", "--repair"}, MainExeOption::Clean},
        {{"--cleanup", "--repair=1", "--Clean", "--REPAIR", "clean", "-repair"}, MainExeOption::None},
        {{"--workDir", "--repair"}, MainExeOption::Repair},
    };
    for (const Case& c : cases)
        EXPECT_EQ(findMainExeOption(c.args), c.option) << ::testing::PrintToString(c.args);
}

// args must stay declared before settings, because members are initialized in declaration order
// and settings is built from args.
class UpdateSteps : public MainExeFlow {
protected:
    UpdateSteps() : args(arguments()), settings(args) {}
    // The full stderr text of one message box, newline included. Tests compare it for equality, so
    // a second box or stray output fails them.
    std::string box(const std::string& text) const {
        return "MessageBox(" + settings.launcherTitle + "): " + text + "\n";
    }
    std::vector<std::string> args;
    Settings settings;
};

// The versions differ (2.1.4 against 2.1.3), so an update is due, but the entry is not valid.
TEST_F(UpdateSteps, BootstrapStepWithoutASourceAnswersSixWithoutAWindow) {
    LogCapture log(LogCapture::CrashReports::On);
    UpdateEntry invalid = testEntry("bootstrap", "2.1.4");
    invalid.valid = false;
    EXPECT_EQ(checkIfBootstrapNeedsUpdateAndUpdateIfNecessary(queue, settings, window, invalid, "2.1.3",
                                                              testEntry("core", "3.0.1")),
              UpdateResult::PreparationFailed);
    EXPECT_THAT(events(log), ElementsAre("Warning We need to update the bootstrap, but we don't have an update "
                                         "source. Aborting update..."));
    EXPECT_TRUE(window.calls().empty());
}

TEST_F(UpdateSteps, CurrentBootstrapIsNotUpdated) {
    EXPECT_EQ(checkIfBootstrapNeedsUpdateAndUpdateIfNecessary(queue, settings, window, testEntry("bootstrap", "2.1.3"),
                                                              "2.1.3", testEntry("core", "3.0.1")),
              UpdateResult::NotNeeded);
    EXPECT_TRUE(window.calls().empty());
}

TEST_F(UpdateSteps, BootstrapUpdateOnLinuxReportsItsStatusAndFailsFatally) {
    LogCapture log(LogCapture::CrashReports::On);
    testing::internal::CaptureStderr();
    EXPECT_EQ(checkIfBootstrapNeedsUpdateAndUpdateIfNecessary(queue, settings, window, testEntry("bootstrap", "2.1.4"),
                                                              "2.1.3", testEntry("core", "3.0.1")),
              UpdateResult::NotPerformed);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), box(settings.updateBootstrapFailedMessage));
    EXPECT_THAT(window.calls(),
                ElementsAre("showWindow", "setProgress 0", "setProgressText Updating launcher bootstrap...",
                            "setStatusText ", "setStatusText Downloading Tundrel.exe"));
    EXPECT_TRUE(log.contains("Updating bootstrap...", Kind::Breadcrumb));
    EXPECT_TRUE(log.contains("Status reported: Downloading Tundrel.exe", Kind::Breadcrumb));
    // The text is compared whole below, which rules out the ending "but continuing on anyway..."
    // that the Windows flow test expects after error 6.
    const auto warning = log.find("Updating bootstrap failed with error: ");
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->text, "Updating bootstrap failed with error: 0");
    EXPECT_EQ(warning->level, "Warning");
    EXPECT_EQ(queue->sent().size(), 0u);
}

TEST_F(UpdateSteps, CoreStepWithoutAValidEntryShowsTheNativeLauncherBox) {
    UpdateEntry invalid = testEntry("core", "3.0.1");
    invalid.valid = false;
    testing::internal::CaptureStderr();
    EXPECT_EQ(updateCoreIfNeeded(queue, settings, window, invalid, "3.0.0", testEntry("bootstrap", "2.1.3")),
              UpdateResult::PreparationFailed);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), box(settings.updateNativeLauncherFailedMessage));
    EXPECT_TRUE(window.calls().empty());
}

TEST_F(UpdateSteps, CurrentCoreRunsNothingUnlessForced) {
    LogCapture log(LogCapture::CrashReports::On);
    EXPECT_EQ(updateCoreIfNeeded(queue, settings, window, testEntry("core", "3.0.1"), "3.0.1",
                                 testEntry("bootstrap", "2.1.3")),
              UpdateResult::NotNeeded);
    EXPECT_TRUE(window.calls().empty());

    // Has to follow the unforced call, since the mode stays set in the shared settings. The window
    // is shared too: it was empty until here, so the calls checked below all come from the forced
    // run.
    settings.updateMode.set(UpdateMode::Force);
    testing::internal::CaptureStderr();
    // A forced update runs; without a queue the run fails before any download (recoverable).
    EXPECT_EQ(updateCoreIfNeeded(nullptr, settings, window, testEntry("core", "3.0.1"), "3.0.1",
                                 testEntry("bootstrap", "2.1.3")),
              UpdateResult::ManifestFailed);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), box(settings.downloadLauncherUpdateFailedMessage));
    EXPECT_THAT(window.calls(), ElementsAre("showWindow", "setProgress 0",
                                            "setProgressText Updating Tundrel Launcher...", "setStatusText "));
    EXPECT_TRUE(log.contains("Core outdated!", Kind::Breadcrumb));
    const auto run = log.find("Update in folder ", Kind::Breadcrumb);
    ASSERT_TRUE(run);
    EXPECT_THAT(run->text, HasSubstr(" will now run. (https://files.tundrel.invalid/core.json to version 3.0.1)"));
    EXPECT_TRUE(log.contains("Updating core failed with error: 5"));
}

// An update check whose requests all fail (a stopped queue) finds no entry: both steps are passed
// over and the installed core component is started, or the flow ends with the box and 1.
TEST_F(MainExeFlow, WindowsFlowWithoutEntriesStartsTheInstalledCore) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);  // no keyring: fail fast
    for (const bool installed : {true, false}) {
        SCOPED_TRACE(installed ? "installed core" : "no core");
        // Each case gets its own folder; otherwise the library copied for the first would still be
        // there for the second.
        const std::string folder = work / (installed ? "with-core" : "without-core");
        std::filesystem::create_directories(folder);
        if (installed) std::filesystem::copy_file(TUNDREL_CORE_FIXTURE_FULL, folder + "/liblauncher.so");
        std::vector<std::string> args = arguments();
        args.insert(args.end(), {"--launcherComponentDir", folder});
        Settings settings(args);
        // Replaces the fixture's Answer mode, so that the requests of the update check fail.
        queue->mode = FakeNetQueue::Transport;
        LogCapture log(LogCapture::CrashReports::On);
        testing::internal::CaptureStderr();
        // A window per case keeps the closeWindow of the first out of the list checked for the
        // second.
        RecordingWindow caseWindow;
        const int status = windowsMainExeFlow(queue, settings, caseWindow);
        const std::string err = testing::internal::GetCapturedStderr();
        // Error 6 is PreparationFailed, the result both steps give for an entry that is not valid.
        EXPECT_TRUE(log.contains("Updating bootstrap failed with error: 6 but continuing on anyway..."));
        EXPECT_TRUE(log.contains("Updating core failed with error: 6 but continuing on anyway..."));
        if (installed) {
            EXPECT_EQ(status, 0);
            EXPECT_TRUE(log.contains("Launcher ended with 0"));
            // Empty stderr also shows that the two steps passed over raised no box of their own.
            EXPECT_EQ(err, "");
        } else {
            EXPECT_EQ(status, 1);
            EXPECT_THAT(events(log), ::testing::Contains("Warning First attempt Start library failed!"));
            EXPECT_EQ(err, "MessageBox(" + settings.launcherTitle + "): " + settings.updateNativeLauncherFailedMessage +
                               "\n");
        }
        // The core component's start closes the window first.
        EXPECT_EQ(caseWindow.calls(), installed ? std::vector<std::string>{"closeWindow"} : std::vector<std::string>{});
    }
}

}  // namespace
