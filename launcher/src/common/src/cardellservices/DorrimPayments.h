#pragma once
// The hosted-server payments client: the state of one subscription. The id is one
// percent-encoded path segment ("." and ".." refused: RequestNotSent, logged). Answers come
// from the payments caches (DorrimCaches.h) when they can; a completion sets the promise, then
// caches the parsed answer (also a parser failure, 13) or, for any failed request, the code 2.
// No queue gives RequestNotSent at once. Never throws.
#include "cardellservices/DorrimRequestHeaders.h"
#include "cardellservices/DorrimResponses.h"

#include "net/DownloadToStringBufferHandler.h"

#include <future>
#include <memory>
#include <string>

namespace orvane::net {
class NetQueue;
}

namespace io::cardellservices::impl {

inline constexpr const char* kDorrimSubscriptionsPath = "/api/v1.0/kesh/public/subscriptions/";

[[nodiscard]] std::future<DorrimSubscriptionsResponse>
getDorrimSubscriptionState(const std::string& baseUri, std::shared_ptr<DorrimRequestHeaders> headers,
                           const std::string& subscriptionId, std::weak_ptr<orvane::net::NetQueue> queue);

class DorrimSubscriptionResponseHandler : public orvane::net::DownloadToStringBufferHandler {
public:
    explicit DorrimSubscriptionResponseHandler(std::string cacheKey) : cacheKey(std::move(cacheKey)) {}
    FinishAction onComplete(orvane::net::NetRequest* request) override;

    std::promise<DorrimSubscriptionsResponse> promise;
    const std::string cacheKey;
};

}  // namespace io::cardellservices::impl
