#include "application/process/ChildProcess.h"

#include "utils/logging/LogMessage.h"

#include <cerrno>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#undef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE "ChildProcess"

std::atomic<int> childProcessId{-1};

namespace {

// The status of a forked process whose parent was gone before the exec.
constexpr int kParentGone = 126;

}  // namespace

namespace {

// The errno the forked process sent before it ended: 0 when the pipe closed with nothing in it
// (the exec succeeded and closed the write end).
int readExecError(int fd) {
    int error = 0;
    std::size_t got = 0;
    auto* bytes = reinterpret_cast<char*>(&error);
    while (got < sizeof error) {
        const ssize_t n = read(fd, bytes + got, sizeof error - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    return got == sizeof error ? error : 0;
}

// Waits for the child; a wait that cannot see the child (it is no child of ours) ends the loop.
ChildProcessResult waitForChild(pid_t pid) {
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, 0);
        if (done == pid) {
            if (WIFEXITED(status)) {
                childProcessId.store(-1);
                const int code = WEXITSTATUS(status);
                return code != 0 ? ChildProcessResult{ChildProcessOutcome::ExitedWithCode, code, 0}
                                 : ChildProcessResult{ChildProcessOutcome::Finished, 0, 0};
            }
            if (WIFSIGNALED(status)) {
                childProcessId.store(-1);
                return {ChildProcessOutcome::Signaled, 0, WTERMSIG(status)};
            }
            continue;
        }
        if (done < 0 && errno != EINTR) {
            const int error = errno;
            childProcessId.store(-1);
            LOGGING_LOG(Error) << "waiting for child process failed: " << std::strerror(error);
            return {ChildProcessOutcome::ExitedWithCode, 1, 0};
        }
    }
}

}  // namespace

ChildProcessResult runChildProcess(orvane::filesystem::path executable, std::vector<std::string> arguments) {
    arguments.emplace_back("--chainLoad");
    const std::string file = executable.string();
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(file.c_str()));
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    int execPipe[2];
    if (pipe2(execPipe, O_CLOEXEC) != 0) {
        LOGGING_LOG(Error) << "forking child process failed: " << std::strerror(errno);
        return {ChildProcessOutcome::ForkFailed, 0, 0};
    }

    LOGGING_LOG(Info) << "Starting child process " << file;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        const int error = errno;
        close(execPipe[0]);
        close(execPipe[1]);
        LOGGING_LOG(Error) << "forking child process failed: " << std::strerror(error);
        return {ChildProcessOutcome::ForkFailed, 0, 0};
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here on: this is a copy of a threaded process.
        close(execPipe[0]);
        // SIGTERM when the parent dies (kept across the exec); a parent already gone would never
        // send it, so then the child ends here.
        if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) _exit(kParentGone);
        execvp(argv[0], argv.data());
        const int error = errno;
        [[maybe_unused]] const ssize_t n = write(execPipe[1], &error, sizeof error);
        _exit(127);
    }

    childProcessId.store(pid);
    close(execPipe[1]);
    const int execError = readExecError(execPipe[0]);
    close(execPipe[0]);
    const ChildProcessResult ended = waitForChild(pid);
    if (execError != 0) {
        LOGGING_LOG(Error) << "Starting the sub-process failed: " << std::strerror(execError);
        return {ChildProcessOutcome::ExecFailed, 0, 0};
    }
    return ended;
}
