#pragma once
// The hand-over to the core component "liblauncher.so" in the launcher component directory.
//
// startLibrary first finishes or undoes an update run that was stopped part-way (one lstat when
// there is none; false when it cannot be undone), then loads the library through LauncherPlugin, hands it the log handle (when the log is open),
// the bootstrapper's version information, the credits JSON and the update manifest address, runs
// beforeRun (when set) and then RunLauncher, which runs the launcher in this process. The library
// is closed again on return. True when RunLauncher was called, whatever it returned; false when
// a directory cannot be resolved or the library does not load (beforeRun is then not called, so
// the caller's request queue stays usable for a repair). Only a failed final attempt shows the
// installation problem in a message box.
#include "application/utils/settings/Settings.h"
#include "utils/plugin/LauncherPlugin.h"

#include <functional>
#include <string>

[[nodiscard]] bool startLibrary(const Settings& settings, int argc, char** argv, std::function<void()> beforeRun,
                                bool finalAttempt);

// The text a failed final attempt adds for a load state: three line feeds, 71 hyphen-minus
// characters and a line feed, then what the user should do.
[[nodiscard]] std::string installationText(LauncherPlugin::Status status);

// "TundrelLauncherBootstrap/2.1.3 (...)": the user agent of the bootstrapper's requests.
[[nodiscard]] std::string getBootstrapUserAgent();
