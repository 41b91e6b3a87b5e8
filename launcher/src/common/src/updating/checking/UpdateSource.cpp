/*
 * Turns a channel and an optional sign-in token into the ContainerKey that the manifest address is
 * built from. getContainerKeyForChannel_async prepares the fallback key first; without a token
 * that is the answer, otherwise the service's future and the fallback go together to
 * containerKeyFromResponse_async. Its task waits for the answer, and keyFromResponse picks one of
 * the two keys. readStoredToken is separate from this path and opens a token storage of its own.
 */
#include "updating/checking/UpdateSource.h"

#include "SecureTokenStorage.h"
#include "net/HttpsAddress.h"
#include "updating/checking/AddressSegment.h"
#include "utils/logging/LogMessage.h"
#include "utils/logging/StringSanitizer.h"
#include "utils/sentry/Client.h"

#include <exception>
#include <memory>
#include <sstream>
#include <system_error>
#include <utility>

#undef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE "UpdateSource"

namespace UpdateTools {

namespace {

using io::cardellservices::BrokardResponse;

void registerSecret(const std::string& secret, const char* placeholder) {
    // The sanitizer is reached through a weak reference; when it no longer exists, only the
    // crash-report list learns the secret.
    if (auto sanitizer = util::StringSanitizer::getInstance().lock()) sanitizer->add(secret, placeholder);
    (void)sentry::addToDisallowList(secret);
}

// The result is either the answer's address with its own access query or the whole fallback; the
// two are never mixed, so a refused address also discards the query that came with it.
ContainerKey keyFromResponse(std::future<BrokardResponse>& pending, const ContainerKey& fallback) {
    BrokardResponse response;
    try {
        // get() rethrows whatever the service stored in the future and also throws for a broken
        // promise; both end as the fallback.
        response = pending.get();
    } catch (const std::exception& e) {
        LOGGING_LOG(Warning) << "Brokard request failed: " << e.what() << ". Using fallback url.";
        return fallback;
    } catch (...) {
        LOGGING_LOG(Warning) << "Brokard request failed. Using fallback url.";
        return fallback;
    }
    if (response.error != io::cardellservices::ServiceError::None) {
        LOGGING_LOG(Warning) << "Failed to get valid Brokard response: " << static_cast<int>(response.error)
                             << ". Using fallback url.";
        return fallback;
    }
    if (!response.downloadUrl) {
        LOGGING_LOG(Warning) << "Brokard response doesn't have a valid URL. Using fallback url.";
        return fallback;
    }
    // An empty address differs from an absent one: it skips the address test and goes into the key
    // as it is. getManifestUrl then returns no address, and the download ends with "Unable to get
    // manifest URL".
    if (!response.downloadUrl->empty()) {
        if (!orvane::net::isAcceptedHttpsAddress(*response.downloadUrl)) {
            // The message leaves the address itself out, because on this path it has not been
            // registered as a secret.
            LOGGING_LOG(Warning) << "Brokard response names an address that is not an accepted https address. "
                                    "Using fallback url.";
            return fallback;
        }
        registerSecret(*response.downloadUrl, "[SECURE_BUILD_URL]");
    }
    if (response.sas && !response.sas->empty()) registerSecret(*response.sas, "[SASTOKEN]");
    return ContainerKey{*response.downloadUrl, response.sas};
}

}  // namespace

ContainerKey makeFallbackContainerKey(std::string_view channel, const io::cardellservices::Environment& environment) {
    std::ostringstream url;
    // The channel "a/b" is added as "a%2Fb", so it cannot open a further path level.
    url << io::cardellservices::getLauncherBaseUrl(environment) << '/' << updating::percentEncodeSegment(channel);
    return ContainerKey{url.str(), std::nullopt};
}

std::future<ContainerKey> containerKeyFromResponse_async(std::future<BrokardResponse> response, ContainerKey fallback) {
    struct Pending {
        std::future<BrokardResponse> response;
        ContainerKey fallback;
    };
    // A future can only be moved, while the task may be handed to std::async twice. Shared state
    // makes the lambda copyable and leaves the response intact for the second attempt when the
    // first cannot start a thread.
    auto state = std::make_shared<Pending>(Pending{std::move(response), std::move(fallback)});
    auto task = [state] { return keyFromResponse(state->response, state->fallback); };
    try {
        // A future from this launch waits for its task when destroyed, so dropping it unread still
        // blocks until the service has answered.
        return std::async(std::launch::async, task);
    } catch (const std::system_error& e) {
        // Only the lack of a thread is handled here; other system errors go on to the caller.
        if (e.code() != std::errc::resource_unavailable_try_again) throw;
    }
    // No thread to be had: the task runs in the thread that first waits for it.
    return std::async(std::launch::deferred, task);
}

std::future<ContainerKey> getContainerKeyForChannel_async(std::string_view channel,
                                                          const std::optional<io::cardellservices::TDToken>& token,
                                                          io::cardellservices::CardellServiceCore& service) {
    // Built before the token is looked at, because both branches need it.
    ContainerKey fallback = makeFallbackContainerKey(channel, service.environment());
    if (!token) {
        std::promise<ContainerKey> ready;
        ready.set_value(std::move(fallback));
        return ready.get_future();
    }
    return containerKeyFromResponse_async(service.getBrokardResponse(*token, std::string(channel)),
                                          std::move(fallback));
}

std::optional<io::cardellservices::TDToken> readStoredToken(std::string_view tokenKey,
                                                            const io::cardellservices::Environment& environment) {
    io::STSHandle handle;
    io::STSError error{};
    io::stsCreate(handle, "com.orvane.tokenstore", error);
    if (error != io::STSError{}) {
        LOGGING_LOG(Warning) << "Failed to initialize secure token storage with error: " << io::toNumber(error);
        return std::nullopt;
    }
    auto storage = std::make_shared<io::SecureTokenStorage>(std::move(handle));
    // The service gets no request queue here, as it is used only to read the token from the
    // storage.
    io::cardellservices::CardellServiceCore service({}, storage, environment);
    return service.readStoredToken(tokenKey);
}

}  // namespace UpdateTools
