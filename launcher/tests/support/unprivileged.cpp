/*
 * Lets a test running as root repeat itself as an ordinary user. The running program is opened
 * while still root, or copied if others may not execute it, and the descriptor goes to the command
 * runner with a filter naming the current test. The child's exit status then becomes a check in
 * the parent, whose own body is skipped.
 */
#include "unprivileged.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

namespace {

std::string failure(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// Copies all of `from` to `to`; false on a short or failed copy.
bool copyAll(int from, int to, off_t size) {
    // sendfile advances offset itself, so a partial transfer or an interrupted call resumes where
    // it stopped.
    off_t offset = 0;
    while (offset < size) {
        const ssize_t n = ::sendfile(to, from, &offset, static_cast<std::size_t>(size - offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
    }
    return true;
}

}  // namespace

RunnableProgram::RunnableProgram(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0) {
        error_ = failure("cannot open", path);
        return;
    }
    // For example, mode 0755 keeps the original descriptor, while 0700 goes on to the copy.
    if ((info.st_mode & S_IXOTH) != 0) return;
    // Others may not execute the file itself: they may execute a copy.
    copyDir_ = std::make_unique<TempDir>();
    const std::string copy = *copyDir_ / "program";
    const int out = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
    // The umask can strip bits from the mode given to open; fchmod sets 0755 regardless.
    const bool copied = out >= 0 && ::fchmod(out, 0755) == 0 && copyAll(fd_, out, info.st_size);
    // Built before the close calls, which could change errno.
    if (!copied) error_ = failure("cannot copy " + path + " to", copy);
    if (out >= 0) ::close(out);
    ::close(fd_);
    // Reopened read-only once the writing descriptor is closed, since Linux refuses to execute a
    // file open for writing (ETXTBSY).
    fd_ = copied ? ::open(copy.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (copied && fd_ < 0) error_ = failure("cannot open", copy);
}

RunnableProgram::~RunnableProgram() {
    if (fd_ >= 0) ::close(fd_);
}

Privilege rerunUnprivileged() {
    // Also ends the recursion: the re-run arrives here without root and goes on to the test body.
    if (::geteuid() != 0) return Privilege::run_body;
    // Must outlive the capture call, as its destructor closes the descriptor and removes any copy.
    const RunnableProgram self("/proc/self/exe");
    if (self.fd() < 0) {
        ADD_FAILURE() << "unprivileged re-run impossible: " << self.error();
        return Privilege::done;
    }
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string(info->test_suite_name()) + "." + info->name();
    RunOptions options;
    options.asUser = kUnprivilegedId;
    options.programFd = self.fd();
    options.env = {{"TMPDIR", std::nullopt}, {"GTEST_OUTPUT", std::nullopt}};
    char exe[PATH_MAX] = {};
    const ssize_t length = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    const std::string name = length > 0 ? std::string(exe, static_cast<std::size_t>(length)) : "test";
    const CommandResult rerun = capture({name, "--gtest_filter=" + filter}, options);
    if (rerun.startError != 0) return Privilege::cannot_drop;
    EXPECT_EQ(rerun.status, 0) << "the re-run of " << filter << " as uid " << kUnprivilegedId << " failed (signal "
                               << rerun.signal << "):\n"
                               << rerun.out << rerun.err;
    return Privilege::done;
}

}  // namespace testsupport
