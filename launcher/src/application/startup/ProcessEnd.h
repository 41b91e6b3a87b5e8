#pragma once
// The one way the bootstrapper's process ends. Library clean-up registered with atexit (libcurl's
// unloading, OpenSSL's) and static destructors must not run while a request worker is still
// inside a transfer, so the process is never left through exit() or a return from main:
//
//   1. the given request queue is stopped (what is in flight is aborted), waiting a bounded time;
//   2. the crash reporter may finish its events in flight for a bounded time, then its queue is
//      stopped the same way (events not answered by then are dropped);
//   3. the standard streams are flushed (log lines are written through at once);
//   4. the process ends with _exit(status), or by the signal with its default action.
#include <chrono>
#include <memory>

namespace orvane::net {
class NetQueue;
}

struct ProcessEndLimits {
    std::chrono::milliseconds queueStop{3000};  // for each request queue's worker to stop
    std::chrono::milliseconds events{2000};     // for crash-report events in flight to be answered
};

// Ends the process with the exit status (as exit() would: -1 reaches the parent as 255).
[[noreturn]] void endProcess(int status, const std::shared_ptr<orvane::net::NetQueue>& queue = nullptr,
                             const ProcessEndLimits& limits = {});

// Ends the process by the signal (default action, unblocked); 128 + signal should it survive.
[[noreturn]] void endProcessBySignal(int signal, const ProcessEndLimits& limits = {});
