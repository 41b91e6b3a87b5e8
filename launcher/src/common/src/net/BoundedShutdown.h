#pragma once
// Stopping a request queue when the caller cannot wait for ever (the end of the process): a
// worker can be held inside a transfer step (a name lookup that libcurl waits for, a handler).
#include <chrono>
#include <memory>

namespace orvane::net {

class NetQueue;

// Runs NetQueue::shutdown on a thread of its own and waits for it at most `limit`. True when the
// worker stopped in time; otherwise the shutdown goes on in the background, holding its share of
// the queue, and false is returned. A null queue is stopped at once.
[[nodiscard]] bool shutdownWithin(std::shared_ptr<NetQueue> queue, std::chrono::milliseconds limit);

}  // namespace orvane::net
