/*
 * Gives callers one entry point to the online services: each request first finds the address of
 * its service and then goes to the function that builds and queues it. Addresses come from fixed
 * settings, from an in-memory map or from discovery, in that order. Request methods wait for the
 * address before they return, so they can block although their result is a future. What stops a
 * request before it is built, such as missing headers or no address, comes back as a ready future
 * with an error code and not as an exception.
 */
#include "cardellservices/CardellService.h"

#include "cardellservices/BrokardClient.h"
#include "cardellservices/Discovery.h"
#include "cardellservices/DorrimCaches.h"
#include "cardellservices/DorrimFrontend.h"
#include "cardellservices/DorrimPayments.h"
#include "cardellservices/Marketplace.h"
#include "cardellservices/ReadyFuture.h"
#include "cardellservices/ServiceSettings.h"
#include "cardellservices/SignIn.h"

#include "utils/sentry/BreadcrumbLog.h"

#undef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE "CardellService"

namespace io::cardellservices {

namespace {

// Prod and Stage have addresses here. For other environments the empty result is final, as
// getServiceUri does not go on to discovery for these services.
std::optional<std::string> fixedAddress(Service service, Environment environment) {
    const bool prod = environment == Environment::Prod;
    const bool stage = environment == Environment::Stage;
    switch (service) {
    case Service::DorrimThessen:
        if (prod) return settings::dorrimThessenProd;
        if (stage) return settings::dorrimThessenStage;
        return std::nullopt;
    case Service::DorrimKesh:
        if (prod) return settings::dorrimKeshProd;
        if (stage) return settings::dorrimKeshStage;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// These texts end in a space because resolveOrLog appends the environment as a number.
constexpr const char* kVotingMissing = "Unable to get voting service URI for environment: ";
constexpr const char* kFrontendMissing = "Unable to get frontend service URI for environment: ";
constexpr const char* kPaymentsMissing = "Unable to get dorrim subscription service URI for environment: ";

// Needs a response type with an `error` field; the other fields keep their defaults.
template <class T>
T withError(ServiceError error) {
    T response;
    response.error = error;
    return response;
}
// Calls that report nothing but success or failure return the code itself, which has no `error`
// field. This form lets the frontend macro serve both kinds of result.
template <>
ServiceError withError<ServiceError>(ServiceError error) {
    return error;
}

// Has to agree with the cases of fixedAddress. A service named only here would get no address at
// all, and one added only there would still be sent to discovery.
bool hasOnlyFixedAddresses(Service service) {
    return service == Service::DorrimThessen || service == Service::DorrimKesh;
}

}  // namespace

// Every environment other than Stage gets the production address.
std::string_view getLauncherBaseUrl(Environment environment) {
    return environment == Environment::Stage ? settings::launcherDownloadDev : settings::launcherDownloadProd;
}

// The weak pointers keep neither the queue nor the token storage alive; their owner decides how
// long they exist.
CardellService::CardellService(std::weak_ptr<orvane::net::NetQueue> queue,
                               std::weak_ptr<io::SecureTokenStorage> storage, const Environment& environment)
    : queue_(std::move(queue)), storage_(std::move(storage)), environment_(environment) {}

// May be called again for the same service at any time. Two calls that both miss the map each
// start a discovery, and the later result overwrites the earlier one under the same key.
std::future<std::optional<std::string>> CardellService::getServiceUri(Service service) {
    if (hasOnlyFixedAddresses(service)) return makeReadyFuture(fixedAddress(service, environment_));
    // Payments have a fixed address in Prod only; elsewhere they take the path through the map and
    // discovery.
    if (service == Service::DorrimPayments && environment_ == Environment::Prod)
        return makeReadyFuture(std::optional<std::string>(settings::dorrimPaymentsProd));
    if (auto cached = getCachedServiceUri(service)) return makeReadyFuture(cached);
    // Discovery can finish after this object is gone. The weak pointer makes the callback do
    // nothing then, where a captured `this` would dangle. It works only if the object is owned by
    // a shared_ptr; otherwise the address is never remembered.
    std::weak_ptr<CardellService> self = weak_from_this();
    ServiceUriCallback remember = [self](const Service& found, const Environment& environment,
                                         const std::string& address) {
        if (auto facade = self.lock()) facade->cacheServiceUri(found, environment, address);
    };
    return discoverServiceUri(service, environment_, remember, queue_);
}

std::optional<std::string> CardellService::getCachedServiceUri(Service service) {
    util::MutexLock lock(cacheMutex_);
    // The environment is part of the key, so a Stage address cannot be returned for Prod.
    const auto entry = addressCache_.find({service, environment_});
    if (entry == addressCache_.end()) return std::nullopt;
    return entry->second;
}

// Reached from the discovery callback, possibly on another thread than the lookups, hence the lock
// around the map.
void CardellService::cacheServiceUri(Service service, Environment environment, const std::string& address) {
    util::MutexLock lock(cacheMutex_);
    addressCache_[{service, environment}] = address;
}

std::optional<std::string> CardellService::resolve(Service service) {
    // Waits until discovery has finished; fixed and remembered addresses return at once. Discovery
    // is given the same queue as the requests, so a call from that queue's worker could wait for
    // work it has to do itself.
    return getServiceUri(service).get();
}

std::optional<TDToken> CardellService::readStoredToken(std::string_view tokenName) {
    return impl::readStoredTDToken(tokenName, storage_);
}

void CardellService::removeStoredToken(std::string_view tokenName) {
    impl::removeStoredTDToken(tokenName, storage_);
}

// For callers that need nothing but the address or a logged error; the empty result is left to
// them to turn into an error code.
std::optional<std::string> CardellService::resolveOrLog(Service service, const char* message) {
    std::optional<std::string> address = resolve(service);
    if (!address) SENTRY_LOG(Error, CardellServices) << message << static_cast<int>(environment_);
    return address;
}

// The address map is not touched: addresses already found stay in use after this call.
void CardellService::clearNetworkCaches() {
    impl::clearDorrimNetworkCaches();
    impl::clearDorrimPaymentsNetworkCache();
    impl::clearTDTokenNetworkCaches();
}

std::future<BrokardResponse> CardellService::getBrokardResponse(TDToken token, std::string channel) {
    // The address is needed before the build cache is asked, so a stored answer is not used while
    // the auth service cannot be located.
    const std::optional<std::string> address = resolve(Service::Auth);
    if (!address) {
        SENTRY_LOG(Error, CardellServices)
            << "Unable to get auth service URI for environment: " << static_cast<int>(environment_);
        BrokardResponse unavailable;
        // The channel is handed back as build name, as in the answer for a request that found no
        // queue.
        unavailable.buildName = std::move(channel);
        unavailable.error = ServiceError::ServiceUriUnavailable;
        return makeReadyFuture(unavailable);
    }
    return impl::getBrokardResponse(token, channel, *address, queue_);
}

std::future<TDTokenResponse> CardellService::getTDToken(const std::string& tokenName, const std::string& consoleToken,
                                                        const std::string& gameVersion) {
    TDTokenResponse failed;
    // Checked before the address because it needs no request. An environment that lacks both
    // therefore reports TitleIdUnavailable, and no discovery is started for it.
    const std::optional<std::string_view> titleId = titleIdForEnvironment(environment_);
    if (!titleId) {
        SENTRY_LOG(Warning, CardellServices)
            << "Unable to determine Lumora title id for environment: " << static_cast<int>(environment_);
        failed.error = ServiceError::TitleIdUnavailable;
        return makeReadyFuture(failed);
    }
    const std::optional<std::string> address = resolve(Service::Auth);
    if (!address) {
        SENTRY_LOG(Warning, CardellServices)
            << "Unable to determine authentication URI for environment: " << static_cast<int>(environment_);
        failed.error = ServiceError::ServiceUriUnavailable;
        return makeReadyFuture(failed);
    }
    // The storage goes along with the queue, as the token call works with stored tokens as well as
    // with the network.
    return impl::getTDToken(tokenName, consoleToken, *address, *titleId, gameVersion, queue_, storage_);
}

// A header-based frontend call: 1 without headers, 5 without an address, else the builder's future.
#define TUNDREL_FRONTEND_CALL(Result, call, ...)                                                                       \
    if (!headers) return makeReadyFuture(withError<Result>(ServiceError::RequestNotSent));                             \
    const auto address = resolveOrLog(headers->service, kFrontendMissing);                                             \
    if (!address) return makeReadyFuture(withError<Result>(ServiceError::ServiceUriUnavailable));                      \
    return impl::call(*address, headers __VA_OPT__(, ) __VA_ARGS__)

std::future<ServiceError> CardellService::vote(const impl::Beastpolls& votes, const std::string& eventId,
                                               const std::string& authorization) {
    // Voting takes its service from here and not from a header object, so there is no header
    // check; authorization and event id are passed on even when empty.
    const auto address = resolveOrLog(Service::Voting, kVotingMissing);
    if (!address) return makeReadyFuture(ServiceError::ServiceUriUnavailable);
    return impl::voteBeastpoll(authorization, eventId, votes.votes, *address, queue_);
}

std::future<BeastpollsResponse> CardellService::getBeastpoll(const std::string& authorization,
                                                             const std::string& eventId) {
    const auto address = resolveOrLog(Service::Voting, kVotingMissing);
    if (!address) return makeReadyFuture(withError<BeastpollsResponse>(ServiceError::ServiceUriUnavailable));
    return impl::getBeastpoll(authorization, eventId, *address, queue_);
}

std::future<DorrimInvitesResponse> CardellService::getPendingDorrimInvites(Headers headers) {
    // The macro holds all the return statements and reads the parameter by the name `headers`, so
    // each method using it must call it that. The null check comes first because the service to
    // resolve is read from the headers; they decide which backend is called.
    TUNDREL_FRONTEND_CALL(DorrimInvitesResponse, getPendingDorrimInvites, queue_);
}

std::future<ServiceError> CardellService::acceptDorrimInvite(Headers headers, const std::string& invitationId) {
    // The extra arguments are passed in the order written, so the invitation id stands before the
    // queue to match the builder's parameters.
    TUNDREL_FRONTEND_CALL(ServiceError, acceptDorrimInvite, invitationId, queue_);
}

std::future<ServiceError> CardellService::rejectDorrimInvite(Headers headers, const std::string& invitationId) {
    TUNDREL_FRONTEND_CALL(ServiceError, rejectDorrimInvite, invitationId, queue_);
}

std::future<ServiceError> CardellService::deleteDorrimInvite(Headers headers, const std::string& invitationId) {
    TUNDREL_FRONTEND_CALL(ServiceError, deleteDorrimInvite, invitationId, queue_);
}

std::future<DorrimTrialEligibilityResponse> CardellService::getDorrimTrialEligibility(Headers headers) {
    TUNDREL_FRONTEND_CALL(DorrimTrialEligibilityResponse, getDorrimTrialEligibility, queue_);
}

std::future<DorrimActivePlayersResponse> CardellService::getDorrimActivePlayers(Headers headers) {
    TUNDREL_FRONTEND_CALL(DorrimActivePlayersResponse, getDorrimActivePlayers, queue_);
}

std::future<DorrimWorldsResponse> CardellService::getDorrimWorlds(Headers headers, const std::string& pathSuffix) {
    // Here the extra value follows the queue, unlike the invitation id in the calls above.
    TUNDREL_FRONTEND_CALL(DorrimWorldsResponse, getDorrimWorlds, queue_, pathSuffix);
}

#undef TUNDREL_FRONTEND_CALL

// Shared entry check of the marketplace calls: the result holds either the address or the reason
// why no request is made.
std::variant<std::string, ServiceError> CardellService::marketplaceAddress(const std::string& purchasingToken,
                                                                           const std::string& orvaneAuth,
                                                                           const std::string& authorization,
                                                                           const std::string& profileId) {
    // Tested before the address is resolved, so a call with, say, an empty profile id gives
    // RequestNotSent without waiting for discovery.
    if (purchasingToken.empty() || orvaneAuth.empty() || authorization.empty() || profileId.empty())
        return ServiceError::RequestNotSent;
    auto address = resolveOrLog(Service::Entitlements, kFrontendMissing);
    if (!address) return ServiceError::ServiceUriUnavailable;
    // The local is not const so that its string can be moved into the result.
    return std::move(*address);
}

std::future<MarketplaceDorrimResponse> CardellService::checkDorrimSubscription(const std::string& purchasingToken,
                                                                               const std::string& orvaneAuth,
                                                                               const std::string& authorization,
                                                                               const std::string& profileId) {
    const auto address = marketplaceAddress(purchasingToken, orvaneAuth, authorization, profileId);
    // The variant has two alternatives, so once the error is ruled out the std::get below cannot
    // throw.
    if (const auto* error = std::get_if<ServiceError>(&address))
        return makeReadyFuture(withError<MarketplaceDorrimResponse>(*error));
    return impl::checkDorrimSubscription(purchasingToken, orvaneAuth, authorization, profileId,
                                         std::get<std::string>(address), queue_);
}

std::future<MarketplaceDorrimResponse>
CardellService::getNextAvailableDorrimSubscription(const std::string& purchasingToken, const std::string& orvaneAuth,
                                                   const std::string& authorization, const std::string& profileId) {
    // Takes the same checks as checkDorrimSubscription, with the same errors; the two differ in
    // the request that follows.
    const auto address = marketplaceAddress(purchasingToken, orvaneAuth, authorization, profileId);
    if (const auto* error = std::get_if<ServiceError>(&address))
        return makeReadyFuture(withError<MarketplaceDorrimResponse>(*error));
    return impl::getNextAvailableDorrimSubscription(purchasingToken, orvaneAuth, authorization, profileId,
                                                    std::get<std::string>(address), queue_);
}

std::future<ServiceError> CardellService::redeemDorrimSubscription(
    const std::string& purchasingToken, const std::string& orvaneAuth, const std::string& authorization,
    const std::string& profileId, const std::string& storeOfferId, const std::optional<std::string>& subscriptionId) {
    // The offer id and the optional subscription id are not part of this check and reach the
    // builder as given, empty or absent ones too.
    const auto address = marketplaceAddress(purchasingToken, orvaneAuth, authorization, profileId);
    if (const auto* error = std::get_if<ServiceError>(&address)) return makeReadyFuture(*error);
    return impl::redeemDorrimSubscription(purchasingToken, orvaneAuth, authorization, profileId, storeOfferId,
                                          subscriptionId, std::get<std::string>(address), queue_);
}

std::future<DorrimSubscriptionsResponse>
CardellService::getDorrimSubscriptionState(std::shared_ptr<DorrimPaymentsRequestHeaders> headers,
                                           const std::string& subscriptionId) {
    using Response = DorrimSubscriptionsResponse;
    // The service is fixed here, so the headers are not needed to find the address; they are still
    // checked first, which spares a discovery for a call that cannot be sent.
    if (!headers) return makeReadyFuture(withError<Response>(ServiceError::RequestNotSent));
    // Returns without waiting in Prod, where the address is a setting; other environments may wait
    // for discovery.
    const auto address = resolveOrLog(Service::DorrimPayments, kPaymentsMissing);
    if (!address) return makeReadyFuture(withError<Response>(ServiceError::ServiceUriUnavailable));
    return impl::getDorrimSubscriptionState(*address, headers, subscriptionId, queue_);
}

}  // namespace io::cardellservices
