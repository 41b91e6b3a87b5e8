/*
 * Answers each request in two steps: find the base address of a service, then hand it with the
 * request queue to a builder in impl. The lookup tries addresses fixed by the settings first, then
 * the cache, and asks discovery last. A discovered address reaches the cache through a callback
 * run on the queue's worker, so the cache is shared between threads and guarded by a mutex. The
 * stored-token calls need no address and go straight to the token storage.
 */
#include "cardellservices/CardellServiceCore.h"

#include "cardellservices/BrokardClient.h"
#include "cardellservices/Discovery.h"
#include "cardellservices/ReadyFuture.h"
#include "cardellservices/ServiceSettings.h"
#include "cardellservices/SignIn.h"

#include "utils/sentry/BreadcrumbLog.h"

#undef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE "CardellService"

namespace io::cardellservices {

namespace {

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

// Must name the same services as the cases of fixedAddress. One listed only there would go on to
// the cache and discovery; one listed only here would get an empty address in every environment.
bool hasOnlyFixedAddresses(Service service) {
    return service == Service::DorrimThessen || service == Service::DorrimKesh;
}

}  // namespace

std::string_view getLauncherBaseUrl(Environment environment) {
    return environment == Environment::Stage ? settings::launcherDownloadDev : settings::launcherDownloadProd;
}

CardellServiceCore::CardellServiceCore(std::weak_ptr<orvane::net::NetQueue> queue,
                                       std::weak_ptr<io::SecureTokenStorage> storage, const Environment& environment)
    : queue_(std::move(queue)), environment_(environment), storage_(std::move(storage)) {}

std::future<std::optional<std::string>> CardellServiceCore::getServiceUri(Service service) {
    // The answer is final even when empty: outside Prod and Stage these services get a ready empty
    // result and discovery is not asked.
    if (hasOnlyFixedAddresses(service)) return makeReadyFuture(fixedAddress(service, environment_));
    // Only Prod has a fixed payments address; in Stage the service goes through the cache and
    // discovery like the others.
    if (service == Service::DorrimPayments && environment_ == Environment::Prod)
        return makeReadyFuture(std::optional<std::string>(settings::dorrimPaymentsProd));
    if (auto cached = getCachedServiceUri(service)) return makeReadyFuture(cached);
    // weak_from_this gives an empty pointer when no shared_ptr owns the object, where
    // shared_from_this would throw. Being weak, it also lets the facade be destroyed while
    // discovery runs: lock() then fails and the address is not stored.
    std::weak_ptr<CardellServiceCore> self = weak_from_this();
    ServiceUriCallback remember = [self](const Service& found, const Environment& environment,
                                         const std::string& address) {
        if (auto facade = self.lock()) facade->cacheServiceUri(found, environment, address);
    };
    return discoverServiceUri(service, environment_, remember, queue_);
}

std::optional<std::string> CardellServiceCore::getCachedServiceUri(Service service) {
    util::MutexLock lock(cacheMutex_);
    const auto entry = addressCache_.find({service, environment_});
    if (entry == addressCache_.end()) return std::nullopt;
    // Returned as a copy, made while the lock is held, because another thread may overwrite the
    // entry once it is released.
    return entry->second;
}

void CardellServiceCore::cacheServiceUri(Service service, Environment environment, const std::string& address) {
    util::MutexLock lock(cacheMutex_);
    // Overwrites an existing entry. Two threads that both miss the cache each run a discovery, and
    // the later answer stays.
    addressCache_[{service, environment}] = address;
}

std::optional<std::string> CardellServiceCore::resolve(Service service) {
    return getServiceUri(service).get();
}

std::optional<TDToken> CardellServiceCore::readStoredToken(std::string_view tokenName) {
    return impl::readStoredTDToken(tokenName, storage_);
}

void CardellServiceCore::removeStoredToken(std::string_view tokenName) {
    impl::removeStoredTDToken(tokenName, storage_);
}

std::future<BrokardResponse> CardellServiceCore::getBrokardResponse(TDToken token, std::string channel) {
    const std::optional<std::string> address = resolve(Service::Auth);
    if (!address) {
        SENTRY_LOG(Error, CardellServices)
            << "Unable to get auth service URI for environment: " << static_cast<int>(environment_);
        BrokardResponse unavailable;
        // Moving channel is fine here because this branch returns before the builder call below
        // would read it.
        unavailable.buildName = std::move(channel);
        unavailable.error = ServiceError::ServiceUriUnavailable;
        return makeReadyFuture(unavailable);
    }
    return impl::getBrokardResponse(token, channel, *address, queue_);
}

std::future<TDTokenResponse> CardellServiceCore::getTDToken(const std::string& tokenName,
                                                            const std::string& consoleToken,
                                                            const std::string& gameVersion) {
    TDTokenResponse failed;
    // Checked before the address so that a missing title id costs no wait for discovery. It also
    // decides the error: an environment other than Prod or Stage has neither a title id nor a
    // discovery address, and is answered with 6, not 5.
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
    return impl::getTDToken(tokenName, consoleToken, *address, *titleId, gameVersion, queue_, storage_);
}

}  // namespace io::cardellservices
