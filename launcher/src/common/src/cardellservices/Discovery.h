#pragma once
// Service discovery: the address of a service in an environment, read from the discovery
// service's answer for this client build:
//
//     {"result": {"serviceEnvironments": {"<service>": {"<environment>": {"serviceUri": ...}}}}}
//
// The request is a GET of the environment's discovery address (a setting of the build); the
// answer lists every service, so only the walk depends on the service asked for. Only an
// accepted https address (net/HttpsAddress.h) is taken: a discovered address becomes the base of
// requests that carry tokens, so a plain-text or malformed one is treated as missing.
#include "cardellservices/Environment.h"
#include "cardellservices/Service.h"

#include "net/DownloadToStringBufferHandler.h"

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::net {
class NetQueue;
}

namespace io::cardellservices {

// Told of a found address on the request queue's worker, before the future is satisfied.
using ServiceUriCallback = std::function<void(const Service&, const Environment&, const std::string&)>;

// The address, or nothing when it was not found (every failure is logged here except a failed
// transfer). Never throws; a missing queue, a service without name or an environment without
// discovery address give a ready empty result without a request.
[[nodiscard]] std::future<std::optional<std::string>>
discoverServiceUri(const Service& service, const Environment& environment, const ServiceUriCallback& serviceUriCallback,
                   const std::weak_ptr<orvane::net::NetQueue>& queue);

// The game-backend title id of Prod and Stage (settings of the build); nothing otherwise.
[[nodiscard]] std::optional<std::string_view> titleIdForEnvironment(const Environment& environment);

namespace impl {

// The discovery origin + "/api/v1.0/discovery/TundrelLite/builds/1.18.12" for Prod,
// + "/api/v1.0/discovery/web/builds/1.0.0.0" for Stage; nothing otherwise.
[[nodiscard]] std::optional<std::string> discoveryAddress(Environment environment);

// Walks a discovery answer to result.serviceEnvironments.<serviceName>.<environmentName>.serviceUri;
// each missing level (or one of the wrong kind) logs its message. Nothing unless the value is an
// accepted https address.
[[nodiscard]] std::optional<std::string> readDiscoveredServiceUri(const std::string& body, std::string_view serviceName,
                                                                  const std::string& environmentName);

class DiscoveryResponseHandler : public orvane::net::DownloadToStringBufferHandler {
public:
    DiscoveryResponseHandler(Service service, Environment environment, std::string environmentName,
                             ServiceUriCallback callback);
    // Runs on the worker; sets `promise` once, calling the callback first when an address was found.
    FinishAction onComplete(orvane::net::NetRequest* request) override;

    const Service service;
    const Environment environment;
    const std::string environmentName;
    const ServiceUriCallback callback;
    std::promise<std::optional<std::string>> promise;
};

}  // namespace impl
}  // namespace io::cardellservices
