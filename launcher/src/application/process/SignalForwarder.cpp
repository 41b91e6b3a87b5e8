/*
 * Relays signals to the running child and remembers the last request to end that was delivered.
 * The handler reads the id that runChildProcess publishes in childProcessId; takeForwardedSignal
 * later collects the stored signal from ordinary code. SIGUSR1 has one disposition per process, so
 * setIgnoreForwardedUsr1 replaces a forwarder installed for it, and switching it off restores the
 * default action, not the forwarder.
 */
#include "application/process/SignalForwarder.h"

#include "application/process/ChildProcess.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/types.h>

namespace {

std::atomic<bool> ignoreUsr1{false};
std::atomic<int> forwardedSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

// A handler rather than SIG_IGN: an ignored disposition would survive an exec into the next image.
void ignoringUsr1Handler(int, siginfo_t*, void*) {}

}  // namespace

void forwardSignalToChild(int signal, siginfo_t* info, void*) {
    const int savedErrno = errno;
    const int child = childProcessId.load();
    // The order of the conditions matters: kill runs before asksToEnd, so SIGWINCH is still sent
    // but not recorded, and a failed kill records nothing.
    if (child != -1 && (info == nullptr || info->si_pid != child) && kill(child, signal) == 0 && asksToEnd(signal)) {
        forwardedSignal.store(signal);
    }
    errno = savedErrno;
}

int installSignalForwarder(int signal) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = forwardSignalToChild;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    return sigaction(signal, &action, nullptr) == 0 ? 0 : errno;
}

int takeForwardedSignal() {
    return forwardedSignal.exchange(0);
}

bool asksToEnd(int signal) {
    return signal == SIGTERM || signal == SIGINT || signal == SIGHUP;
}

void setIgnoreForwardedUsr1(bool ignore) {
    ignoreUsr1.store(ignore);
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    if (ignore) {
        action.sa_sigaction = ignoringUsr1Handler;
    } else {
        action.sa_handler = SIG_DFL;
        action.sa_flags = 0;
    }
    sigaction(SIGUSR1, &action, nullptr);
}

bool isIgnoringForwardedUsr1() {
    return ignoreUsr1.load();
}
