#pragma once
// The re-execution of the launcher-directory copy after a successful update.
#include "filesystem/path.h"

#include <string>
#include <vector>

// The argument vector of the new image: the executable's native text, then every argument in
// order except those that Settings reads as "--repair" (they would force the same update again
// in the new image, and again after it, without end).
[[nodiscard]] std::vector<std::string> relaunchArguments(const orvane::filesystem::path& executable,
                                                         const std::vector<std::string>& args);

// Removes the instance lock (a failure is logged, not fatal) and replaces the process image by
// the executable with relaunchArguments. Returns only when execvp fails; the caller then ends.
void relaunch(const orvane::filesystem::path& executable, const std::vector<std::string>& args,
              const orvane::filesystem::path& lockFile);
