#pragma once
// The callbacks that stop the bootstrapper's request queue from elsewhere (the core component's
// start, the progress window's cancel). They hold only a weak reference, so they never keep the
// queue alive; a queue that is already gone is skipped.
#include <functional>
#include <memory>

namespace orvane::net {
class NetQueue;
}

// Shuts the queue down (NetQueue::shutdown) when it still exists. Safe on any thread.
[[nodiscard]] std::function<void()> makeQueueShutdownCallback(std::weak_ptr<orvane::net::NetQueue> queue);
