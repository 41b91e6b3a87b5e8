/*
 * Finds a service's address by downloading the discovery answer and walking its JSON.
 * discoverServiceUri rejects what cannot succeed, then queues a GET whose handler owns the promise
 * behind the returned future. When the transfer ends, the handler parses the body, reports a found
 * address to the callback and then satisfies the promise. Failures of every kind become the same
 * empty result, so only the log tells them apart.
 */
#include "cardellservices/Discovery.h"

#include "cardellservices/EnqueueRequest.h"
#include "cardellservices/ReadyFuture.h"
#include "cardellservices/ResponseDocument.h"
#include "cardellservices/ServiceSettings.h"

#include "net/HttpsAddress.h"
#include "net/NetQueue.h"
#include "net/NetRequest.h"
#include "utils/sentry/BreadcrumbLog.h"

#undef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE "Discovery"

namespace io::cardellservices {

namespace {

// Ten seconds. CardellServiceCore::resolve blocks on the result, so a larger value can hold its
// calling thread longer.
constexpr std::int64_t kTimeoutMs = 10000;

// Gives the empty result its full type; a bare std::nullopt is a std::nullopt_t, not an optional
// string.
std::optional<std::string> nothing() {
    return std::nullopt;
}

}  // namespace

std::optional<std::string_view> titleIdForEnvironment(const Environment& environment) {
    switch (environment) {
    case Environment::Prod:
        return settings::titleIdProd;
    case Environment::Stage:
        return settings::titleIdStage;
    default:
        return std::nullopt;
    }
}

std::future<std::optional<std::string>> discoverServiceUri(const Service& service, const Environment& environment,
                                                           const ServiceUriCallback& serviceUriCallback,
                                                           const std::weak_ptr<orvane::net::NetQueue>& queue) {
    // The name is the key looked up in the answer, so without one a download could not yield an
    // address.
    if (serviceName(service).empty()) {
        SENTRY_LOG(Error, CardellServices) << "Unable to find name for service: " << static_cast<int>(service);
        return makeReadyFuture(nothing());
    }
    const std::optional<std::string> address = impl::discoveryAddress(environment);
    if (!address) {
        SENTRY_LOG(Error, CardellServices)
            << "Unable to find base discovery service URL for environment: " << static_cast<int>(environment);
        return makeReadyFuture(nothing());
    }
    auto request = std::make_shared<orvane::net::NetRequest>(orvane::net::NetRequest::GET, *address, "");
    request->headers["Content-Type"] = "application/json";
    request->timeoutMs = kTimeoutMs;
    request->trackElapsedTime = true;
    // The handler keeps its own copies of the service, environment and callback: the parameters
    // are references, and the request completes on the worker, possibly after this function has
    // returned.
    auto handler = std::make_shared<impl::DiscoveryResponseHandler>(service, environment, environmentName(environment),
                                                                    serviceUriCallback);
    request->setHandler(handler);
    return impl::enqueueOrReady(queue, request, handler->promise, nothing(),
                                "Unable to access CardellServices, no available NetQueue");
}

namespace impl {

std::optional<std::string> discoveryAddress(Environment environment) {
    switch (environment) {
    case Environment::Prod:
        return std::string(settings::discoveryOriginProd) + "/api/v1.0/discovery/TundrelLite/builds/1.18.12";
    case Environment::Stage:
        return std::string(settings::discoveryOriginStage) + "/api/v1.0/discovery/web/builds/1.0.0.0";
    default:
        return std::nullopt;
    }
}

// For a service name "a" and an environment name "b" the walk reads result, serviceEnvironments,
// "a", "b" and serviceUri, in that order. Each step yields a pointer into the parsed document,
// which therefore has to outlive the walk. The first level that fails ends it, so one bad answer
// logs one of these messages, naming the level that broke.
std::optional<std::string> readDiscoveredServiceUri(const std::string& body, std::string_view serviceName,
                                                    const std::string& environmentName) {
    reflection::json::ErrorContext context([] { return std::string("cardellservices::discovery_response"); });
    const std::optional<Json::Value> document = readDocument(body, context, "CardellDiscoveryResponse");
    if (!document) return std::nullopt;
    const Json::Value* result = member(*document, "result");
    if (!result) {
        SENTRY_LOG(Error, CardellServices) << "Unable to find 'result' in discovery service response";
        return std::nullopt;
    }
    const Json::Value* environments = member(*result, "serviceEnvironments");
    if (!environments) {
        SENTRY_LOG(Error, CardellServices) << "Unable to find 'serviceEnvironments' in discovery service response";
        return std::nullopt;
    }
    // Copied because member takes a C string, and a string_view need not end in a null character.
    const std::string name(serviceName);
    const Json::Value* serviceEntry = member(*environments, name.c_str());
    if (!serviceEntry) {
        SENTRY_LOG(Error, CardellServices)
            << "Unable to find service named: " << name << " in discovery service response";
        return std::nullopt;
    }
    const Json::Value* environmentEntry = member(*serviceEntry, environmentName.c_str());
    if (!environmentEntry) {
        SENTRY_LOG(Error, CardellServices)
            << "Unable to find environment named: " << environmentName << " in discovery service response";
        return std::nullopt;
    }
    const Json::Value* uri = member(*environmentEntry, "serviceUri");
    // A missing serviceUri and one that is not text end in the same message.
    const std::optional<std::string> text = uri ? textOf(*uri) : std::nullopt;
    if (!text) {
        SENTRY_LOG(Error, CardellServices) << "Unable to find 'serviceUri' in discovery service response";
        return std::nullopt;
    }
    // The message names the service but leaves out the rejected address. Since the result is
    // empty, onComplete does not call the callback either, so the address is not cached and a
    // later lookup asks discovery again.
    if (!orvane::net::isAcceptedHttpsAddress(*text)) {
        SENTRY_LOG(Error, CardellServices)
            << "Ignoring discovered service URI that is not an https address for service: " << name;
        return std::nullopt;
    }
    return text;
}

DiscoveryResponseHandler::DiscoveryResponseHandler(Service service, Environment environment,
                                                   std::string environmentName, ServiceUriCallback callback)
    : service(service), environment(environment), environmentName(std::move(environmentName)),
      callback(std::move(callback)) {}

// Each branch has to set the promise exactly once: a second set_value throws, and a branch that
// set none would leave a thread waiting in resolve blocked.
DiscoveryResponseHandler::FinishAction DiscoveryResponseHandler::onComplete(orvane::net::NetRequest* request) {
    const std::string_view name = serviceName(service);
    // discoverServiceUri already turns such services away; this covers a handler constructed
    // directly.
    if (name.empty()) {
        SENTRY_LOG(Error, CardellServices) << "Unable to find name for service: " << static_cast<int>(service);
        promise.set_value(std::nullopt);
    } else if (request->response.status != orvane::net::NetRequest::Success) {
        // The buffer is not parsed after a failed transfer, whatever part of a body it holds.
        promise.set_value(std::nullopt);
    } else {
        std::optional<std::string> address = readDiscoveredServiceUri(getBuffer(), name, environmentName);
        // Comes before set_value so that a thread woken by the future already finds the address in
        // the cache. In the other order its next getServiceUri could miss and start a second
        // discovery.
        if (address && callback) callback(service, environment, *address);
        promise.set_value(std::move(address));
    }
    // The base class picks the finish action. The promise is already satisfied, so the waiting
    // thread may be running again by now.
    return NetHandler::onComplete(request);
}

}  // namespace impl
}  // namespace io::cardellservices
