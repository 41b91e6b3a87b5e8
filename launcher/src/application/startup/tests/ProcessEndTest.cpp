// The end of the process, in forked children: the exit status, no atexit clean-up, the last log
// line, the ending by a signal, and a crash-report event held in its TLS handshake at the end.
// Inside the harness's namespace, so that the network check lets the event's transfer start.
#include "application/startup/ProcessEnd.h"

#include "net/CurlNetQueue.h"
#include "utils/logging/LogMessage.h"
#include "utils/logging/LogSystem.h"
#include "utils/sentry/NetClient.h"
#include "utils/sentry/ReportLog.h"

#include "LoopbackQueue.h"
#include "TestServer.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#undef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE "ProcessEndTest"

namespace {

using namespace std::chrono_literals;
using testsupport::TempDir;

// Child statuses that mean the child itself could not set up the case.
constexpr int kNoListener = 90;
constexpr int kNoHandshake = 91;

pid_t forkRunning(const std::function<void()>& body) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        body();
        _exit(99);  // the body never returns
    }
    return pid;
}

int waitStatus(pid_t pid) {
    int status = 0;
    if (!harness::waitForExit(pid, 60s, status)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ADD_FAILURE() << "the child did not end";
    }
    return status;
}

std::string describe(int status) {
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(WEXITSTATUS(status));
}

struct StatusCase {
    int status;
    int seen;  // as the parent sees it
};

class ProcessEnd : public harness::LoopbackTest {};

TEST_F(ProcessEnd, KeepsTheStatusAndTheLastLineAndRunsNoExitCleanUp) {
    for (const StatusCase& c : {StatusCase{0, 0}, StatusCase{1, 1}, StatusCase{3, 3}, StatusCase{-1, 255}}) {
        SCOPED_TRACE(c.status);
        TempDir dir;
        const std::string log = dir / "log.txt";
        const std::string marker = dir / "atexit-ran";
        static std::string atexitMarker;
        atexitMarker = marker;
        const pid_t pid = forkRunning([&] {
            if (!logging::open(orvane::filesystem::path(log), false)) _exit(98);
            std::atexit([] { close(open(atexitMarker.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644)); });
            LOGGING_LOG(Info) << "the last line";
            endProcess(c.status);
        });
        const int status = waitStatus(pid);
        ASSERT_TRUE(WIFEXITED(status)) << describe(status);
        EXPECT_EQ(WEXITSTATUS(status), c.seen);
        EXPECT_NE(TempDir::read(log).find("the last line"), std::string::npos);
        EXPECT_NE(access(marker.c_str(), F_OK), 0);
    }
}

TEST_F(ProcessEnd, BySignalEndsByThatSignalDespiteAHandlerAndABlock) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const pid_t pid = forkRunning([signal] {
            std::signal(signal, [](int) {});
            sigset_t set;
            sigemptyset(&set);
            sigaddset(&set, signal);
            sigprocmask(SIG_BLOCK, &set, nullptr);
            endProcessBySignal(signal);
        });
        const int status = waitStatus(pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << describe(status);
        EXPECT_EQ(WTERMSIG(status), signal);
    }
}

// A crash service that takes the connection and never answers the TLS handshake.
int listenOnLoopback(int& port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    port = ntohs(address.sin_port);
    return fd;
}

// True once the client's first handshake bytes arrived on a connection the service took.
bool handshakeArrived(int listener) {
    pollfd waiting{listener, POLLIN, 0};
    if (poll(&waiting, 1, 20000) != 1) return false;
    const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return false;
    pollfd hello{connection, POLLIN, 0};
    return poll(&hello, 1, 20000) == 1;  // the connection stays open, unanswered, to the end
}

// One run: the crash reporter sends an event into the held handshake, and the process ends.
[[noreturn]] void endWithEventInFlight(const ProcessEndLimits& limits) {
    int port = 0;
    const int listener = listenOnLoopback(port);
    if (listener < 0) _exit(kNoListener);
    sentry::init("launcher-bootstrap@0.0.1", "127.0.0.1:" + std::to_string(port), "1234567",
                 "00112233445566778899aabbccddeeff");
    SENTRY_REPORT(Error) << "an event in flight at the end";
    if (!handshakeArrived(listener)) _exit(kNoHandshake);
    endProcess(0, nullptr, limits);
}

TEST_F(ProcessEnd, AnEventHeldInItsHandshakeNeverTurnsTheEndIntoACrash) {
    // Half the runs end with the reporter's worker still inside the transfer, half after it stopped.
    const ProcessEndLimits live{0ms, 0ms};
    const ProcessEndLimits stopped{3000ms, 0ms};
    constexpr int kRuns = 200;
    constexpr int kAtOnce = 10;
    int crashes = 0;
    for (int first = 0; first < kRuns; first += kAtOnce) {
        std::vector<pid_t> children;
        for (int i = first; i < first + kAtOnce; ++i) {
            const ProcessEndLimits& limits = i % 2 == 0 ? live : stopped;
            children.push_back(forkRunning([&limits] { endWithEventInFlight(limits); }));
        }
        for (const pid_t child : children) {
            const int status = waitStatus(child);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                ++crashes;
                ADD_FAILURE() << "run ended with " << describe(status);
            }
        }
    }
    EXPECT_EQ(crashes, 0);
}

// With the program's own limits the end waits for the held event only a bounded time.
TEST_F(ProcessEnd, TheProgramsLimitsBoundTheWaitForAHeldEvent) {
    const auto started = std::chrono::steady_clock::now();
    const int status = waitStatus(forkRunning([] { endWithEventInFlight(ProcessEndLimits{}); }));
    ASSERT_TRUE(WIFEXITED(status)) << describe(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);  // about 2 s + at most 3 s
}

}  // namespace
