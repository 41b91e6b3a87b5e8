#pragma once
// The marketplace subscription client for hosted-server subscriptions bought in a platform
// store: next available, check (GET, 10 s) and redeem (PUT of a JSON body, no overall time
// limit: the queue's stall rule still ends a stalled transfer). A failed request is 2
// whatever its HTTP status; an unreadable answer 14. No queue gives RequestNotSent at once.
#include "cardellservices/MarketplaceDorrimResponse.h"
#include "cardellservices/ServiceError.h"

#include "net/DownloadToStringBufferHandler.h"
#include "utils/reflection/Reflection.h"

#include <future>
#include <memory>
#include <optional>
#include <string>

namespace orvane::net {
class NetQueue;
}

namespace io::cardellservices::impl {

struct RedeemDorrimSubscriptionRequestBody {
    std::string applicationType = REFLECT(applicationType, "applicationType");
    std::string halvornPurchasingToken = REFLECT(halvornPurchasingToken, "halvornPurchasingToken");
    std::string platformStoreOfferId = REFLECT(platformStoreOfferId, "platformStoreOfferId");
    std::string dorrimProfileId = REFLECT(dorrimProfileId, "dorrimProfileId");
    std::optional<std::string> subscriptionId = REFLECT(subscriptionId, "subscriptionId");
};

[[nodiscard]] std::future<MarketplaceDorrimResponse>
getNextAvailableDorrimSubscription(const std::string& purchasingToken, const std::string& orvaneAuth,
                                   const std::string& authorization, const std::string& profileId,
                                   const std::string& baseUri, std::weak_ptr<orvane::net::NetQueue> queue);
[[nodiscard]] std::future<MarketplaceDorrimResponse>
checkDorrimSubscription(const std::string& purchasingToken, const std::string& orvaneAuth,
                        const std::string& authorization, const std::string& profileId, const std::string& baseUri,
                        std::weak_ptr<orvane::net::NetQueue> queue);
[[nodiscard]] std::future<ServiceError>
redeemDorrimSubscription(const std::string& purchasingToken, const std::string& orvaneAuth,
                         const std::string& authorization, const std::string& profileId,
                         const std::string& storeOfferId, const std::optional<std::string>& subscriptionId,
                         const std::string& baseUri, std::weak_ptr<orvane::net::NetQueue> queue);

class MarketplaceDorrimResponseHandler : public orvane::net::DownloadToStringBufferHandler {
public:
    FinishAction onComplete(orvane::net::NetRequest* request) override;

    std::promise<MarketplaceDorrimResponse> promise;
};

}  // namespace io::cardellservices::impl
