/*
 * Runs the lock against real files and real processes. Running starts either the lock peer, which
 * counts as a copy of the program, or a fork of the test, which does not. The tests put its id in
 * a lock file, call takeInstanceLock and then look at three things: the result, the file's content
 * and whether the process was signalled. Cases that must leave the file alone name a live peer in
 * it, so a wrongly read id would show up as a signal.
 */
#include "application/startup/InstanceLock.h"

#include "log_capture.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <spawn.h>
#include <thread>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this; posix_spawn gets it so that the peer inherits
// the environment.
extern char** environ;

namespace {

namespace fs = orvane::filesystem;
using testsupport::TempDir;

// Passed as the own executable in most tests, so the spawned peer is the running copy and the test
// program is not.
const fs::path kProgram(TUNDREL_LOCK_PEER);

// A running process that is ready (it has written to its pipe): a lock peer, or a plain fork of
// this test program (not the launcher program).
class Running {
public:
    // Returns only after the child has written its byte, so a test never signals a process that is
    // not yet ready.
    explicit Running(bool launcher) {
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        if (launcher) {
            // The peer learns the write end's number from its first argument; pipe sets no
            // close-on-exec flag, so the descriptor survives the spawn.
            const std::string fd = std::to_string(ready[1]);
            char* argv[] = {const_cast<char*>(TUNDREL_LOCK_PEER), const_cast<char*>(fd.c_str()), nullptr};
            EXPECT_EQ(posix_spawn(&pid_, TUNDREL_LOCK_PEER, nullptr, nullptr, argv, environ), 0);
        } else {
            pid_ = fork();
            if (pid_ == 0) {
                const char byte = 1;
                // _exit keeps the forked child from running the test program's exit handlers and
                // flushing its copied buffers.
                if (write(ready[1], &byte, 1) != 1) _exit(3);
                // pause returns after a handled signal, hence the loop. The child installs no
                // handler here, so a SIGUSR1 with its default action would end it.
                for (;;)
                    pause();
            }
        }
        // With this copy left open, read would wait forever if the child died before writing;
        // closed, read returns 0 and the expectation fails.
        close(ready[1]);
        char byte = 0;
        EXPECT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
    }
    ~Running() {
        // After waitEnd has collected the child its id may belong to another process, so it must
        // not be killed then.
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }
    // Waits for the end, for at most a minute; the exit status, -signal, or kStillRunning.
    static constexpr int kStillRunning = 1000;
    int waitEnd() {
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // With WNOHANG, 0 means that the child is still running; its own id comes back once it has
        // ended.
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "process " << pid_ << " still runs 60 s after it should have ended";
                return kStillRunning;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ended_ = true;
        // Negative values keep death by signal apart from an exit status: a peer that handles
        // SIGUSR1 and exits normally gives 0, one killed by it gives -SIGUSR1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }
    bool stillRunning() const {
        int status = 0;
        return waitpid(pid_, &status, WNOHANG) == 0;
    }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
};

// The child has ended and been collected, so its id names no process unless the system hands it
// out again.
pid_t deadPid() {
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

std::string ownPid() {
    return std::to_string(getpid());
}

TEST(InstanceLockPath, IsTheUsersNameUnderTmp) {
    EXPECT_EQ(instanceLockPath().string(), "/tmp/tundrellauncher." + std::to_string(getuid()) + ".pid.lock");
}

struct StaleCase {
    const char* name;
    std::optional<std::string> content;  // none: no file
};

class StaleLock : public ::testing::TestWithParam<StaleCase> {};
// GoogleTest's messages name a case, never dump its bytes.
void PrintTo(const StaleCase& c, std::ostream* os) {
    *os << c.name;
}

TEST_P(StaleLock, IsTakenWithTheOwnProcessId) {
    TempDir dir;
    const std::string lock = dir / "lock";
    std::string content = GetParam().content.value_or("");
    // The table is built before the test runs, so it holds a marker that is replaced by a fresh
    // dead id here.
    if (content == "<dead>") content = std::to_string(deadPid());
    if (GetParam().content) dir.write("lock", content);
    EXPECT_EQ(takeInstanceLock(fs::path(lock), kProgram), InstanceLock::Taken);
    // Comparing the whole content also shows that the long garbage was truncated and not just
    // overwritten at its start.
    EXPECT_EQ(TempDir::read(lock), ownPid());  // no line end
    struct stat info {};
    ASSERT_EQ(stat(lock.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, getuid());
}

// Each row fails the test for a live process at another point: "not a number" parses to 0, "-5" is
// not positive, the run of nines overflows, and the dead id fails the probe.
INSTANTIATE_TEST_SUITE_P(Table, StaleLock,
                         ::testing::Values(StaleCase{"Absent", std::nullopt}, StaleCase{"Empty", ""},
                                           StaleCase{"Zero", "0"}, StaleCase{"Negative", "-5"},
                                           StaleCase{"Garbage", "not a number\n"},
                                           StaleCase{"LongGarbage", std::string(100000, '9')},
                                           StaleCase{"DeadPid", "<dead>"}),
                         [](const ::testing::TestParamInfo<StaleCase>& info) { return std::string(info.param.name); });

TEST(InstanceLock, RunningCopyIsSignalledAndWins) {
    TempDir dir;
    Running peer(true);
    dir.write("lock", std::to_string(peer.pid()));
    EXPECT_TRUE(isRunningCopy(peer.pid(), kProgram));
    EXPECT_EQ(takeInstanceLock(fs::path(dir / "lock"), kProgram), InstanceLock::AnotherInstance);
    // Status 0 also shows that the peer ended by itself and was not killed by the signal.
    EXPECT_EQ(peer.waitEnd(), 0);  // it got SIGUSR1
    // The loser must not write its id, or the next start would look for the wrong process.
    EXPECT_EQ(TempDir::read(dir / "lock"), std::to_string(peer.pid()));
}

TEST(InstanceLock, UnrelatedLiveProcessIsNeverSignalled) {
    TempDir dir;
    Running other(false);
    dir.write("lock", std::to_string(other.pid()));
    // The fork runs the test program's executable, which differs from kProgram in both file and
    // name.
    EXPECT_FALSE(isRunningCopy(other.pid(), kProgram));
    EXPECT_EQ(takeInstanceLock(fs::path(dir / "lock"), kProgram), InstanceLock::Taken);
    EXPECT_TRUE(other.stillRunning());
    EXPECT_EQ(TempDir::read(dir / "lock"), ownPid());
}

TEST(InstanceLock, OwnProcessIdIsStale) {
    TempDir dir;
    dir.write("lock", ownPid());
    // "/proc/self/exe" makes this process match as a running copy, so only the comparison with
    // getpid keeps it from signalling itself.
    EXPECT_EQ(takeInstanceLock(fs::path(dir / "lock"), fs::path("/proc/self/exe")), InstanceLock::Taken);
}

TEST(InstanceLock, SymbolicLinkIsNeitherReadNorWritten) {
    TempDir dir;
    Running peer(true);
    const std::string target = dir.write("target", std::to_string(peer.pid()));
    ASSERT_EQ(symlink(target.c_str(), (dir / "lock").c_str()), 0);
    // An open with O_CREAT that followed this link would create the missing target, which the
    // access check below would notice.
    ASSERT_EQ(symlink((dir / "missing").c_str(), (dir / "dangling").c_str()), 0);
    testsupport::LogCapture log;
    EXPECT_EQ(takeInstanceLock(fs::path(dir / "lock"), kProgram), InstanceLock::Unavailable);
    EXPECT_EQ(takeInstanceLock(fs::path(dir / "dangling"), kProgram), InstanceLock::Unavailable);
    EXPECT_TRUE(peer.stillRunning());
    EXPECT_EQ(TempDir::read(target), std::to_string(peer.pid()));
    EXPECT_NE(access((dir / "missing").c_str(), F_OK), 0);
    EXPECT_TRUE(log.find("symbolic link"));
}

// A hard link at the lock path (to a file of the same user) is neither read nor written.
TEST(InstanceLock, FileWithMoreThanOneLinkIsNeitherReadNorWritten) {
    TempDir dir;
    Running peer(true);
    // The leading id would parse as a live copy if it were read, and the words after it would be
    // lost if the file were written.
    const std::string target = dir.write("target", std::to_string(peer.pid()) + " kept as it is\n");
    ASSERT_EQ(link(target.c_str(), (dir / "lock").c_str()), 0);
    testsupport::LogCapture log;
    EXPECT_EQ(takeInstanceLock(fs::path(dir / "lock"), kProgram), InstanceLock::Unavailable);
    EXPECT_TRUE(peer.stillRunning());
    EXPECT_EQ(TempDir::read(target), std::to_string(peer.pid()) + " kept as it is\n");
    EXPECT_TRUE(log.find("Lock file has 2 links, going on without a lock: " + (dir / "lock")));
}

TEST(InstanceLock, OtherKindOfFileIsPassedOver) {
    TempDir dir;
    // A FIFO can be opened for reading and writing, so it is the file type check that has to turn
    // it down.
    ASSERT_EQ(mkfifo((dir / "lock").c_str(), 0600), 0);
    EXPECT_EQ(takeInstanceLock(fs::path(dir / "lock"), kProgram), InstanceLock::Unavailable);
}

TEST(InstanceLock, FileOfAnotherUserIsNeitherReadNorWritten) {
    // Only root may give a file away, and root is not held back by file permissions, so the owner
    // check is what counts.
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    TempDir dir;
    Running peer(true);
    const std::string lock = dir.write("lock", std::to_string(peer.pid()));
    ASSERT_EQ(chown(lock.c_str(), 65534, 65534), 0);
    EXPECT_EQ(takeInstanceLock(fs::path(lock), kProgram), InstanceLock::Unavailable);
    EXPECT_TRUE(peer.stillRunning());
    EXPECT_EQ(TempDir::read(lock), std::to_string(peer.pid()));
}

}  // namespace
