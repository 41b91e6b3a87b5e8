// Runs the built tundrel-launcher as a real process, in a /tmp of the test's own (the main):
// the program's instance lock lies at a fixed name there, whatever "--lockDir" says.
#include "TestServer.h"
#include "command.h"
#include "core_record.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using testsupport::TempDir;

const std::string kLock = "/tmp/tundrellauncher." + std::to_string(getuid()) + ".pid.lock";

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

class LauncherEntry : public ::testing::Test {
protected:
    void SetUp() override {
        if (!harness::insidePrivateTmp()) GTEST_SKIP() << harness::privateTmpUnavailableReason();
        std::remove(kLock.c_str());
    }
    void TearDown() override { std::remove(kLock.c_str()); }
    testsupport::CommandResult launch(std::vector<std::string> arguments,
                                      std::vector<std::pair<std::string, std::optional<std::string>>> env = {},
                                      const std::string& program = TUNDREL_LAUNCHER_PROGRAM) {
        arguments.insert(arguments.begin(), program);
        testsupport::RunOptions options;
        // The program loads and unloads a test core component, whose exit-time reports LeakSanitizer
        // cannot attribute (see launcher/tests/core_fixtures/leak_checks.cpp).
        // No display (the progress window stays headless) and no keyring (the token store fails fast).
        options.env = {{"HOME", home.path()},
                       {"TUNDREL_CORE_RECORD", record},
                       {"LSAN_OPTIONS", "detect_leaks=0"},
                       {"DISPLAY", std::nullopt},
                       {"WAYLAND_DISPLAY", std::nullopt},
                       {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"}};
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
// GoogleTest's messages name a case, never dump its bytes.
void PrintTo(const UiCase& c, std::ostream* os) {
    *os << c.name;
}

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
    const std::string lock = TempDir::read(kLock);
    EXPECT_FALSE(lock.empty());
    EXPECT_EQ(lock.find_first_not_of("0123456789"), std::string::npos) << lock;
    EXPECT_EQ(result.status, 1);  // no launcher copy, and no update offline to bring one
}

TEST_F(LauncherEntry, ChainLoadedCopyTakesNoLock) {
    const auto result = launch({"--workDir", work.path(), "--lockDir", lockDir.path(), "--chainLoad"});
    const std::string log = TempDir::read(dataFile("bootstrap_log.txt"));
    EXPECT_NE(log.find("Chain-loaded executable, watching parent for termination."), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(kLock));
    EXPECT_TRUE(std::filesystem::is_empty(lockDir.path()));
    EXPECT_EQ(result.status, 1);  // no launcher copy, and no update offline to bring one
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
    writeFile(kLock, std::to_string(peer));

    // "--lockDir" names another folder: the lock stays under /tmp, so the instances still meet.
    const auto result = launch({"--workDir", work.path(), "--lockDir", lockDir.path()});
    EXPECT_EQ(result.status, 0) << result.err;
    int status = 0;
    ASSERT_EQ(waitpid(peer, &status, 0), peer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);  // it got SIGUSR1
}

// A hard link at the lock path is neither read nor written: the start goes on without a lock.
TEST_F(LauncherEntry, HardLinkAtTheLockPathIsRefusedAndItsFileKept) {
    const std::string linked = "/tmp/linked-file";  // a hard link needs the same file system
    writeFile(linked, "precious content\n");
    ASSERT_EQ(link(linked.c_str(), kLock.c_str()), 0);
    const auto result = launch({"--workDir", work.path(), "--lockDir", lockDir.path()});
    EXPECT_EQ(TempDir::read(linked), "precious content\n");
    const std::string log = TempDir::read(dataFile("bootstrap_log.txt"));
    EXPECT_NE(log.find("Lock file has 2 links, going on without a lock: " + kLock), std::string::npos) << log;
    EXPECT_NE(log.find("Native Launcher Version: "), std::string::npos) << log;  // start-up went on
    EXPECT_EQ(result.status, 1);  // no launcher copy, and no update offline to bring one
    std::remove(linked.c_str());
}

// The launch roads. The compiled-in service hosts lie under .invalid, so every update check
// here is offline and finds no manifest source.
class LaunchRoads : public LauncherEntry {
protected:
    std::vector<std::string> roadArguments() const {
        return {"--workDir", work.path(), "--lockDir", lockDir.path(), "--tmpDir", work / "tmp"};
    }
    std::string launcherFolder() const { return work / "launcher"; }
    std::string launcherCopy() const { return launcherFolder() + "/tundrel-launcher"; }
    void installProgramCopy() {
        std::filesystem::create_directories(launcherFolder());
        std::filesystem::copy_file(TUNDREL_LAUNCHER_PROGRAM, launcherCopy());
        std::filesystem::permissions(launcherCopy(), std::filesystem::perms::owner_all);
    }
    void installScript(const std::string& body) {
        std::filesystem::create_directories(launcherFolder());
        work.write("launcher/tundrel-launcher", "#!/bin/sh\n" + body);
        std::filesystem::permissions(launcherCopy(), std::filesystem::perms::owner_all);
    }
    // A copy that appends a line to `starts`, has the top level sent the signal by a process other
    // than itself (as from a terminal or a user), and waits to be ended. ThreadSanitizer holds an
    // asynchronous signal back until the interrupted thread reaches an instrumented point: the top
    // level, blocked in waitpid, would never forward it (the caller then skips).
    static bool signalsReachTheForwarder() {
#if defined(__SANITIZE_THREAD__)
        return false;
#else
        return true;
#endif
    }
    void installSignallingCopy(const std::string& signal, const std::string& starts) {
        installScript("echo started >> '" + starts + "'\n( kill -" + signal + " $PPID ) &\nexec sleep 60\n");
    }
    void installCore(const char* fixture, const std::string& folder) {
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(fixture, folder + "/liblauncher.so");
    }
    // Every file below the folder with its content.
    static std::map<std::string, std::string> snapshot(const std::string& folder) {
        std::map<std::string, std::string> files;
        for (const auto& item : std::filesystem::recursive_directory_iterator(folder))
            files[item.path().string()] = item.is_regular_file() ? TempDir::read(item.path()) : "<not a file>";
        return files;
    }
    static std::size_t occurrences(const std::string& text, const std::string& part) {
        std::size_t count = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }
};

TEST_F(LaunchRoads, NoLauncherCopyWithUpdatesSkippedGivesUp) {
    std::vector<std::string> arguments = roadArguments();
    arguments.push_back("--skipUpdate");
    const auto result = launch(arguments);
    EXPECT_EQ(result.status, 1) << result.err;
    const std::string log = TempDir::read(dataFile("bootstrap_log.txt"));
    EXPECT_NE(log.find("Current executable is not in game directory, update and run game directory version"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Failed to relaunch, and updates are disabled. Giving up."), std::string::npos) << log;
    EXPECT_EQ(log.find("Attempting to start the launcher"), std::string::npos) << log;
}

TEST_F(LaunchRoads, ChildGetsChainLoadAndItsExitStatusPassesThrough) {
    const std::string childArgs = work / "child-args";
    for (const int code : {7, 0}) {
        SCOPED_TRACE(code);
        std::filesystem::remove(launcherCopy());
        installScript("for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + childArgs + "'\nexit " +
                      std::to_string(code) + "\n");
        const auto result = launch(roadArguments());
        EXPECT_EQ(result.status, code) << result.err;
        std::string expected;
        for (const std::string& argument : roadArguments())
            expected += argument + "\n";
        EXPECT_EQ(TempDir::read(childArgs), expected + "--chainLoad\n");
        const std::string log = TempDir::read(dataFile("bootstrap_log.txt"));
        const std::string ending = code ? "Launcher exited with code: 7" : "Launcher finished...";
        EXPECT_NE(log.find(ending), std::string::npos) << log;
        EXPECT_EQ(log.find("Missing manifest sources"), std::string::npos) << log;  // no update was tried
    }
}

TEST_F(LaunchRoads, ChildKilledAtOnceLeadsToTheUpdateFallbackAndASecondStart) {
    const std::string starts = work / "starts";
    installScript("echo started >> '" + starts + "'\nkill -KILL $$\n");
    const auto result = launch(roadArguments());
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(TempDir::read(starts), "started\nstarted\n");
    const std::string log = TempDir::read(dataFile("bootstrap_log.txt"));
    EXPECT_EQ(occurrences(log, "Launcher crashed while executing... signal: 9"), 2u) << log;
    for (const char* part :
         {"Missing manifest sources for update process. Exiting process",
          "Unable to update from global bootstrap with error: 6. Continuing...", "Freshly updated launcher crashed."})
        EXPECT_NE(log.find(part), std::string::npos) << part << "\n" << log;
    EXPECT_LT(log.find("Missing manifest sources"), log.find("Freshly updated launcher crashed."));
}

// Ctrl-C or SIGTERM at the top level in the copy's first seconds: the copy dies of the forwarded
// signal, which is the user's ending: one start, no update, and the top level ends by it too.
TEST_F(LaunchRoads, ChildEndedByTheForwardedSignalEndsTheTopLevelByIt) {
    if (!signalsReachTheForwarder()) GTEST_SKIP() << "ThreadSanitizer defers the signal past the wait for the child";
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const std::string starts = work / "starts";
        std::filesystem::remove(starts);
        std::filesystem::remove(launcherCopy());
        installSignallingCopy(std::to_string(signal), starts);
        const auto result = launch(roadArguments());
        EXPECT_EQ(result.signal, signal) << result.err;
        EXPECT_EQ(TempDir::read(starts), "started\n");
        const std::string log = TempDir::read(dataFile("bootstrap_log.txt"));
        EXPECT_NE(
            log.find("Launcher ended by the forwarded signal " + std::to_string(signal) + ", ending the same way."),
            std::string::npos)
            << log;
        EXPECT_EQ(log.find("Launcher crashed while executing"), std::string::npos) << log;
        EXPECT_EQ(log.find("Missing manifest sources"), std::string::npos) << log;  // no update was tried
    }
}

// SIGUSR1 is a second start's call, not a request to end: a copy killed by it is still taken
// for an early crash, as before.
TEST_F(LaunchRoads, ChildEndedByAForwardedUsr1IsStillAnEarlyCrash) {
    if (!signalsReachTheForwarder()) GTEST_SKIP() << "ThreadSanitizer defers the signal past the wait for the child";
    const std::string starts = work / "starts";
    installSignallingCopy("USR1", starts);
    const auto result = launch(roadArguments());
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(TempDir::read(starts), "started\nstarted\n");
    const std::string log = TempDir::read(dataFile("bootstrap_log.txt"));
    EXPECT_NE(log.find("Freshly updated launcher crashed."), std::string::npos) << log;
    EXPECT_EQ(log.find("Launcher ended by the forwarded signal"), std::string::npos) << log;
}

TEST_F(LaunchRoads, CopyThatCannotBeStartedLeadsToTheUpdateFallbackAndOne) {
    installScript("exit 0\n");
    std::filesystem::permissions(launcherCopy(),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const auto result = launch(roadArguments());
    EXPECT_EQ(result.status, 1) << result.err;
    const std::string log = TempDir::read(dataFile("bootstrap_log.txt"));
    EXPECT_EQ(occurrences(log, "Failed to start launcher, fork and/or exec failed completely!"), 2u) << log;
    EXPECT_NE(log.find("Missing manifest sources for update process. Exiting process"), std::string::npos) << log;
    EXPECT_NE(log.find("No writable bootstrap found in game directory."), std::string::npos) << log;
}

TEST_F(LaunchRoads, TopLevelRunsTheRealCopyChainLoaded) {
    installProgramCopy();
    installCore(TUNDREL_CORE_FIXTURE_FULL, launcherFolder());
    const auto result = launch(roadArguments(), {{"TUNDREL_CORE_EXIT_CODE", "3"}});
    EXPECT_EQ(result.status, 0) << result.err;  // the copy ends with 0 whatever the core returned
    const auto runs = coretest::eventsNamed(coretest::readRecord(record), "RunLauncher");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].back(), "--chainLoad");
    const std::string copyLog = TempDir::read(dataFile("launcher_log.txt"));
    EXPECT_NE(copyLog.find("Chain-loaded executable, watching parent for termination."), std::string::npos) << copyLog;
    EXPECT_NE(copyLog.find("Launcher ended with 3"), std::string::npos) << copyLog;
    EXPECT_NE(TempDir::read(dataFile("bootstrap_log.txt")).find("Launcher finished..."), std::string::npos);
}

// Relative folders name the same folders for the copy as for the top level: the copy takes its
// own road once (no "w/launcher/w/launcher"), and the core runs once.
TEST_F(LaunchRoads, RelativeFoldersNameTheSameFoldersForTheCopy) {
    const std::string top = work / "top";
    std::filesystem::create_directories(top + "/w/launcher");
    std::filesystem::copy_file(TUNDREL_LAUNCHER_PROGRAM, top + "/tundrel-launcher");
    std::filesystem::copy_file(TUNDREL_LAUNCHER_PROGRAM, top + "/w/launcher/tundrel-launcher");
    installCore(TUNDREL_CORE_FIXTURE_FULL, top + "/w/launcher");
    const auto result =
        launch({"--workDir", "w", "--tmpDir=t", "--lockDir", lockDir.path()}, {}, top + "/tundrel-launcher");
    EXPECT_EQ(result.status, 0) << result.err;
    const auto runs = coretest::eventsNamed(coretest::readRecord(record), "RunLauncher");
    ASSERT_EQ(runs.size(), 1u);
    const std::vector<std::string>& call = runs[0];
    EXPECT_NE(std::find(call.begin(), call.end(), top + "/w"), call.end());  // the absolute form
    EXPECT_NE(std::find(call.begin(), call.end(), "--tmpDir=" + top + "/t"), call.end());
    EXPECT_FALSE(std::filesystem::exists(top + "/w/launcher/w"));
    EXPECT_FALSE(std::filesystem::exists(top + "/w/launcher/t"));
}

TEST_F(LaunchRoads, LauncherCopyOfflineStartsTheInstalledCore) {
    installProgramCopy();
    installCore(TUNDREL_CORE_FIXTURE_FULL, launcherFolder());
    const auto result = launch(roadArguments(), {}, launcherCopy());
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string log = TempDir::read(dataFile("launcher_log.txt"));
    for (const char* part :
         {"Missing manifest source for bootstrap update process, but continuing on anyway...",
          "Missing manifest source for core update process, but continuing on anyway...", "Launcher ended with 0"})
        EXPECT_NE(log.find(part), std::string::npos) << part << "\n" << log;
    EXPECT_LT(log.find("for bootstrap update process"), log.find("for core update process"));
    EXPECT_EQ(log.find("We need to update"), std::string::npos) << log;
    EXPECT_EQ(coretest::eventsNamed(coretest::readRecord(record), "RunLauncher").size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(dataFile("bootstrap_log.txt")));
}

// With updates skipped ("--skipUpdate", or a folder of the user's own named by
// "--launcherComponentDir") a core that does not load is not repaired: the folder stays as it is.
TEST_F(LaunchRoads, SkippedUpdatesLeaveABrokenCoreFolderUntouched) {
    struct Case {
        const char* name;
        bool ownFolder;
    };
    for (const Case& c : {Case{"skipUpdate", false}, Case{"launcherComponentDir", true}}) {
        SCOPED_TRACE(c.name);
        installProgramCopy();
        const std::string folder = c.ownFolder ? work / "component" : launcherFolder();
        installCore(TUNDREL_CORE_FIXTURE_ABI2, folder);
        work.write((c.ownFolder ? "component" : "launcher") + std::string("/.version"), "3.0.0");
        const auto before = snapshot(folder);
        std::vector<std::string> arguments = roadArguments();
        if (c.ownFolder) {
            arguments.push_back("--launcherComponentDir");
            arguments.push_back(folder);
        } else {
            arguments.push_back("--skipUpdate");
        }
        const auto result = launch(arguments, {}, launcherCopy());
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_EQ(snapshot(folder), before);
        const std::string log = TempDir::read(dataFile("launcher_log.txt"));
        EXPECT_NE(log.find("Failed to start launcher on first attempt. Attempting repair..."), std::string::npos)
            << log;
        EXPECT_NE(log.find("Updates are disabled, so the launcher component directory is not repaired. Exiting..."),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("We need to update"), std::string::npos) << log;
        std::filesystem::remove_all(launcherFolder());
        std::filesystem::remove_all(work / "component");
    }
}

// Without a skip the repair removes the version file and runs the update; offline it finds no
// entry, so the repair fails and the process ends with 1.
TEST_F(LaunchRoads, RepairOfflineRemovesTheVersionFileAndEndsWithOne) {
    installProgramCopy();
    installCore(TUNDREL_CORE_FIXTURE_ABI2, launcherFolder());
    work.write("launcher/.version", "3.0.0");
    const auto result = launch(roadArguments(), {}, launcherCopy());
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_FALSE(std::filesystem::exists(launcherFolder() + "/.version"));
    EXPECT_TRUE(std::filesystem::exists(launcherFolder() + "/liblauncher.so"));
    const std::string log = TempDir::read(dataFile("launcher_log.txt"));
    EXPECT_NE(log.find("Attempt to repair update failed with error: 5. Exiting..."), std::string::npos) << log;
}

}  // namespace
