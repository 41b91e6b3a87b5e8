#pragma once
// The marketplace answers about hosted-server subscriptions: {"result": {...}} or
// {"result": [{...}, ...]}.
#include "cardellservices/MarketplaceDorrimSubscriptionId.h"
#include "cardellservices/ServiceError.h"

#include <string>
#include <vector>

namespace io::cardellservices {

struct MarketplaceDorrimResponse {
    std::vector<MarketplaceDorrimSubscriptionId> result;
    ServiceError error = ServiceError::None;

    // The failure record carries InvalidMarketplaceResponse.
    [[nodiscard]] static MarketplaceDorrimResponse fromRawResponse(const std::string& text);
};

}  // namespace io::cardellservices
