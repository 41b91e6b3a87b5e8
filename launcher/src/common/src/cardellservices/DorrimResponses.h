#pragma once
// The hosted-server (Dorrim) and payments answers: pending invites, live players, worlds,
// subscription state and trial eligibility.
#include "cardellservices/DorrimRecords.h"
#include "cardellservices/ServiceError.h"

#include <string>
#include <vector>

namespace io::cardellservices {

// {"invites": [...]}; failure record: InvalidDorrimResponse.
struct DorrimInvitesResponse {
    std::vector<DorrimInvite> invites;
    ServiceError error = ServiceError::None;

    [[nodiscard]] static DorrimInvitesResponse fromRawResponse(const std::string& text);
};

// {"servers": [...]}; failure record: InvalidDorrimResponse.
struct DorrimActivePlayersResponse {
    std::vector<DorrimWorldPlayerList> servers;
    ServiceError error = ServiceError::None;

    [[nodiscard]] static DorrimActivePlayersResponse fromRawResponse(const std::string& text);
};

// {"servers": [...]}, or one world object with "id" and "owner"; failure record:
// InvalidDorrimResponse.
struct DorrimWorldsResponse {
    std::vector<DorrimWorld> servers;
    ServiceError error = ServiceError::None;

    [[nodiscard]] static DorrimWorldsResponse fromRawResponse(const std::string& text);
};

// {"result": {"subscriptions": [...]}}; failure record: InvalidSubscriptionResponse.
struct DorrimSubscriptionsResponse {
    std::vector<DorrimSubscription> subscriptions;
    ServiceError error = ServiceError::None;

    [[nodiscard]] static DorrimSubscriptionsResponse fromRawResponse(const std::string& text);
};

// No parser: the hosted-server client sets `eligible` from isTrueString of the body.
struct DorrimTrialEligibilityResponse {
    bool eligible = false;
    ServiceError error = ServiceError::None;
};

// "true" in any letter case, nothing around it.
[[nodiscard]] bool isTrueString(const std::string& text);

}  // namespace io::cardellservices
