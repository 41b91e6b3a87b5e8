// The run modes of the full test core component that end-to-end tests rely on, seen through the
// loader from a child process.
#include "PluginTestSupport.h"
#include "utils/plugin/LauncherPlugin.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <gmock/gmock.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using ::testing::Contains;
using ::testing::ElementsAre;

namespace {

// Forks a child that loads the full component, unloads it and exits with what RunLauncher returned.
pid_t runInChild() {
    pid_t child = ::fork();
    if (child == 0) {
        int result;
        {
            LauncherPlugin plugin(TUNDREL_CORE_FIXTURE_FULL, LauncherPlugin::LauncherType::Tundrel);
            result = plugin.runLauncher("w", "", "", 0, nullptr);
        }
        ::_exit(result);
    }
    return child;
}

int waitFor(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace

TEST_F(PluginTest, CrashModeDiesOfSegvAfterRecordingTheCall) {
    ::setenv("TUNDREL_CORE_MODE", "crash", 1);
    int status = waitFor(runInChild());
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    EXPECT_THAT(names(), ElementsAre("Load", "GetABIVersion", "SetLauncherType", "RunLauncher"));
}

TEST_F(PluginTest, WaitModeReturnsAfterSigusr1) {
    ::setenv("TUNDREL_CORE_MODE", "wait-sigusr1", 1);
    ::setenv("TUNDREL_CORE_EXIT_CODE", "7", 1);
    pid_t child = runInChild();
    // The line is written once the handler is in place.
    ASSERT_TRUE(coretest::waitForEvent(recordFile, "WaitingForSIGUSR1", std::chrono::seconds(30)))
        << ::testing::PrintToString(names());
    ::kill(child, SIGUSR1);
    int status = waitFor(child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_THAT(names(), ElementsAre("Load", "GetABIVersion", "SetLauncherType", "RunLauncher", "WaitingForSIGUSR1",
                                     "GotSIGUSR1", "RunLauncherReturns", "Unload"));
}

TEST_F(PluginTest, WaitModeGivesUpAfterItsTimeLimit) {
    ::setenv("TUNDREL_CORE_MODE", "wait-sigusr1", 1);
    ::setenv("TUNDREL_CORE_WAIT_SECONDS", "0", 1);
    int status = waitFor(runInChild());
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 124);
    EXPECT_THAT(names(), Contains("SIGUSR1Timeout"));
}

// The wait sees a line appended by another writer while it waits, and gives up on one never written.
TEST_F(PluginTest, RecordWaitSeesALaterLineAndGivesUp) {
    std::thread writer([this] {
        for (const char* line : {"Load\tfull\n", "Wanted\tx\n"}) {
            std::ofstream(recordFile, std::ios::app) << line;
        }
    });
    EXPECT_TRUE(coretest::waitForEvent(recordFile, "Wanted", std::chrono::seconds(30)));
    writer.join();
    EXPECT_FALSE(coretest::waitForEvent(recordFile, "Never", std::chrono::milliseconds(20)));
}
