#pragma once
// The hand-over to the core component "liblauncher.so" in the launcher component directory.
//
// startLibrary first finishes or undoes an update run that was stopped part-way (one lstat when
// there is none; false when it cannot be undone), then hands the library over on the bootstrap
// road (runCoreComponent): the log handle (when the log is open), the bootstrapper's version
// information, the credits JSON and the update manifest address, then beforeRun (when set) and
// RunLauncher, which runs the launcher in this process. True when RunLauncher was called,
// whatever it returned; false when a directory cannot be resolved or the library does not load
// (beforeRun is then not called, so the caller's request queue stays usable for a repair). Only a
// failed final attempt shows the installation problem in a message box.
#include "application/utils/settings/Settings.h"
#include "utils/plugin/LauncherPlugin.h"

#include <functional>
#include <string>

[[nodiscard]] bool startLibrary(const Settings& settings, int argc, char** argv, std::function<void()> beforeRun,
                                bool finalAttempt);

// Who hands the core over: the bootstrap road (startLibrary) also passes the log handle (when the
// log is open) and the version information and logs the run ("Running launcher!", "Launcher ended
// with <result>"); the launcher-UI child mode passes neither and logs nothing.
enum class CoreRoad { Bootstrap, LauncherUi };

struct CoreHandOver {
    CoreRoad road = CoreRoad::Bootstrap;
    std::string workDir;
    std::string lockDir;
    std::function<void()> beforeRun;  // may be empty
};

struct CoreRun {
    LauncherPlugin::Status status = LauncherPlugin::Status::NotLoaded;  // Loaded: RunLauncher was called
    int result = 1;                                                     // what RunLauncher returned
};

// The hand-over both roads share: LauncherPlugin loads `library` and binds its C entry points;
// when it loaded, the core gets what the road passes, the credits JSON and the update manifest
// address, beforeRun runs and RunLauncher is called with the work directory, an empty text, the
// lock directory and argc/argv unchanged. Nothing is called and nothing logged when the library
// does not load (the caller reports that). The library is closed again on return.
[[nodiscard]] CoreRun runCoreComponent(const orvane::filesystem::path& library, const CoreHandOver& handOver, int argc,
                                       char** argv);

// The text a failed final attempt adds for a load state: three line feeds, 71 hyphen-minus
// characters and a line feed, then what the user should do.
[[nodiscard]] std::string installationText(LauncherPlugin::Status status);

// "TundrelLauncherBootstrap/2.1.3 (...)": the user agent of the bootstrapper's requests.
[[nodiscard]] std::string getBootstrapUserAgent();
