#include "application/process/ChildProcess.h"
#include "application/process/SignalForwarder.h"

#include "log_capture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

ChildProcessResult runHelper(std::vector<std::string> arguments) {
    return runChildProcess(orvane::filesystem::path(TUNDREL_CHILD_HELPER), std::move(arguments));
}

// Runs the helper in "ready" mode; once it is waiting, calls onReady on another thread (which
// must end the child), and returns how the child ended.
ChildProcessResult runUntilReady(const std::function<void()>& onReady) {
    int ready[2];
    if (pipe(ready) != 0) return {};  // inherited by the child on purpose
    std::thread waiter([&] {
        char byte = 0;
        if (read(ready[0], &byte, 1) != 1) return;
        // The child can be ready before the starting thread has published its id.
        while (childProcessId.load() == -1)
            std::this_thread::yield();
        onReady();
    });
    const ChildProcessResult result = runHelper({"ready", std::to_string(ready[1])});
    close(ready[1]);
    waiter.join();
    close(ready[0]);
    return result;
}

bool noChildLeft() {
    int status = 0;
    return waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

struct ExitCase {
    const char* name;
    std::vector<std::string> arguments;
    ChildProcessOutcome outcome;
    int exitCode;
    int signal;
};

class ChildProcessEnd : public ::testing::TestWithParam<ExitCase> {};
// GoogleTest's messages name a case, never dump its bytes.
void PrintTo(const ExitCase& c, std::ostream* os) {
    *os << c.name;
}

TEST_P(ChildProcessEnd, IsClassified) {
    const ExitCase& c = GetParam();
    const ChildProcessResult result = runHelper(c.arguments);
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.signal, c.signal);
    EXPECT_EQ(childProcessId.load(), -1);
    EXPECT_TRUE(noChildLeft());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChildProcessEnd,
    ::testing::Values(ExitCase{"NoArguments", {}, ChildProcessOutcome::Finished, 0, 0},  // exe and "--chainLoad"
                      ExitCase{"Exit0", {"exit", "0"}, ChildProcessOutcome::Finished, 0, 0},
                      ExitCase{"Exit3", {"exit", "3"}, ChildProcessOutcome::ExitedWithCode, 3, 0},
                      ExitCase{"Exit255", {"exit", "255"}, ChildProcessOutcome::ExitedWithCode, 255, 0},
                      ExitCase{"Sigkill", {"kill-self", "9"}, ChildProcessOutcome::Signaled, 0, SIGKILL}),
    [](const ::testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

TEST(ChildProcessRun, FailedExecIsReportedInTheStartingProcessOnly) {
    testsupport::LogCapture log;
    const pid_t self = getpid();
    const ChildProcessResult result =
        runChildProcess(orvane::filesystem::path("/nonexistent/tundrel-launcher"), {"--workDir", "x"});
    // A forked copy carrying on with this code would fail here (another pid) and leave a child.
    ASSERT_EQ(getpid(), self);
    EXPECT_EQ(result.outcome, ChildProcessOutcome::ExecFailed);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.signal, 0);
    EXPECT_TRUE(noChildLeft());
    EXPECT_EQ(childProcessId.load(), -1);
    const std::string expected = std::string("Starting the sub-process failed: ") + std::strerror(ENOENT);
    EXPECT_EQ(log.count(expected), 1u);
}

TEST(ChildProcessRun, TheChildIsToldToEndWithItsParent) {
    const ChildProcessResult result = runHelper({"pdeathsig"});
    EXPECT_EQ(result.outcome, ChildProcessOutcome::ExitedWithCode);
    EXPECT_EQ(result.exitCode, SIGTERM);
}

// The parent of a running child dies: the child gets SIGTERM. This test process adopts the
// orphan (child subreaper) to see how it ended.
TEST(ChildProcessRun, TheChildEndsWhenItsParentDies) {
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t parent = fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
        close(ready[0]);
        (void)runHelper({"ready", std::to_string(ready[1])});
        _exit(0);
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    kill(parent, SIGKILL);
    ASSERT_EQ(waitpid(parent, nullptr, 0), parent);
    int status = 0;
    pid_t orphan = 0;
    for (int tries = 0; tries < 6000 && orphan == 0; ++tries) {  // a generous minute
        orphan = waitpid(-1, &status, WNOHANG);
        if (orphan == 0) usleep(10000);
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    ASSERT_GT(orphan, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

TEST(SignalForwarder, SigtermReachesTheChild) {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer holds an asynchronous signal back until the thread it interrupts reaches an
    // instrumented point; blocked in waitpid, the handler never runs and the test would hang.
    GTEST_SKIP() << "ThreadSanitizer defers the signal past the wait for the child";
#endif
    ASSERT_EQ(installSignalForwarder(SIGTERM), 0);
    const ChildProcessResult result = runUntilReady([] { kill(getpid(), SIGTERM); });
    EXPECT_EQ(result.outcome, ChildProcessOutcome::Signaled);
    EXPECT_EQ(result.signal, SIGTERM);
}

TEST(SignalForwarder, SignalWithoutChildIsSwallowed) {
    ASSERT_EQ(installSignalForwarder(SIGHUP), 0);
    ASSERT_EQ(childProcessId.load(), -1);
    ASSERT_EQ(raise(SIGHUP), 0);  // the default action would end this test program
    SUCCEED();
}

TEST(SignalForwarder, SignalFromTheChildIsNotSentBack) {
    // Forwarding a signal whose sender is the child: the handler must not kill() it.
    const ChildProcessResult result = runUntilReady([] {
        siginfo_t info;
        std::memset(&info, 0, sizeof info);
        info.si_pid = childProcessId.load();
        forwardSignalToChild(SIGTERM, &info, nullptr);  // swallowed: the child keeps waiting
        siginfo_t other;
        std::memset(&other, 0, sizeof other);
        other.si_pid = getpid();
        forwardSignalToChild(SIGINT, &other, nullptr);  // forwarded: ends the child
    });
    EXPECT_EQ(result.outcome, ChildProcessOutcome::Signaled);
    EXPECT_EQ(result.signal, SIGINT);
}

// Only a request to end that reached the child counts as forwarded; taking it clears it.
TEST(SignalForwarder, OnlyARequestToEndSentToTheChildIsRecordedAsForwarded) {
    (void)takeForwardedSignal();
    siginfo_t outside;
    std::memset(&outside, 0, sizeof outside);
    outside.si_pid = getpid();
    forwardSignalToChild(SIGINT, &outside, nullptr);  // no child runs
    EXPECT_EQ(takeForwardedSignal(), 0);
    int recorded = -1;
    const ChildProcessResult result = runUntilReady([&] {
        siginfo_t fromChild;
        std::memset(&fromChild, 0, sizeof fromChild);
        fromChild.si_pid = childProcessId.load();
        forwardSignalToChild(SIGTERM, &fromChild, nullptr);  // not sent back
        forwardSignalToChild(SIGWINCH, &outside, nullptr);   // sent, but no request to end
        recorded = takeForwardedSignal();
        forwardSignalToChild(SIGINT, &outside, nullptr);
    });
    EXPECT_EQ(recorded, 0);
    EXPECT_EQ(result.signal, SIGINT);
    EXPECT_EQ(takeForwardedSignal(), SIGINT);
    EXPECT_EQ(takeForwardedSignal(), 0);
}

TEST(SignalForwarder, OnlyTerminationRequestsAskToEnd) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        EXPECT_TRUE(asksToEnd(signal)) << signal;
    for (const int signal : {0, SIGUSR1, SIGWINCH, SIGKILL, SIGSEGV, SIGABRT})
        EXPECT_FALSE(asksToEnd(signal)) << signal;
}

TEST(SignalForwarder, Usr1IsIgnoredWhileTheSwitchIsSet) {
    setIgnoreForwardedUsr1(true);
    EXPECT_TRUE(isIgnoringForwardedUsr1());
    ASSERT_EQ(raise(SIGUSR1), 0);  // the default action would end this test program
    setIgnoreForwardedUsr1(false);
    EXPECT_FALSE(isIgnoringForwardedUsr1());
    struct sigaction current;
    ASSERT_EQ(sigaction(SIGUSR1, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
}

}  // namespace
