/*
 * Starts a child process with chosen standard streams, environment, folder and user, feeds its
 * input while collecting its output, and reaps it. Both public functions go through spawn, which
 * builds the argument and environment arrays before fork, so that startChild has nothing left to
 * allocate. A failed start comes back through a close-on-exec pipe: an errno on it means the
 * program never ran, end of file means exec succeeded. The caller drops its copies of the child's
 * ends right after fork, because end of output is only seen once no writer is left.
 */
#include "command.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

namespace {

// Owns one file descriptor.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    // The source is left at -1, so a descriptor has one owner and is closed once.
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    // May be called again at any time: the member goes to -1, and a negative value is not closed.
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// An end that is not used stays at -1. spawn then gives the child /dev/null or the caller's own
// stream, and leaves the parent end out of its poll.
struct Channel {
    Fd parent;  // the caller's end
    Fd child;   // the end the child gets as 0, 1 or 2
};

// A pipe whose read end the caller keeps.
bool outputChannel(Channel& channel) {
    int fds[2];
    // Close-on-exec keeps the original ends out of the program. The copies that dup2 makes as 0, 1
    // and 2 do not carry the flag and survive exec.
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    channel.parent = Fd(fds[0]);
    channel.child = Fd(fds[1]);
    return true;
}

// Standard input is a socket, so that writing to a child that stopped reading gives EPIPE
// (MSG_NOSIGNAL) instead of SIGPIPE in the test.
bool inputChannel(Channel& channel) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
    channel.parent = Fd(fds[0]);
    channel.child = Fd(fds[1]);
    // Makes the pair one-way: the child's end cannot send and the caller's end cannot receive.
    return ::shutdown(fds[1], SHUT_WR) == 0 && ::shutdown(fds[0], SHUT_RD) == 0;
}

// A file the child gets as 0 or 1 (opened here, so a failure is the caller's start error); the
// caller's end stays closed.
bool fileChannel(Channel& channel, const std::string& name, int flags) {
    int fd;
    do
        fd = ::open(name.c_str(), flags | O_CLOEXEC, 0644);
    while (fd < 0 && errno == EINTR);
    channel.child = Fd(fd);
    return fd >= 0;
}

// The file execve runs for `name`: as given when it holds a "/", else the first executable regular
// file of that name on PATH. Decided before fork, where searching may allocate.
std::string programPath(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    const std::string dirs = path != nullptr && *path != '\0' ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // The "<=" keeps an empty last entry, which means the current folder. For "/bin:" (size 5) the
    // colon at 4 sets start to 5, substr(5, 0) is empty and the candidate becomes "./" + name;
    // start is then 6 and the loop ends.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return name;  // execve then fails with ENOENT
}

// Inherited entries that options.env names are left out first, and those with a value are appended
// afterwards, so a changed variable does not also appear with its old value.
std::vector<std::string> childEnvironment(const RunOptions& options) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        // Only the first "=" separates: "A=b=c" has the name "A".
        const std::string name = text.substr(0, text.find('='));
        const bool changed = std::any_of(options.env.begin(), options.env.end(),
                                         [&](const auto& change) { return change.first == name; });
        if (!changed) env.push_back(text);
    }
    for (const auto& [name, value] : options.env) {
        if (value) env.push_back(name + "=" + *value);
    }
    return env;
}

// The result points into `texts`, which must outlive it and stay unmodified. The closing null is
// what execve needs to find the end.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (std::string& text : texts)
        out.push_back(text.data());
    out.push_back(nullptr);
    return out;
}

// Owns nothing: the pointers and the reference lead to locals of spawn, which stay valid in the
// child because startChild never returns.
struct ChildSetup {
    int in, out, err, report;
    const char* workDir;  // null: stay
    const std::optional<uid_t>& asUser;
    int programFd;
    const char* program;
    char** argv;
    char** envp;
};

// In the forked child: only async-signal-safe calls, since the test may run other threads.
[[noreturn]] void startChild(const ChildSetup& s) {
    int error = 0;
    // Error is duplicated last, so with errToOut it copies an output that is already in place. The
    // folder is entered with the caller's rights, before the user changes. Groups and group id go
    // before the user id, since after setuid to an ordinary user the other two would be refused.
    if (::dup2(s.in, 0) < 0 || ::dup2(s.out, 1) < 0 || ::dup2(s.err, 2) < 0)
        error = errno;
    else if (s.workDir != nullptr && ::chdir(s.workDir) != 0)
        error = errno;
    else if (s.asUser && (::setgroups(0, nullptr) != 0 || ::setgid(*s.asUser) != 0 || ::setuid(*s.asUser) != 0))
        error = errno;
    if (error == 0) {
        if (s.programFd >= 0)
            ::fexecve(s.programFd, s.argv, s.envp);
        else
            ::execve(s.program, s.argv, s.envp);
        // Reached only when exec failed; a successful exec replaces this code.
        error = errno;
    }
    // The caller takes these bytes as startError and then ignores the 127. _exit skips the exit
    // handlers and stream buffers copied from the test process, which would otherwise run or be
    // flushed twice.
    [[maybe_unused]] ssize_t n = ::write(s.report, &error, sizeof error);
    ::_exit(127);
}

// Reads what is there; false at end of output or a failure.
bool drain(int fd, std::string& into) {
    char buffer[65536];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
        into.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
    // An interrupted or empty-handed read counts as still open, so the caller polls again; a read
    // of 0 bytes is the end.
    return n < 0 && (errno == EINTR || errno == EAGAIN);
}

// With `collect` false the output streams are the caller's, unless outputFile or errToOut
// redirects them. Every return before fork leaves status at -1 and sets startError, and the Fd
// objects close what was opened.
CommandResult spawn(const std::vector<std::string>& argv, const RunOptions& options, bool collect) {
    CommandResult result;
    if (argv.empty()) {
        result.startError = EINVAL;
        return result;
    }
    std::vector<std::string> args = argv;
    std::vector<std::string> env = childEnvironment(options);
    std::vector<char*> argp = pointers(args);
    std::vector<char*> envp = pointers(env);
    const std::string program = options.programFd >= 0 ? std::string() : programPath(argv[0]);

    if (options.input && !options.inputFile.empty()) {
        result.startError = EINVAL;
        return result;
    }
    Fd devNull(::open("/dev/null", O_RDWR | O_CLOEXEC));
    Channel in, out, err, report;
    const bool collectOut = collect && options.outputFile.empty();
    const bool collectErr = collect && !options.passErr && !options.errToOut;
    // The chain stops at the first failure with its errno still in place. The input file comes
    // before the output file, so a missing input neither creates nor truncates the output.
    if (devNull.get() < 0 || (options.input && !inputChannel(in)) ||
        (!options.inputFile.empty() && !fileChannel(in, options.inputFile, O_RDONLY)) ||
        (!options.outputFile.empty() && !fileChannel(out, options.outputFile, O_WRONLY | O_CREAT | O_TRUNC)) ||
        (collectOut && !outputChannel(out)) || (collectErr && !outputChannel(err)) || !outputChannel(report)) {
        result.startError = errno;
        return result;
    }
    const int outFd = collectOut || !options.outputFile.empty() ? out.child.get() : STDOUT_FILENO;
    // Without collection or an output file outFd is the caller's own 1, so errToOut joins the
    // error to that.
    const int errFd = options.errToOut ? outFd : collectErr ? err.child.get() : STDERR_FILENO;
    const ChildSetup setup{in.child.get() >= 0 ? in.child.get() : devNull.get(),
                           outFd,
                           errFd,
                           report.child.get(),
                           options.workDir.empty() ? nullptr : options.workDir.c_str(),
                           options.asUser,
                           options.programFd,
                           program.c_str(),
                           argp.data(),
                           envp.data()};
    const pid_t child = ::fork();
    if (child == 0) startChild(setup);
    // Saved here because the closes below may change errno.
    const int forkError = errno;
    in.child.reset();
    out.child.reset();
    err.child.reset();
    report.child.reset();
    if (child < 0) {
        result.startError = forkError;
        return result;
    }

    // The report end closes at exec; before that the child writes why it could not start.
    int startError = 0;
    ssize_t got;
    do {
        got = ::read(report.parent.get(), &startError, sizeof startError);
    } while (got < 0 && errno == EINTR);
    // A whole int means the start failed. No early return is needed: the child's exit closes its
    // ends, so the loop below finds end of file and waitpid still reaps it.
    if (got == static_cast<ssize_t>(sizeof startError)) result.startError = startError;

    const std::string input = options.input.value_or("");
    std::size_t written = 0;
    // Input and outputs are served together. Sending all input first could block both sides: a
    // child like cat stops reading once its output pipe is full. The poll set is rebuilt each
    // round from the ends still open, and the loop ends when none is.
    for (;;) {
        pollfd fds[3];
        Fd* owners[3];
        nfds_t count = 0;
        const std::pair<Fd*, short> watched[] = {{&in.parent, POLLOUT}, {&out.parent, POLLIN}, {&err.parent, POLLIN}};
        for (const auto& [fd, events] : watched) {
            if (fd->get() >= 0) {
                fds[count] = {fd->get(), events, 0};
                owners[count++] = fd;
            }
        }
        if (count == 0) break;
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].revents == 0) continue;
            if (owners[i] == &in.parent) {
                // poll promises only some room, so a blocking send could wait for the child while
                // its output goes unread. A partial send just advances `written`: if 200000 of
                // 300003 bytes fit, the next round offers the remaining 103.
                const ssize_t n = ::send(in.parent.get(), input.data() + written, input.size() - written,
                                         MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0) written += static_cast<std::size_t>(n);
                const bool retry = n < 0 && (errno == EINTR || errno == EAGAIN);
                if (written == input.size() || (n <= 0 && !retry)) in.parent.reset();  // end of input for the child
            } else if (!drain(owners[i]->get(), owners[i] == &out.parent ? result.out : result.err)) {
                owners[i]->reset();
            }
        }
    }

    int raw = 0;
    pid_t waited;
    do {
        waited = ::waitpid(child, &raw, 0);
    } while (waited < 0 && errno == EINTR);
    // A failed start also exits normally, with 127; the startError check keeps that from passing
    // for the program's own status.
    if (waited == child && WIFEXITED(raw) && result.startError == 0) result.status = WEXITSTATUS(raw);
    if (waited == child && WIFSIGNALED(raw)) result.signal = WTERMSIG(raw);
    return result;
}

}  // namespace

CommandResult capture(const std::vector<std::string>& argv, const RunOptions& options) {
    return spawn(argv, options, true);
}

// A signal and a failed start both come back as -1 here; capture tells them apart.
int run(const std::vector<std::string>& argv, const RunOptions& options) {
    return spawn(argv, options, false).status;
}

}  // namespace testsupport
