#pragma once
// The two roads of bootstrapMain after its start-up.
//
// Top level (the running executable is not the launcher-directory copy): start the copy as a
// child with "--chainLoad" and end with its exit status; when the copy is missing, cannot be
// started or dies of a signal within 10 seconds, force an update of the launcher directory and
// start the copy once more. A copy that dies of the SIGTERM, SIGINT or SIGHUP that this process
// forwarded to it ended as the user asked: this process then ends by the same signal.
//
// Launcher-directory copy: check for updates, run an applicable update in the progress window,
// relaunch after an update that installed something, otherwise start the core component, with
// one repair (unless updates are skipped) when that fails. It never returns: every ending goes
// through endProcess (startup/ProcessEnd.h) with its request queue.
#include "application/utils/settings/Settings.h"
#include "filesystem/path.h"

#include <string>
#include <vector>

// The exit status: the child's, or 1 / -1 for the failures of the top-level road.
[[nodiscard]] int runTopLevelRoad(Settings& settings, const orvane::filesystem::path& launcherExecutable,
                                  const std::vector<std::string>& args);

[[noreturn]] void runLauncherCopyRoad(const Settings& settings, const orvane::filesystem::path& launcherExecutable,
                                      const std::vector<std::string>& args, int argc, char** argv,
                                      const orvane::filesystem::path& lockFile);
