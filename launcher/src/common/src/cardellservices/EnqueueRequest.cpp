#include "cardellservices/EnqueueRequest.h"

#include "net/NetQueue.h"
#include "utils/sentry/BreadcrumbLog.h"

namespace io::cardellservices::impl {

bool enqueueRequest(const std::weak_ptr<orvane::net::NetQueue>& queue,
                    const std::shared_ptr<orvane::net::NetRequest>& request, const char* noQueueText) {
    const auto live = queue.lock();
    if (!live) {
        SENTRY_LOG(Error, Network) << noQueueText;
        return false;
    }
    live->enqueue(request);
    return true;
}

}  // namespace io::cardellservices::impl
