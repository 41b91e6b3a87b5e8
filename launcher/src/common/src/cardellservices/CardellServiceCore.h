#pragma once
// io::cardellservices::CardellServiceCore: the core of the facade to the maker's web services for
// an environment: each service's base address (fixed for the hosted-server services, else cached
// or discovered), the stored sign-in tokens, the build-information call and the sign-in. The
// hosted-server, payments, marketplace and voting calls are CardellService's (CardellService.h,
// tundrel_cardellservices_clients). Every call returns a future and never throws; a failure found
// before a request is sent is a ready future carrying a ServiceError (5: no address, 6: no title
// id).
//
// Discovered addresses are cached only when a std::shared_ptr owns the facade; a local facade
// (the update system's) asks discovery on every call. Calls block until the address is known,
// and discovery completes on the request queue's worker: never call the facade from it.
#include "cardellservices/BrokardResponse.h"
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

namespace orvane::net {
class NetQueue;
}
namespace io {
class SecureTokenStorage;
}

namespace io::cardellservices {

// The development download endpoint for Stage, the production launcher download service otherwise.
[[nodiscard]] std::string_view getLauncherBaseUrl(Environment environment);

class CardellServiceCore : public std::enable_shared_from_this<CardellServiceCore> {
public:
    CardellServiceCore(std::weak_ptr<orvane::net::NetQueue> queue, std::weak_ptr<io::SecureTokenStorage> storage,
                       const Environment& environment);

    [[nodiscard]] std::future<std::optional<std::string>> getServiceUri(Service service);
    [[nodiscard]] std::optional<std::string> getCachedServiceUri(Service service) EXCLUDES(cacheMutex_);
    void cacheServiceUri(Service service, Environment environment, const std::string& address) EXCLUDES(cacheMutex_);

    [[nodiscard]] std::optional<TDToken> readStoredToken(std::string_view tokenName);
    void removeStoredToken(std::string_view tokenName);

    [[nodiscard]] std::future<BrokardResponse> getBrokardResponse(TDToken token, std::string channel);
    [[nodiscard]] std::future<TDTokenResponse> getTDToken(const std::string& tokenName, const std::string& consoleToken,
                                                          const std::string& gameVersion);

    [[nodiscard]] Environment environment() const { return environment_; }

protected:
    // The address of `service`, waited for on the calling thread.
    std::optional<std::string> resolve(Service service);

    std::weak_ptr<orvane::net::NetQueue> queue_;
    const Environment environment_;

private:
    std::weak_ptr<io::SecureTokenStorage> storage_;
    util::Mutex cacheMutex_;
    std::map<std::pair<Service, Environment>, std::string> addressCache_ GUARDED_BY(cacheMutex_);
};

}  // namespace io::cardellservices
