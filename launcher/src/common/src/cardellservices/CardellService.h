#pragma once
// io::cardellservices::CardellService: the one entry point to the maker's web services for an
// environment: the core's calls (CardellServiceCore.h: addresses, tokens, build information,
// sign-in) and the hosted-server, marketplace, payments and voting calls, which forward the same
// way (resolve the service's base address, then the builder with the address and the queue).
//
// A header-based call without headers, or a marketplace call missing one of its first four
// texts, answers 1 at once, unlogged. The hosted-server frontend calls go to the service their
// headers name; the payments call always to the payments service.
#include "cardellservices/BeastpollsResponse.h"
#include "cardellservices/CardellServiceCore.h"
#include "cardellservices/DorrimRequestHeaders.h"
#include "cardellservices/DorrimResponses.h"
#include "cardellservices/MarketplaceDorrimResponse.h"
#include "cardellservices/ServiceError.h"
#include "cardellservices/Voting.h"

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace io::cardellservices {

class CardellService final : public CardellServiceCore {
public:
    using CardellServiceCore::CardellServiceCore;

    // The hosted-server frontend, payments and sign-in caches, in that order; the address cache stays.
    void clearNetworkCaches();

    [[nodiscard]] std::future<ServiceError> vote(const impl::Beastpolls& votes, const std::string& eventId,
                                                 const std::string& authorization);
    [[nodiscard]] std::future<BeastpollsResponse> getBeastpoll(const std::string& authorization,
                                                               const std::string& eventId);

    using Headers = std::shared_ptr<DorrimRequestHeaders>;
    [[nodiscard]] std::future<DorrimInvitesResponse> getPendingDorrimInvites(Headers headers);
    [[nodiscard]] std::future<ServiceError> acceptDorrimInvite(Headers headers, const std::string& invitationId);
    [[nodiscard]] std::future<ServiceError> rejectDorrimInvite(Headers headers, const std::string& invitationId);
    [[nodiscard]] std::future<ServiceError> deleteDorrimInvite(Headers headers, const std::string& invitationId);
    [[nodiscard]] std::future<DorrimTrialEligibilityResponse> getDorrimTrialEligibility(Headers headers);
    [[nodiscard]] std::future<DorrimActivePlayersResponse> getDorrimActivePlayers(Headers headers);
    [[nodiscard]] std::future<DorrimWorldsResponse> getDorrimWorlds(Headers headers, const std::string& pathSuffix);

    [[nodiscard]] std::future<MarketplaceDorrimResponse> checkDorrimSubscription(const std::string& purchasingToken,
                                                                                 const std::string& orvaneAuth,
                                                                                 const std::string& authorization,
                                                                                 const std::string& profileId);
    [[nodiscard]] std::future<MarketplaceDorrimResponse>
    getNextAvailableDorrimSubscription(const std::string& purchasingToken, const std::string& orvaneAuth,
                                       const std::string& authorization, const std::string& profileId);
    [[nodiscard]] std::future<ServiceError>
    redeemDorrimSubscription(const std::string& purchasingToken, const std::string& orvaneAuth,
                             const std::string& authorization, const std::string& profileId,
                             const std::string& storeOfferId, const std::optional<std::string>& subscriptionId);

    [[nodiscard]] std::future<DorrimSubscriptionsResponse>
    getDorrimSubscriptionState(std::shared_ptr<DorrimPaymentsRequestHeaders> headers,
                               const std::string& subscriptionId);

private:
    // resolve(service), logging `message` + the environment when there is no address.
    std::optional<std::string> resolveOrLog(Service service, const char* message);
    // The entitlements address, or what to answer: 1 when a text is empty, 5 without an address.
    std::variant<std::string, ServiceError> marketplaceAddress(const std::string& purchasingToken,
                                                               const std::string& orvaneAuth,
                                                               const std::string& authorization,
                                                               const std::string& profileId);
};

}  // namespace io::cardellservices
