/*
 * Shuts down the background work in bounded time and then leaves the process without running exit
 * handlers. Both public functions go through stopWorkers first; they differ only in how they end,
 * by exit status or by signal.
 */
#include "application/startup/ProcessEnd.h"

#include "net/BoundedShutdown.h"
#include "net/NetQueue.h"
#include "utils/logging/LogMessage.h"
#include "utils/sentry/NetClient.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer by a macro, Clang through __has_feature, hence the two
// branches.
#define TUNDREL_LEAK_CHECK_AT_END 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TUNDREL_LEAK_CHECK_AT_END 1
#endif
#endif
#ifdef TUNDREL_LEAK_CHECK_AT_END
#include <sanitizer/lsan_interface.h>
#endif

#undef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE "ProcessEnd"

namespace {

void stopWorkers(const std::shared_ptr<orvane::net::NetQueue>& queue, const ProcessEndLimits& limits) {
    // A timeout is only logged, so a stuck worker cannot keep the process alive.
    if (!orvane::net::shutdownWithin(queue, limits.queueStop))
        LOGGING_LOG(Warning) << "Ending the process with the request queue still stopping";
    [[maybe_unused]] const bool sent = sentry::finishSending(limits.events, limits.queueStop);
    std::cout.flush();
    std::cerr.flush();
    // _exit does not flush stdio buffers, so unwritten output would be lost.
    std::fflush(nullptr);
#ifdef TUNDREL_LEAK_CHECK_AT_END
    // _exit skips the sanitizer's own check at exit.
    __lsan_do_leak_check();
#endif
}

}  // namespace

void endProcess(int status, const std::shared_ptr<orvane::net::NetQueue>& queue, const ProcessEndLimits& limits) {
    stopWorkers(queue, limits);
    _exit(status);
}

void endProcessBySignal(int signal, const ProcessEndLimits& limits) {
    LOGGING_LOG(Info) << "Ending by signal " << signal;
    stopWorkers(nullptr, limits);
    // With a handler still installed, the raise below would run it instead of ending the process.
    std::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    // A blocked signal would stay pending and raise would return.
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(signal);
    // Reached when the default action does not end the process; SIGTERM, 15, would give 143.
    _exit(128 + signal);
}
