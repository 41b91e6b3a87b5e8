#pragma once
// Runs shell commands (and the platform_probe helper) for the platform tests.
#include <string>

namespace platformtest {

struct CommandResult {
    int status = -1; // exit status, or -1 when the command did not exit normally
    std::string out; // standard output
};

// Runs `command` through /bin/sh and collects its standard output.
CommandResult capture(const std::string& command);

// The probe's path, quoted for the shell.
std::string probe();

// Single-quotes `text` for the shell.
std::string shellQuote(const std::string& text);

} // namespace platformtest
