/*
 * Builds the marketplace requests, enqueues them and turns their outcome into a future. The two
 * queries differ only in path and share one builder and a handler that parses the answer, while
 * redeeming sends a JSON body and reports nothing but success or an error. Headers, body and
 * handler are all in place before a request goes to the queue. Failures arrive as ServiceError
 * values inside the future, whether the queue is gone, the request failed or the answer could not
 * be read.
 */
#include "cardellservices/Marketplace.h"

#include "cardellservices/EnqueueRequest.h"

#include "net/NetQueue.h"
#include "net/NetRequest.h"
#include "utils/logging/LogMessage.h"
#include "utils/reflection/Json.h"
#include "utils/sentry/BreadcrumbLog.h"

#undef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE "Marketplace"

namespace io::cardellservices::impl {

namespace {

using orvane::net::NetRequest;

constexpr const char* kNoQueue = "Unable to access TundrelServices, no available Netqueue";

// Sets what the queries and the redeem call have in common. No time limit is set here, so a caller
// that wants one has to add it, as query does.
std::shared_ptr<NetRequest> marketplaceRequest(NetRequest::Method method, const std::string& url,
                                               const std::string& orvaneAuth, const std::string& authorization) {
    auto request = std::make_shared<NetRequest>(method, url, "");
    request->headers["Content-Type"] = "application/json";
    request->headers["Authorization"] = authorization;
    request->headers["x-OrvaneAuth"] = orvaneAuth;
    request->trackElapsedTime = true;
    return request;
}

// The path is appended to baseUri as it stands and begins with a slash, so a baseUri ending in one
// would produce a double slash.
std::future<MarketplaceDorrimResponse> query(const char* path, const std::string& purchasingToken,
                                             const std::string& orvaneAuth, const std::string& authorization,
                                             const std::string& profileId, const std::string& baseUri,
                                             const std::weak_ptr<orvane::net::NetQueue>& queue) {
    auto request = marketplaceRequest(NetRequest::GET, baseUri + path, orvaneAuth, authorization);
    // The queries carry the token, profile and application type as headers;
    // redeemDorrimSubscription sends the same three in its JSON body, so a change to one of them
    // usually concerns both places.
    request->headers["halvornPurchasingToken"] = purchasingToken;
    request->headers["dorrimProfileId"] = profileId;
    request->headers["applicationType"] = "Kesh";
    request->timeoutMs = 10000;
    // The promise lives in the handler, and the returned future is tied to it by enqueueOrReady
    // before the request can complete.
    auto handler = std::make_shared<MarketplaceDorrimResponseHandler>();
    request->setHandler(handler);
    // The handler does not run for a request that was never enqueued, so this value is what the
    // caller finds in the future when the queue is gone.
    MarketplaceDorrimResponse notSent;
    notSent.error = ServiceError::RequestNotSent;
    return enqueueOrReady(queue, request, handler->promise, notSent, kNoQueue);
}

}  // namespace

std::future<MarketplaceDorrimResponse>
getNextAvailableDorrimSubscription(const std::string& purchasingToken, const std::string& orvaneAuth,
                                   const std::string& authorization, const std::string& profileId,
                                   const std::string& baseUri, std::weak_ptr<orvane::net::NetQueue> queue) {
    return query("/api/v1.0/subscriptions/dorrim/nextavailable", purchasingToken, orvaneAuth, authorization, profileId,
                 baseUri, queue);
}

std::future<MarketplaceDorrimResponse> checkDorrimSubscription(const std::string& purchasingToken,
                                                               const std::string& orvaneAuth,
                                                               const std::string& authorization,
                                                               const std::string& profileId, const std::string& baseUri,
                                                               std::weak_ptr<orvane::net::NetQueue> queue) {
    return query("/api/v1.0/subscriptions/dorrim/check", purchasingToken, orvaneAuth, authorization, profileId, baseUri,
                 queue);
}

// The answer's body is not parsed, so the caller learns only whether the request succeeded; query
// is the way to read subscription data back.
std::future<ServiceError> redeemDorrimSubscription(const std::string& purchasingToken, const std::string& orvaneAuth,
                                                   const std::string& authorization, const std::string& profileId,
                                                   const std::string& storeOfferId,
                                                   const std::optional<std::string>& subscriptionId,
                                                   const std::string& baseUri,
                                                   std::weak_ptr<orvane::net::NetQueue> queue) {
    auto request = marketplaceRequest(NetRequest::PUT, baseUri + "/api/v1.0/subscriptions/dorrim/redeem", orvaneAuth,
                                      authorization);
    RedeemDorrimSubscriptionRequestBody body;
    body.applicationType = "Kesh";
    body.halvornPurchasingToken = purchasingToken;
    body.platformStoreOfferId = storeOfferId;
    body.dorrimProfileId = profileId;
    // Without an id this stays an empty optional, which is distinct from an id that is an empty
    // string.
    body.subscriptionId = subscriptionId;
    request->body = reflection::json::writeText(body, "");
    return enqueueForSuccess(queue, request, kNoQueue);
}

// Each branch sets the promise exactly once: a second set_value would throw, and a branch without
// one would leave the caller's future without a result. A request that succeeds with unreadable
// text still takes the first branch, and its error is then InvalidMarketplaceResponse, not
// RequestFailed.
MarketplaceDorrimResponseHandler::FinishAction MarketplaceDorrimResponseHandler::onComplete(NetRequest* request) {
    if (request->response.status == NetRequest::Success) {
        promise.set_value(MarketplaceDorrimResponse::fromRawResponse(getBuffer()));
    } else {
        // The HTTP code and error text survive only in this log line, since a 404 and a 500 both
        // reach the caller as RequestFailed.
        LOGGING_LOG(Warning) << "MarketplaceDorrim request failed with http code " << request->response.responseCode
                             << " - " << request->response.errorText;
        MarketplaceDorrimResponse failed;
        failed.error = ServiceError::RequestFailed;
        promise.set_value(failed);
    }
    // The promise is already set at this point, so a waiting caller may continue before this
    // handler has returned.
    return NetHandler::onComplete(request);
}

}  // namespace io::cardellservices::impl
