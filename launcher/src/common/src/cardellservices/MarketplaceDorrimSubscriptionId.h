#pragma once
// The reflected record of the marketplace's answer about a hosted-server subscription.
#include "utils/reflection/Reflection.h"

#include <string>

namespace io::cardellservices {

struct MarketplaceDorrimSubscriptionId {
    std::string bigId = REFLECT(bigId, "bigId");
    bool isTrial = REFLECT(isTrial, "isTrial");
};

}  // namespace io::cardellservices
