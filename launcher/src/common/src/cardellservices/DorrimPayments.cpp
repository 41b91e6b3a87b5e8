/*
 * Fetches the state of one subscription, following the same path as the frontend reads: encode the
 * id, build the request, derive its key, try the payments caches, then queue it with a handler
 * that stores the result and fulfils the promise. It differs in keeping the parsed answer instead
 * of the body and in reporting one error code for all failed requests. Nothing here empties the
 * payments caches.
 */
#include "cardellservices/DorrimPayments.h"

#include "cardellservices/DorrimCaches.h"
#include "cardellservices/DorrimRequest.h"
#include "cardellservices/PathSegments.h"
#include "cardellservices/EnqueueRequest.h"
#include "cardellservices/ReadyFuture.h"

#include "net/NetQueue.h"
#include "net/NetRequest.h"
#include "utils/logging/LogMessage.h"
#include "utils/sentry/BreadcrumbLog.h"

#undef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE "DorrimPayments"

namespace io::cardellservices::impl {

namespace {

constexpr const char* kNoQueue = "Unable to access TundrelServices, no available NetQueue";
DorrimSubscriptionsResponse failed(ServiceError error) {
    DorrimSubscriptionsResponse response;
    response.error = error;
    return response;
}

}  // namespace

std::future<DorrimSubscriptionsResponse> getDorrimSubscriptionState(const std::string& baseUri,
                                                                    std::shared_ptr<DorrimRequestHeaders> headers,
                                                                    const std::string& subscriptionId,
                                                                    std::weak_ptr<orvane::net::NetQueue> queue) {
    // Checked first, so a refused id costs no request and leaves no cache entry.
    const auto id = encodePathSegment(subscriptionId);
    if (!id) {
        SENTRY_LOG(Error, CardellServices) << "Dorrim Payments request to " << kDorrimSubscriptionsPath
                                           << " not sent: a path segment is \".\" or \"..\"";
        return makeReadyFuture(failed(ServiceError::RequestNotSent));
    }
    auto request =
        makeDorrimRequest(orvane::net::NetRequest::GET, baseUri + kDorrimSubscriptionsPath + *id, headers, nullptr);
    // The key needs the finished address and headers, and the handler needs the key, so the
    // handler is attached only after a miss.
    const std::string key = makeDorrimCacheKey(*request);
    if (auto cached = getCachedDorrimSubscriptionState(key)) return makeReadyFuture(*cached);
    auto handler = std::make_shared<DorrimSubscriptionResponseHandler>(key);
    request->setHandler(handler);
    // With no queue the caller gets RequestNotSent, which is not cached, so a later call can
    // succeed at once.
    return enqueueOrReady(queue, request, handler->promise, failed(ServiceError::RequestNotSent), kNoQueue);
}

DorrimSubscriptionResponseHandler::FinishAction
DorrimSubscriptionResponseHandler::onComplete(orvane::net::NetRequest* request) {
    if (request->response.status != orvane::net::NetRequest::Success) {
        LOGGING_LOG(Warning) << "getDorrimSubscriptionState request failed with http code "
                             << request->response.responseCode << " - " << request->response.errorText;
        // Cached before the caller is woken, so a read asked right after the answer finds it.
        dorrimPaymentsFailureCache().store(cacheKey, ServiceError::RequestFailed);
        promise.set_value(failed(ServiceError::RequestFailed));
    } else {
        DorrimSubscriptionsResponse response = DorrimSubscriptionsResponse::fromRawResponse(getBuffer());
        // Stores the answer before the next line moves it into the promise; in the opposite order
        // the cache would keep a moved-from value. An answer that failed to parse is stored too,
        // error included.
        dorrimPaymentsSuccessCache().store(cacheKey, response);
        promise.set_value(std::move(response));
    }
    return NetHandler::onComplete(request);
}

}  // namespace io::cardellservices::impl
