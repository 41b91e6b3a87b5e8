#pragma once
// io::cardellservices::CardellService: the one entry point to the maker's web services for an
// environment. It resolves each service's base address (fixed for the hosted-server services,
// else cached or discovered), then hands the call to the service's request builder. Every call
// returns a future and never throws; a failure found before a request is sent is a ready future
// carrying a ServiceError (5: no address, 6: no title id).
//
// Discovered addresses are cached only when a std::shared_ptr owns the facade; a local facade
// (the update system's) asks discovery on every call. Calls block until the address is known,
// and discovery completes on the request queue's worker: never call the facade from it.
//
// The hosted-server, marketplace, payments and voting calls forward the same way (resolve, then
// the builder with the address and the queue). A header-based call without headers, or a
// marketplace call missing one of its first four texts, answers 1 at once, unlogged. The
// hosted-server frontend calls go to the service their headers name; the payments call always
// to the payments service.
#include "cardellservices/BeastpollsResponse.h"
#include "cardellservices/BrokardResponse.h"
#include "cardellservices/DorrimRequestHeaders.h"
#include "cardellservices/DorrimResponses.h"
#include "cardellservices/MarketplaceDorrimResponse.h"
#include "cardellservices/ServiceError.h"
#include "cardellservices/Voting.h"
#include "cardellservices/Environment.h"
#include "cardellservices/Service.h"
#include "cardellservices/TDToken.h"
#include "cardellservices/TDTokenResponse.h"
#include "utils/support/ThreadAnnotations.h"

#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace orvane::net {
class NetQueue;
}
namespace io {
class SecureTokenStorage;
}

namespace io::cardellservices {

// The development download endpoint for Stage, the production launcher download service otherwise.
[[nodiscard]] std::string_view getLauncherBaseUrl(Environment environment);

class CardellService : public std::enable_shared_from_this<CardellService> {
public:
    CardellService(std::weak_ptr<orvane::net::NetQueue> queue, std::weak_ptr<io::SecureTokenStorage> storage,
                   const Environment& environment);

    [[nodiscard]] std::future<std::optional<std::string>> getServiceUri(Service service);
    [[nodiscard]] std::optional<std::string> getCachedServiceUri(Service service) EXCLUDES(cacheMutex_);
    void cacheServiceUri(Service service, Environment environment, const std::string& address) EXCLUDES(cacheMutex_);

    [[nodiscard]] std::optional<TDToken> readStoredToken(std::string_view tokenName);
    void removeStoredToken(std::string_view tokenName);
    // The hosted-server frontend, payments and sign-in caches, in that order; the address cache stays.
    void clearNetworkCaches();

    [[nodiscard]] std::future<BrokardResponse> getBrokardResponse(TDToken token, std::string channel);
    [[nodiscard]] std::future<TDTokenResponse> getTDToken(const std::string& tokenName, const std::string& consoleToken,
                                                          const std::string& gameVersion);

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

    [[nodiscard]] Environment environment() const { return environment_; }

private:
    // The address of `service`, waited for on the calling thread.
    std::optional<std::string> resolve(Service service);
    // resolve(service), logging `message` + the environment when there is no address.
    std::optional<std::string> resolveOrLog(Service service, const char* message);
    // The entitlements address, or what to answer: 1 when a text is empty, 5 without an address.
    std::variant<std::string, ServiceError> marketplaceAddress(const std::string& purchasingToken,
                                                               const std::string& orvaneAuth,
                                                               const std::string& authorization,
                                                               const std::string& profileId);

    std::weak_ptr<orvane::net::NetQueue> queue_;
    std::weak_ptr<io::SecureTokenStorage> storage_;
    const Environment environment_;
    util::Mutex cacheMutex_;
    std::map<std::pair<Service, Environment>, std::string> addressCache_ GUARDED_BY(cacheMutex_);
};

}  // namespace io::cardellservices
