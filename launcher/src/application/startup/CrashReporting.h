#pragma once
// Crash reporting of the bootstrapper and the hiding of the user's directory names from it.
#include "filesystem/path.h"

#include <string>

// "launcher-bootstrap@" + the bootstrapper version, built once per process.
[[nodiscard]] const std::string& crashReportRelease();

// Loads libcurl first (the crash reporter sends through it), then sets up the crash reporter
// with the build's service host, project and key, and leaves the start-up breadcrumb.
void startCrashReporting();

// Registers the parent of the directory (native and portable text) with the crash reporter's
// disallow list, so reports show "..." where the user's directory names stood.
void addParentDirectoryToDisallowList(const orvane::filesystem::path& directory);
