#pragma once
// Runs programs for tests from an argument vector, never through a shell: the child gets exactly
// these arguments, standard input from a text, a file or /dev/null, and its output collected or
// written to a file.
//
//     auto uname = testsupport::capture({"uname", "-r"});
//     testsupport::RunOptions options;
//     options.input = "y\n";
//     options.env = {{"HOME", std::nullopt}};
//     auto answer = testsupport::capture({probe, "yesno", "Retry?", "Title"}, options);
//     testsupport::RunOptions files;                   // xz --format=lzma < plain > packed
//     files.inputFile = plain;
//     files.outputFile = packed;
//     int status = testsupport::run({"xz", "--format=lzma"}, files);
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace testsupport {

struct CommandResult {
    int status = -1;     // exit status, or -1 when the command did not exit normally or never started
    int signal = 0;      // the signal that ended it; 0 otherwise
    int startError = 0;  // errno when it could not be started (no such program, no permission, ...)
    std::string out;     // standard output
    std::string err;     // standard error, unless passed through
};

struct RunOptions {
    // Written to standard input, which is then closed; without it (and inputFile) standard input
    // is /dev/null.
    std::optional<std::string> input;
    // Standard input read from this file instead (as `< file`); not together with input.
    std::string inputFile;
    // Standard output written to this file, created or truncated (as `> file`), instead of
    // CommandResult::out or the caller's.
    std::string outputFile;
    // Changes to the inherited environment: a value sets the variable, nullopt removes it.
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
    // The child's working directory; empty: the caller's.
    std::string workDir;
    // Run with this user and group id and no supplementary groups (the caller must be root).
    std::optional<uid_t> asUser;
    // Execute this open descriptor instead of the file argv[0] names (argv[0] is then only the
    // name the program sees); it runs even where the user cannot reach the file's folder.
    int programFd = -1;
    // Standard error goes to the caller's instead of CommandResult::err.
    bool passErr = false;
    // Standard error goes wherever standard output goes, interleaved as written (as `2>&1`);
    // CommandResult::err stays empty. Overrides passErr.
    bool errToOut = false;
};

// Runs argv[0] (searched on PATH when it holds no "/") with these arguments and collects its
// standard output and error. Never throws for a failing command: see status and startError.
CommandResult capture(const std::vector<std::string>& argv, const RunOptions& options = {});

// The same with standard output and error passed through; returns the exit status (or -1).
int run(const std::vector<std::string>& argv, const RunOptions& options = {});

}  // namespace testsupport
