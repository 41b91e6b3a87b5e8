#pragma once
// The process entry's shared pieces: the mode switches of the command line, the launcher-UI
// child mode and the bootstrap flow (mainLinux.cpp).
#include <string>
#include <vector>

struct ProcessArguments {
    std::vector<std::string> args;  // argv[1] .. argv[argc-1]
    bool launcherUi = false;        // some argument is exactly "--launcherui"
    bool chainLoad = false;         // some argument is exactly "--chainLoad"
};

[[nodiscard]] ProcessArguments collectArguments(int argc, char** argv);

// Loads "liblauncher.so" from the launcher component directory and returns what its RunLauncher
// returns. Only when it cannot be loaded: "launcher_subprocess_log.txt", crash reporting, 1.
[[nodiscard]] int launcherUiMain(std::vector<std::string>& args, int argc, char** argv);

// The normal start-up of the bootstrapper; its result is the exit status, which main hands to
// endProcess (startup/ProcessEnd.h), as it does launcherUiMain's.
[[nodiscard]] int bootstrapMain(std::vector<std::string>& args, int argc, char** argv, bool chainLoad);
