/*
 * Passes requests to a queue that is held only weakly, so a caller may outlive the queue and
 * learns of that from the result.
 */
#include "cardellservices/EnqueueRequest.h"

#include "cardellservices/SuccessHandler.h"

#include "net/NetQueue.h"
#include "net/NetRequest.h"
#include "utils/sentry/BreadcrumbLog.h"

namespace io::cardellservices::impl {

bool enqueueRequest(const std::weak_ptr<orvane::net::NetQueue>& queue,
                    const std::shared_ptr<orvane::net::NetRequest>& request, const char* noQueueText) {
    // The locked pointer keeps the queue alive until enqueue has returned, even if its last other
    // owner lets go meanwhile.
    const auto live = queue.lock();
    if (!live) {
        SENTRY_LOG(Error, Network) << noQueueText;
        return false;
    }
    live->enqueue(request);
    return true;
}

std::future<ServiceError> enqueueForSuccess(const std::weak_ptr<orvane::net::NetQueue>& queue,
                                            const std::shared_ptr<orvane::net::NetRequest>& request,
                                            const char* noQueueText, std::function<void()> onSuccess) {
    auto handler = std::make_shared<SuccessHandler>();
    handler->onSuccess = std::move(onSuccess);
    // The handler is attached before the request is enqueued, since the request may complete as
    // soon as the queue has it.
    request->setHandler(handler);
    return enqueueOrReady(queue, request, handler->promise, ServiceError::RequestNotSent, noQueueText);
}

}  // namespace io::cardellservices::impl
