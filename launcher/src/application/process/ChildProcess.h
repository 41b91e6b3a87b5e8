#pragma once
// The launcher-directory copy run as a child of the top-level bootstrapper.
//
// runChildProcess starts the executable with the arguments and "--chainLoad" appended, waits for
// it and tells how it ended. An exec that fails ends the forked process at once (_exit(127)); the
// starting process learns of it through a close-on-exec pipe and reports ExecFailed itself, so
// only one process ever carries on with the caller's code. Before the exec the child asks for
// SIGTERM at the death of its parent (PR_SET_PDEATHSIG, kept by the exec) and ends at once
// (_exit(126)) when the parent is already gone.
#include "filesystem/path.h"

#include <atomic>
#include <string>
#include <vector>

enum class ChildProcessOutcome : int {
    ForkFailed = 0,
    ExecFailed = 1,
    Signaled = 2,        // signal holds the signal number
    ExitedWithCode = 3,  // exitCode holds the status (1 to 255)
    Finished = 4,        // exited with 0
};

struct ChildProcessResult {
    ChildProcessOutcome outcome = ChildProcessOutcome::ForkFailed;
    int exitCode = 0;
    int signal = 0;
};

// The running child's process id; -1 while none runs. Read by the signal forwarder.
extern std::atomic<int> childProcessId;

[[nodiscard]] ChildProcessResult runChildProcess(orvane::filesystem::path executable,
                                                 std::vector<std::string> arguments);
