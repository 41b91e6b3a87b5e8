/*
 * Puts a time limit on a blocking queue shutdown by running it on a detached thread and waiting on
 * a future for its completion.
 */
#include "net/BoundedShutdown.h"

#include "net/NetQueue.h"
#include "utils/logging/LogMessage.h"

#include <future>
#include <system_error>
#include <thread>

#undef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE "BoundedShutdown"

namespace orvane::net {

bool shutdownWithin(std::shared_ptr<NetQueue> queue, std::chrono::milliseconds limit) {
    if (!queue) return true;
    // Shared with the thread, which may outlive this call after a timeout and still needs a valid
    // promise to fulfil.
    auto stopped = std::make_shared<std::promise<void>>();
    std::future<void> done = stopped->get_future();
    try {
        std::thread([queue = std::move(queue), stopped] {
            queue->shutdown();
            stopped->set_value();
        }).detach();
    } catch (const std::system_error&) {
        LOGGING_LOG(Error) << "NetQueue: no thread for the shutdown; not waiting for the worker.";
        return false;
    }
    if (done.wait_for(limit) == std::future_status::ready) return true;
    LOGGING_LOG(Warning) << "NetQueue: the worker did not stop within " << limit.count() << " ms.";
    return false;
}

}  // namespace orvane::net
