#pragma once
// Shell commands for tests: run one and collect its standard output, quote text for the shell.
#include <cstdio>
#include <string>

#include <sys/wait.h>

namespace testsupport {

struct CommandResult {
    int status = -1; // exit status, or -1 when the command did not exit normally
    std::string out; // standard output
};

// Runs `command` through /bin/sh and collects its standard output.
inline CommandResult capture(const std::string& command) {
    CommandResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.out.append(buffer, n);
    const int raw = ::pclose(pipe);
    if (raw != -1 && WIFEXITED(raw))
        result.status = WEXITSTATUS(raw);
    return result;
}

// Single-quotes `text` for the shell.
inline std::string shellQuote(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

}  // namespace testsupport
