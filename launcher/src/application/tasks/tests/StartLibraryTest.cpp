/*
 * These tests start the launcher core from small fixture libraries and check what it was given. A
 * fixture is copied into a component folder as liblauncher.so, and startLibrary or
 * runCoreComponent is called on it. The calls that the library receives and the marker from
 * beforeRun go into one record file, which is read back as a list of events and compared in order.
 * The log and standard error are captured beside it, so that a failed load can be told apart by
 * state, message box and breadcrumb. HOME has to point at a temporary folder before the first
 * Settings is built, and it is therefore set during static initialization.
 */
#include "application/tasks/StartLibrary.h"
#include "application/tasks/UpdateJournal.h"

#include "application/credits/Credits.h"
#include "core_record.h"
#include "log_capture.h"
#include "scoped_env.h"
#include "temp_dir.h"
#include "utils/logging/LogSystem.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using testsupport::LogCapture;
using Kind = LogCapture::Kind;
using Status = LauncherPlugin::Status;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Three newlines, 71 dashes and one more newline, so 75 characters. Each of the three texts below
// begins with it, which is why the failure message can append a text directly to the state name.
const std::string kRule = "\n\n\n" + std::string(71, '-') + "\n";
// Expected for a library that is there but does not fit, such as one with a wrong ABI. It gives no
// advice about the internet connection, unlike the other two.
const std::string kTextA = kRule + "There's a problem with the Launcher installation.  Please try uninstalling and "
                                   "re-installing the Tundrel Launcher.";
const std::string kTextB =
    kRule +
    "There's a problem with the Launcher installation. Please ensure you are connected to the internet so we can "
    "download updates. If that doesn't work, please try uninstalling and re-installing the Tundrel Launcher.";
// Expected when no library stands at the path, as on a first start that has downloaded nothing
// yet.
const std::string kTextC =
    kRule + "If this is your first time running Tundrel, please ensure you are connected to the internet so we can "
            "download updates.";

// Settings keeps its home-based directories under HOME, read once per process.
testsupport::TempDir& home() {
    // A function-local static is built on first use, so the folder exists by the time the
    // initializer of homeSet asks for its path.
    static testsupport::TempDir dir;
    return dir;
}
// Runs before main and so ahead of every test. The result is kept because an initializer cannot
// assert; SetUp checks it instead.
const bool homeSet = [] { return ::setenv("HOME", home().path().c_str(), 1) == 0; }();

// Collects what the process writes to standard error (where message boxes go) while it lives.
class StderrCapture {
public:
    StderrCapture() : file_(dir_ / "stderr") {
        ::fflush(stderr);
        // Keeps a second descriptor for the real standard error, since the dup2 below replaces
        // descriptor 2.
        saved_ = ::dup(2);
        // Once dup2 has copied it to descriptor 2, this descriptor is no longer needed and is
        // closed. The copy does not inherit O_CLOEXEC.
        const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~StderrCapture() { restore(); }
    // Ends the capture before reading, so that buffered output is flushed into the file first.
    // Whatever is written after this call goes to the real standard error again.
    std::string text() {
        restore();
        return testsupport::TempDir::read(file_);
    }

private:
    void restore() {
        // Makes a second call do nothing: text() restores, and the destructor then calls this
        // again. Without the check it would pass -1 to dup2 and close.
        if (saved_ < 0) return;
        ::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        saved_ = -1;
    }
    // Declared before file_, because the constructor builds file_ from it and members are
    // initialized in the order of their declaration.
    testsupport::TempDir dir_;
    std::string file_;
    int saved_ = -1;
};

// Gives each test its own work folder, component folder and record file. No library is installed
// by default, so a test that needs one calls install() before start().
class StartLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(homeSet);
        ::setenv("TUNDREL_CORE_RECORD", record.c_str(), 1);
        std::filesystem::create_directories(workDir);
        std::filesystem::create_directories(componentDir);
        settings = std::make_unique<Settings>(noArgs);
        settings->workDir = workDir;
        settings->launcherComponentDir = componentDir;
        // Without a lock directory RunLauncher gets an empty third argument;
        // LockDirectoryIsTheThirdArgument sets one to see the difference.
        settings->lockDir.reset();
        settings->launcherTitle = "Tundrel Launcher";
    }

    // Puts a fixture where startLibrary looks for the core. An earlier fixture is overwritten, so
    // a test may install several in turn.
    void install(const char* fixture) {
        std::filesystem::copy_file(fixture, componentDir + "/liblauncher.so",
                                   std::filesystem::copy_options::overwrite_existing);
    }

    // beforeRun as the caller hands it in; it leaves its mark in the record.
    std::function<void()> marker() {
        // The returned function holds a pointer to the fixture, so it must not be called after the
        // test has ended.
        return [this] {
            ++beforeRunCalls;
            // Appends to the same file that the core's calls are recorded in. This gives
            // "BeforeRun" a place in their order, right before RunLauncher, which a counter alone
            // could not show.
            const int fd = ::open(record.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
            [[maybe_unused]] ssize_t n = ::write(fd, "BeforeRun\n", 10);
            ::close(fd);
        };
    }

    // Passes argc as 3: argv holds four pointers, and the closing nullptr is not counted.
    bool start(bool finalAttempt, std::function<void()> beforeRun) {
        return startLibrary(*settings, static_cast<int>(argv.size()) - 1, argv.data(), std::move(beforeRun),
                            finalAttempt);
    }

    std::vector<coretest::Event> events() const { return coretest::readRecord(record); }

    testsupport::ScopedEnv env{"TUNDREL_CORE_RECORD", "TUNDREL_CORE_MODE", "TUNDREL_CORE_EXIT_CODE"};
    testsupport::TempDir dir;
    const std::string record = dir / "record.txt";
    const std::string workDir = dir / "game data";
    const std::string componentDir = dir / "launcher dir";
    const std::vector<std::string> noArgs{};
    std::unique_ptr<Settings> settings;
    // argv points into these strings, so they are declared before it and must not be reassigned to
    // longer text. The space in "/a b" would reveal arguments that were joined and split again on
    // the way.
    std::string arg0 = "/opt/tundrel/tundrel-launcher", arg1 = "--workDir", arg2 = "/a b";
    std::vector<char*> argv = {arg0.data(), arg1.data(), arg2.data(), nullptr};
    int beforeRunCalls = 0;
};

}  // namespace

// Every entry point in order with its arguments; the library is closed on return.
TEST_F(StartLibrary, FullComponentReceivesEveryCallInOrder) {
    install(TUNDREL_CORE_FIXTURE_FULL);
    ::setenv("TUNDREL_CORE_EXIT_CODE", "3", 1);
    // Opens the log before the start. The handle is passed on only while logging is open, and the
    // SetLogger and Log events expected below depend on that.
    LogCapture log(LogCapture::CrashReports::On);
    ASSERT_TRUE(logging::isOpen());
    EXPECT_TRUE(start(false, marker()));
    EXPECT_EQ(beforeRunCalls, 1);

    // startLibrary hands over the resolved path, so the expectation has to resolve it too. A
    // temporary folder reached through a link would otherwise not compare equal.
    const std::string canonicalWorkDir = std::filesystem::canonical(workDir).string();
    // Each event is the call's name followed by its arguments. For RunLauncher these are the work
    // folder, an empty string, the empty lock directory, argc as "3" and then the three argv
    // strings. The 3 in the last events is the exit code set above.
    const std::vector<coretest::Event> expected = {
        {"Load", "full"},
        {"GetABIVersion"},
        {"SetLauncherType", "tundrel"},
        {"SetLogger", "handle"},
        {"Log", "Core component received the log handle."},
        {"SetBootstrapVersionInfo", "2.1.3", TUNDREL_TEST_BUILD_COMMIT, TUNDREL_TEST_BUILD_TIME},
        {"SetBootstrapLicenseInfo", buildCreditsJson()},
        {"SetUpdateManifestURL", TUNDREL_TEST_MANIFEST_URL},
        {"BeforeRun"},
        {"RunLauncher", canonicalWorkDir, "", "", "3", arg0, arg1, arg2},
        {"Log", "Core component RunLauncher returns 3"},
        {"RunLauncherReturns", "3"},
        {"Unload", "full"},
    };
    EXPECT_THAT(events(), ElementsAreArray(expected));

    // The breadcrumb shortens the library's folder to "/.../", so the temporary path does not
    // appear in it.
    EXPECT_THAT(log.texts(Kind::Breadcrumb),
                ElementsAre("Starting /.../liblauncher.so", "Running launcher!", "Launcher ended with 3"));
    const auto ended = log.find("Launcher ended with 3", Kind::Breadcrumb);
    EXPECT_EQ(ended->category, "shutdown");
    EXPECT_TRUE(log.contains("Logging is open, passing it to Launcher Core."));
}

TEST_F(StartLibrary, LockDirectoryIsTheThirdArgument) {
    install(TUNDREL_CORE_FIXTURE_MINIMAL);
    settings->lockDir = orvane::filesystem::path(dir / "lock dir");
    EXPECT_TRUE(start(false, {}));
    // Index 0 of an event is the call's name, so index 3 is the third argument.
    const auto runs = coretest::eventsNamed(events(), "RunLauncher");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0][3], dir / "lock dir");
}

// The required entry points only: the optional calls are no-ops; an empty beforeRun is skipped.
TEST_F(StartLibrary, MinimalComponentWithoutBeforeRun) {
    install(TUNDREL_CORE_FIXTURE_MINIMAL);
    // An empty std::function throws when it is called, so this also shows that startLibrary tests
    // it first.
    EXPECT_TRUE(start(false, {}));
    std::vector<std::string> names = coretest::eventNames(events());
    EXPECT_THAT(names, ElementsAre("Load", "GetABIVersion", "SetBootstrapVersionInfo", "RunLauncher",
                                   "RunLauncherReturns", "Unload"));
}

// Run alone in its process (CTest runs each case apart): no log was ever opened.
TEST_F(StartLibrary, ClosedLogIsNotHandedOver) {
    // Whether the log is open belongs to the process. When the cases share one process, an earlier
    // LogCapture may have opened it, and the expectation below would not hold.
    if (logging::isOpen()) GTEST_SKIP() << "the log is open in this process";
    install(TUNDREL_CORE_FIXTURE_FULL);
    EXPECT_TRUE(start(false, marker()));
    const auto names = coretest::eventNames(events());
    // Compared with the full run, SetLogger and both Log events are gone, while the remaining
    // calls keep their order.
    EXPECT_THAT(names, ElementsAre("Load", "GetABIVersion", "SetLauncherType", "SetBootstrapVersionInfo",
                                   "SetBootstrapLicenseInfo", "SetUpdateManifestURL", "BeforeRun", "RunLauncher",
                                   "RunLauncherReturns", "Unload"));
}

// A library that does not load: silent on the first attempt, the state's message on the final one.
TEST_F(StartLibrary, LoadFailuresByAttempt) {
    struct Case {
        const char* fixture;  // null: no library at all
        const char* state;
        std::string text;
    };
    const std::vector<Case> cases = {
        {nullptr, "LoadErrorNotPresent", kTextC},
        {TUNDREL_CORE_FIXTURE_NO_VERSION_INFO, "LoadErrorABIMismatch", kTextA},
        {TUNDREL_CORE_FIXTURE_ABI2, "LoadErrorABIMismatch", kTextA},
    };
    // The message names the library by its resolved folder, so the expected path is built from the
    // canonical one.
    const std::string library = std::filesystem::canonical(componentDir).string() + "/liblauncher.so";
    for (const Case& c : cases) {
        // Clears the fixture of the previous case, so that the null case really finds no library.
        // Removing a file that is not there is no error.
        std::filesystem::remove(componentDir + "/liblauncher.so");
        if (c.fixture != nullptr) install(c.fixture);
        for (const bool finalAttempt : {false, true}) {
            LogCapture log(LogCapture::CrashReports::On);
            StderrCapture err;
            EXPECT_FALSE(start(finalAttempt, marker())) << c.state;
            const std::string shown = err.text();
            // The state name and the text join without a separator, because the text brings its
            // own newlines and rule.
            const std::string message = "Couldn't load launcher core from '" + library + "': " + c.state + c.text;
            if (finalAttempt) {
                EXPECT_EQ(shown, "MessageBox(Tundrel Launcher): " + message + "\n") << c.state;
                const auto crumb = log.find("Couldn't load launcher core from ", Kind::Breadcrumb);
                ASSERT_TRUE(crumb) << c.state;
                EXPECT_EQ(crumb->level, "Error");
                EXPECT_EQ(crumb->category, "startup");
                // The breadcrumb holds the message on one line: each newline appears as a
                // backslash and an "n", which the doubled backslashes here spell out.
                EXPECT_THAT(crumb->whole, ::testing::HasSubstr("Couldn't load launcher core from '" + library +
                                                               "': " + c.state + "\\n\\n\\n---"));
            } else {
                // Looks only for a message box, since other output on standard error is allowed on
                // a first attempt.
                EXPECT_THAT(shown, ::testing::Not(::testing::HasSubstr("MessageBox("))) << c.state;
                EXPECT_FALSE(log.contains("Couldn't load launcher core", Kind::Breadcrumb)) << c.state;
            }
            // Expected on both attempts, which shows that the quiet first one did try to load the
            // library.
            EXPECT_TRUE(log.contains("Starting /.../liblauncher.so", Kind::Breadcrumb));
        }
    }
    EXPECT_EQ(beforeRunCalls, 0) << "beforeRun never runs after a failure";
    EXPECT_TRUE(coretest::eventsNamed(events(), "RunLauncher").empty());
}

// A missing work folder or component folder ends the start with exactly one event report, before
// the library is opened, even though a working one is installed.
TEST_F(StartLibrary, UnresolvableDirectoriesAreReported) {
    install(TUNDREL_CORE_FIXTURE_FULL);
    struct Case {
        std::string work, component, report;
    };
    const std::vector<Case> cases = {
        {dir / "missing", componentDir, "Could not determine absolute path for GameDataDirectory!"},
        {workDir, dir / "missing", "Could not determine absolute path for the core launcher component!"},
    };
    for (const Case& c : cases) {
        // Both folders are set in each round, so the missing work folder of the first case does
        // not carry over into the second.
        settings->workDir = c.work;
        settings->launcherComponentDir = c.component;
        LogCapture log(LogCapture::CrashReports::On);
        EXPECT_FALSE(start(true, marker()));
        EXPECT_THAT(log.texts(Kind::Event), ElementsAre(c.report));
    }
    EXPECT_EQ(beforeRunCalls, 0);
    EXPECT_TRUE(events().empty()) << "nothing was loaded";
}

// Numbers are cast to the status type so that values without a name are covered too. 7 gets the
// general text and the name "INVALID", -1 gets the same text as 0, and 4 has no text at all.
TEST(StartLibraryTexts, InstallationTextOfEachState) {
    const std::vector<std::pair<int, std::string>> cases = {
        {0, kTextB}, {1, kTextC}, {2, kTextA}, {3, kTextA}, {4, ""}, {5, kTextA}, {7, kTextA}, {-1, kTextB},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(installationText(static_cast<Status>(value)), text) << value;
    EXPECT_EQ(LauncherPlugin::statusName(static_cast<Status>(7)), "INVALID");
    EXPECT_EQ(kRule.size(), 3u + 71u + 1u);
}

TEST(StartLibraryTexts, BootstrapUserAgent) {
    // Compares only up to the opening parenthesis; the details after it are left open.
    EXPECT_THAT(getBootstrapUserAgent(), ::testing::StartsWith("TundrelLauncherBootstrap/2.1.3("));
}

// An update stopped after it replaced the core (its journal in the staging folder) is undone
// before anything is loaded: the core of the previous release starts.
TEST_F(StartLibrary, AnInterruptedUpdateIsUndoneBeforeTheCoreLoads) {
    // The minimal fixture plays the core that the stopped update put in place, and the full one,
    // laid aside below, plays the previous core.
    install(TUNDREL_CORE_FIXTURE_MINIMAL);
    const std::string staging = dir / "staging";
    // Only the owner may write here. Recovery leaves a journal alone when its folder is open to
    // others, and then nothing would be undone.
    ASSERT_EQ(::mkdir(staging.c_str(), 0700), 0);
    settings->tmpDir = orvane::filesystem::path();
    settings->stagingDir = staging;
    UpdateJournal journal;
    journal.state = UpdateJournal::State::Applying;
    journal.target = orvane::filesystem::path(componentDir);
    journal.work = std::string(kWorkFolderPrefix) + "0";
    // Step 0 moved the old library to o0 in the work folder and step 1 put the new one in its
    // place. Undoing them brings o0 back under the name liblauncher.so.
    journal.steps = {{updating::OperationType::DeleteFile, orvane::filesystem::path("liblauncher.so"), false},
                     {updating::OperationType::CopyFile, orvane::filesystem::path("liblauncher.so"), false}};
    const std::string work = componentDir + "/" + journal.work;
    std::filesystem::create_directories(work);
    std::filesystem::copy_file(TUNDREL_CORE_FIXTURE_FULL, work + "/o0");  // kept aside by step 0
    std::error_code ec;
    ASSERT_TRUE(saveJournal(staging, journal, ec)) << ec.message();

    LogCapture log(LogCapture::CrashReports::On);
    EXPECT_TRUE(start(false, {}));
    ASSERT_FALSE(events().empty());
    // The first event comes from the full fixture, so the undo was finished before anything was
    // loaded. Loading first would have started the minimal one.
    EXPECT_EQ(events().front(), (coretest::Event{"Load", "full"}));
    EXPECT_TRUE(log.contains("Undoing the interrupted update of ", Kind::Breadcrumb));
    // With the work folder and the journal gone, the next start finds nothing left to undo.
    EXPECT_FALSE(std::filesystem::exists(work));
    EXPECT_FALSE(std::filesystem::exists(staging + "/journal"));
}

// The hand-over itself, on each road: only the bootstrap road passes the log and the version
// information and logs the run; both pass the work and lock directories and argc/argv unchanged.
TEST_F(StartLibrary, EachRoadHandsOverItsShare) {
    install(TUNDREL_CORE_FIXTURE_FULL);
    ::setenv("TUNDREL_CORE_EXIT_CODE", "5", 1);
    struct Case {
        CoreRoad road;
        std::vector<std::string> calls;
        std::vector<std::string> crumbs;
    };
    // The second list lacks four events of the first: SetLogger, SetBootstrapVersionInfo and the
    // two Log lines. No "Starting" breadcrumb is expected on either road, because this call goes
    // past startLibrary.
    const std::vector<Case> cases = {
        {CoreRoad::Bootstrap,
         {"Load", "GetABIVersion", "SetLauncherType", "SetLogger", "Log", "SetBootstrapVersionInfo",
          "SetBootstrapLicenseInfo", "SetUpdateManifestURL", "BeforeRun", "RunLauncher", "Log", "RunLauncherReturns",
          "Unload"},
         {"Running launcher!", "Launcher ended with 5"}},
        {CoreRoad::LauncherUi,
         {"Load", "GetABIVersion", "SetLauncherType", "SetBootstrapLicenseInfo", "SetUpdateManifestURL", "BeforeRun",
          "RunLauncher", "RunLauncherReturns", "Unload"},
         {}},
    };
    for (const Case& c : cases) {
        // The record only grows, so it is removed to keep the events of the first road out of the
        // second comparison.
        std::filesystem::remove(record);
        LogCapture log(LogCapture::CrashReports::On);
        // These folders need not exist: the paths reach RunLauncher as they are given, whereas
        // startLibrary resolves them first.
        const CoreRun run =
            runCoreComponent(componentDir + "/liblauncher.so", {c.road, "/work dir", "/lock dir", marker()},
                             static_cast<int>(argv.size()) - 1, argv.data());
        EXPECT_EQ(run.status, Status::Loaded);
        EXPECT_EQ(run.result, 5);
        EXPECT_THAT(coretest::eventNames(events()), ElementsAreArray(c.calls));
        EXPECT_THAT(log.texts(Kind::Breadcrumb), ElementsAreArray(c.crumbs));
        const auto runs = coretest::eventsNamed(events(), "RunLauncher");
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0], (coretest::Event{"RunLauncher", "/work dir", "", "/lock dir", "3", arg0, arg1, arg2}));
    }
}

// A library that does not load: its state, and nothing called or logged.
TEST_F(StartLibrary, HandOverOfAnUnloadableLibraryCallsNothing) {
    install(TUNDREL_CORE_FIXTURE_ABI2);
    for (const CoreRoad road : {CoreRoad::Bootstrap, CoreRoad::LauncherUi}) {
        LogCapture log(LogCapture::CrashReports::On);
        const CoreRun run = runCoreComponent(componentDir + "/liblauncher.so", {road, workDir, "", marker()},
                                             static_cast<int>(argv.size()) - 1, argv.data());
        EXPECT_EQ(run.status, Status::LoadErrorABIMismatch);
        // The hand-over stays quiet about a failed load and returns only the status. The message
        // for the user comes from startLibrary.
        EXPECT_TRUE(log.texts(Kind::Breadcrumb).empty());
    }
    EXPECT_EQ(beforeRunCalls, 0);
    EXPECT_TRUE(coretest::eventsNamed(events(), "RunLauncher").empty());
}
