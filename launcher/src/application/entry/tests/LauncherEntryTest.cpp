// Runs the built tundrel-launcher as a real process.
#include "command.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using testsupport::TempDir;

class LauncherEntry : public ::testing::Test {
protected:
    testsupport::CommandResult launch(std::vector<std::string> arguments,
                                      std::vector<std::pair<std::string, std::optional<std::string>>> env = {}) {
        arguments.insert(arguments.begin(), TUNDREL_LAUNCHER_PROGRAM);
        testsupport::RunOptions options;
        // The program loads and unloads a test core component, whose exit-time reports LeakSanitizer
        // cannot attribute (see launcher/tests/core_fixtures/leak_checks.cpp).
        options.env = {{"HOME", home.path()}, {"TUNDREL_CORE_RECORD", record}, {"LSAN_OPTIONS", "detect_leaks=0"}};
        options.env.insert(options.env.end(), env.begin(), env.end());
        return testsupport::capture(arguments, options);
    }
    std::string component(const char* fixture) {
        const std::string folder = work / "component";
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(fixture, folder + "/liblauncher.so");
        return folder;
    }
    std::string dataFile(const std::string& name) const { return home / (".tundrel/" + name); }

    TempDir home;
    TempDir work;
    TempDir lockDir;
    std::string record = work / "record.txt";
};

struct UiCase {
    const char* name;
    std::vector<std::string> switches;
};

class LauncherUiMode : public LauncherEntry, public ::testing::WithParamInterface<UiCase> {};

TEST_P(LauncherUiMode, ExitStatusIsTheCoreComponentsResult) {
    std::vector<std::string> arguments = GetParam().switches;
    for (const std::string& a : {std::string("--launcherComponentDir"), component(TUNDREL_CORE_FIXTURE_FULL),
                                 std::string("--workDir"), work.path()})
        arguments.push_back(a);
    const auto result = launch(arguments, {{"TUNDREL_CORE_EXIT_CODE", "3"}});
    EXPECT_EQ(result.status, 3) << result.err;
    const std::string calls = TempDir::read(record);
    EXPECT_NE(calls.find("\nSetUpdateManifestURL\thttps://"), std::string::npos) << calls.substr(0, 200);
    EXPECT_NE(calls.find("\nSetBootstrapLicenseInfo\t"), std::string::npos);
    // argc and argv are the process's own, program name and "--launcherui" included.
    const auto run = calls.find("\nRunLauncher\t");
    ASSERT_NE(run, std::string::npos);
    EXPECT_NE(calls.find("\t--launcherui\t", run), std::string::npos);
    // The child mode hands over no log and no version information.
    EXPECT_EQ(calls.find("\nSetLogger"), std::string::npos);
    EXPECT_EQ(calls.find("\nSetBootstrapVersionInfo"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dataFile("launcher_subprocess_log.txt")));
    EXPECT_FALSE(std::filesystem::exists(dataFile("bootstrap_log.txt")));
}

INSTANTIATE_TEST_SUITE_P(Table, LauncherUiMode,
                         ::testing::Values(UiCase{"LauncherUi", {"--launcherui"}},
                                           UiCase{"WithChainLoad", {"--chainLoad", "--launcherui"}}),
                         [](const ::testing::TestParamInfo<UiCase>& info) { return std::string(info.param.name); });

TEST_F(LauncherEntry, MissingLibraryGivesTheSubprocessLogAndOne) {
    const std::string folder = work / "empty";
    std::filesystem::create_directories(folder);
    const auto result = launch({"--launcherui", "--launcherComponentDir", folder, "--workDir", work.path()});
    EXPECT_EQ(result.status, 1);
    const std::string log = TempDir::read(dataFile("launcher_subprocess_log.txt"));
    EXPECT_NE(log.find("Couldn't determine absolute path for "), std::string::npos) << log;
    EXPECT_NE(log.find("liblauncher.so"), std::string::npos) << log;
    EXPECT_NE(log.find("Running launcher bootstrap (version "), std::string::npos) << log;
}

TEST_F(LauncherEntry, UnloadableLibraryGivesTheSubprocessLogAndOne) {
    const auto result = launch(
        {"--launcherui", "--launcherComponentDir", component(TUNDREL_CORE_FIXTURE_ABI2), "--workDir", work.path()});
    EXPECT_EQ(result.status, 1);
    const std::string log = TempDir::read(dataFile("launcher_subprocess_log.txt"));
    EXPECT_NE(log.find(" on child subprocess"), std::string::npos) << log;
}

TEST_F(LauncherEntry, LongerOrOtherCasedSwitchIsNoSwitch) {
    for (const char* almost : {"--launcherui=1", "--LauncherUI"}) {
        const auto result = launch({almost, "--workDir", work.path(), "--lockDir", lockDir.path()});
        EXPECT_EQ(result.status, 1) << almost;  // the bootstrap flow ran
        EXPECT_TRUE(std::filesystem::exists(dataFile("bootstrap_log.txt"))) << almost;
        EXPECT_FALSE(std::filesystem::exists(dataFile("launcher_subprocess_log.txt"))) << almost;
    }
}

TEST_F(LauncherEntry, UncreatableLauncherFolderEndsEarlyWithOne) {
    work.write("launcher", "a file in the way");
    const auto result = launch({"--workDir", work.path(), "--lockDir", lockDir.path()});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("Failed to create launcher path, exiting early: "), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(dataFile("bootstrap_log.txt")));  // before the log opens
}

TEST_F(LauncherEntry, StartupWritesTheLogAndTakesTheLock) {
    const auto result = launch({"--workDir", work.path(), "--lockDir", lockDir.path()});
    const std::string log = TempDir::read(dataFile("bootstrap_log.txt"));
    EXPECT_NE(log.find("Top level executable, forwarding signals."), std::string::npos) << log;
    EXPECT_NE(log.find("Native Launcher Version: "), std::string::npos);
    const std::string lock = TempDir::read(lockDir / ("tundrellauncher." + std::to_string(getuid()) + ".pid.lock"));
    EXPECT_FALSE(lock.empty());
    EXPECT_EQ(lock.find_first_not_of("0123456789"), std::string::npos) << lock;
    EXPECT_EQ(result.status, 1);  // no launch road follows the start-up yet
}

TEST_F(LauncherEntry, ChainLoadedCopyTakesNoLock) {
    const auto result = launch({"--workDir", work.path(), "--lockDir", lockDir.path(), "--chainLoad"});
    const std::string log = TempDir::read(dataFile("bootstrap_log.txt"));
    EXPECT_NE(log.find("Chain-loaded executable, watching parent for termination."), std::string::npos) << log;
    EXPECT_TRUE(std::filesystem::is_empty(lockDir.path()));
    EXPECT_EQ(result.status, 1);
}

TEST_F(LauncherEntry, RunningInstanceIsSignalledAndTheNewOneEndsWithZero) {
    // A running launcher: the lock peer under the program's name.
    const std::string peerPath = work / "tundrel-launcher";
    std::filesystem::copy_file(TUNDREL_LOCK_PEER, peerPath);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const std::string fd = std::to_string(ready[1]);
    char* argv[] = {const_cast<char*>(peerPath.c_str()), const_cast<char*>(fd.c_str()), nullptr};
    pid_t peer = -1;
    ASSERT_EQ(posix_spawn(&peer, peerPath.c_str(), nullptr, nullptr, argv, environ), 0);
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    lockDir.write("tundrellauncher." + std::to_string(getuid()) + ".pid.lock", std::to_string(peer));

    const auto result = launch({"--workDir", work.path(), "--lockDir", lockDir.path()});
    EXPECT_EQ(result.status, 0) << result.err;
    int status = 0;
    ASSERT_EQ(waitpid(peer, &status, 0), peer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);  // it got SIGUSR1
}

}  // namespace
