#pragma once
// Runs the platform_probe helper for the platform tests, one query per fresh process.
#include "command.h"

#include <string>
#include <vector>

namespace platformtest {

// The probe's file.
std::string probePath();

// Runs the probe with these arguments (see PlatformProbe.cpp). With options.asUser set, the
// probe runs through a descriptor, so that user need not reach the build folder.
testsupport::CommandResult probe(const std::vector<std::string>& args, testsupport::RunOptions options = {});

// The output of a command without its trailing line feeds.
std::string outputLine(const std::vector<std::string>& argv);

}  // namespace platformtest
