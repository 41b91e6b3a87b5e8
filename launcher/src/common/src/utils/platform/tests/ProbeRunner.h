#pragma once
// Runs shell commands (and the platform_probe helper) for the platform tests.
#include "command.h"

#include <string>

namespace platformtest {

using testsupport::capture;
using testsupport::CommandResult;
using testsupport::shellQuote;

// The probe's path, quoted for the shell.
std::string probe();

} // namespace platformtest
