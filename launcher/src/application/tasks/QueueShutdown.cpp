/*
 * Builds a callback whose lock keeps the queue alive for the length of its shutdown call.
 */
#include "application/tasks/QueueShutdown.h"

#include "net/NetQueue.h"

std::function<void()> makeQueueShutdownCallback(std::weak_ptr<orvane::net::NetQueue> queue) {
    return [queue = std::move(queue)] {
        if (const std::shared_ptr<orvane::net::NetQueue> strong = queue.lock()) strong->shutdown();
    };
}
