/*
 * Trades a console token for a game token and remembers the answer in memory and in the secure
 * token storage. getTDToken answers from the caches when it can; otherwise it posts a request
 * whose LoginResponseHandler later reads the body, stores the token, fills a cache and then wakes
 * the caller through its promise. The handler carries the cache key of the request, so the answer
 * lands where the next lookup searches. Reading or removing a stored token does not touch the
 * caches, and clearing the caches leaves the stored token in place.
 */
#include "cardellservices/SignIn.h"

#include "cardellservices/CredentialDigest.h"
#include "cardellservices/EnqueueRequest.h"
#include "cardellservices/ReadyFuture.h"
#include "cardellservices/Secrets.h"

#include "SecureTokenStorage.h"
#include "net/NetQueue.h"
#include "net/NetRequest.h"
#include "utils/logging/LogMessage.h"
#include "utils/reflection/Json.h"
#include "utils/sentry/BreadcrumbLog.h"
#include "utils/support/NoDestructor.h"

#include <limits>

#undef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE "SignIn"

namespace io::cardellservices::impl {

namespace {

TDTokenResponse withoutToken(ServiceError error) {
    TDTokenResponse response;
    response.error = error;
    return response;
}

// Frees a token handle received from the storage on every path.
struct TokenGuard {
    // A reference, so the guard can be set up while the handle is still empty and frees whatever
    // is put into it later; storeToken relies on this.
    STSToken& token;
    ~TokenGuard() {
        STSError ignored = STSError::Ok;
        // An empty handle is skipped, and an error from freeing is dropped because a destructor
        // has no one to report it to.
        if (token) stsTokenFree(token, ignored);
    }
};

// False (with its record) unless the storage exists and is reachable.
bool storageUsable(const std::shared_ptr<SecureTokenStorage>& storage, const char* noStorage, const char* noAccess) {
    if (!storage) {
        SENTRY_LOG(Warning, CardellServices) << noStorage;
        return false;
    }
    STSError error = STSError::Ok;
    if (!storage->isAvailable(error)) {
        SENTRY_LOG(Warning, CardellServices) << noAccess;
        return false;
    }
    // The storage may answer "available" and still set an error; that counts as unusable too.
    if (error != STSError::Ok) {
        SENTRY_LOG(Warning, CardellServices) << "Error while checking secure token storage access: " << toNumber(error);
        return false;
    }
    return true;
}

}  // namespace

NetworkCache<TDTokenResponse>& tdTokenSuccessCache() {
    static util::NoDestructor<NetworkCache<TDTokenResponse>> cache(std::chrono::seconds(600));
    return *cache;
}

NetworkCache<ServiceError>& tdTokenFailureCache() {
    static util::NoDestructor<NetworkCache<ServiceError>> cache(std::chrono::seconds(15));
    return *cache;
}

std::string makeTokenStorageKey(std::string_view tokenName) {
    // Storing, reading and removing all build their key here, so a change of the prefix would
    // leave tokens stored under the old one unfound.
    return "39AF83F5-273F-46CB-9203-E7B95F119BF7|" + std::string(tokenName);
}

std::string makeTDTokenCacheKey(const std::string& address, std::string_view tokenName,
                                const std::string& consoleToken) {
    // The key is written to the debug log by getCachedTDTokenResponse, so it holds a digest in
    // place of the console token. Two users signing in at the same address under the same name
    // still get different keys.
    return address + "-" + std::string(tokenName) + "-" + credentialDigest(consoleToken);
}

LoginRequestBody buildLoginRequestBody(std::string token, std::string_view titleId, std::string_view gameVersion) {
    // Fields not assigned below go out with the defaults of the struct: the fixed id and
    // application type, memory 0, an empty storePlatform and token type "Zelkon".
    LoginRequestBody body;
    body.device.lumoraTitleId = titleId;
    body.device.platform = "Linux";
    body.device.type = "Linux";
    body.device.gameVersion = gameVersion;
    // A constant text, not the address of this machine.
    body.device.callingIpAddress = "1.1.1.1";
    body.user.token = std::move(token);
    return body;
}

std::optional<TDTokenResponse> getCachedTDTokenResponse(const std::string& cacheKey) {
    // Both caches can hold the same key when two sign-ins overlap and only one succeeds. The
    // failure then wins until its 15 seconds are over, after which the success is seen again if it
    // is still cached.
    if (const auto failure = tdTokenFailureCache().lookup(cacheKey)) {
        LOGGING_LOG(Debug) << "Failure cache value found for TD Token with key " << cacheKey;
        return withoutToken(*failure);
    }
    if (auto success = tdTokenSuccessCache().lookup(cacheKey)) {
        LOGGING_LOG(Debug) << "Success cache value found for TD Token with key " << cacheKey;
        return success;
    }
    // Empty means that neither cache knows the key, which is different from a cached failure: that
    // one comes back as a response with its error set.
    return std::nullopt;
}

void clearTDTokenNetworkCaches() {
    LOGGING_LOG(Debug) << "Clearing TDToken network caches";
    tdTokenSuccessCache().clear();
    tdTokenFailureCache().clear();
}

std::future<TDTokenResponse> getTDToken(std::string_view tokenName, std::string consoleToken,
                                        std::string serviceBaseUri, std::string_view titleId,
                                        std::string_view gameVersion, std::weak_ptr<orvane::net::NetQueue> queue,
                                        std::weak_ptr<SecureTokenStorage> storage) {
    // Comes before the token is used in any way, so that whatever is logged from here on is
    // already covered.
    registerSecret(consoleToken);
    const std::string address = serviceBaseUri + "/api/v1.0/session/start";
    // Must be built before the request body, which moves consoleToken away; afterwards the digest
    // would no longer be that of the token.
    const std::string cacheKey = makeTDTokenCacheKey(address, tokenName, consoleToken);
    // A cached answer, failure included, comes back as a finished future: no request is sent and
    // the storage is not written again.
    if (auto cached = getCachedTDTokenResponse(cacheKey)) return makeReadyFuture(*cached);

    static const std::string empty;
    const std::string body =
        reflection::json::writeText(buildLoginRequestBody(std::move(consoleToken), titleId, gameVersion), empty);
    auto request = std::make_shared<orvane::net::NetRequest>(orvane::net::NetRequest::POST, address, "");
    request->headers["Content-Type"] = "application/json";
    request->body = body;
    request->timeoutMs = 10000;
    request->trackElapsedTime = true;
    // The name is copied because the handler answers after this call has returned, when the
    // caller's view may be gone. The storage stays a weak reference, so a pending sign-in does not
    // keep it alive.
    auto handler = std::make_shared<LoginResponseHandler>(std::string(tokenName), cacheKey, std::move(storage));
    request->setHandler(handler);
    return enqueueOrReady(queue, request, handler->promise, withoutToken(ServiceError::RequestNotSent),
                          "Unable to access TundrelServices, no available NetQueue");
}

LoginResponseHandler::LoginResponseHandler(std::string tokenName, std::string cacheKey,
                                           std::weak_ptr<SecureTokenStorage> storage)
    : tokenName(std::move(tokenName)), cacheKey(std::move(cacheKey)), storage(std::move(storage)) {}

LoginResponseHandler::FinishAction LoginResponseHandler::onComplete(orvane::net::NetRequest* request) {
    // Only the transfer status picks the branch and with it the cache; the response code is merely
    // logged.
    if (request->response.status != orvane::net::NetRequest::Success) {
        SENTRY_LOG(Warning, CardellServices) << "Cardell Services login request failed with http code "
                                             << request->response.responseCode << " - " << request->response.errorText;
        // Cached before the caller is woken, so a sign-in asked right after the answer finds it.
        tdTokenFailureCache().store(cacheKey, ServiceError::RequestFailed);
        promise.set_value(withoutToken(ServiceError::RequestFailed));
    } else {
        const TDTokenResponse response = TDTokenResponse::fromRawResponse(getBuffer());
        if (response.error == ServiceError::None && response.token) {
            // Registered before storeToken, which writes log records, and before the promise hands
            // the token to the caller.
            registerSecret(response.token->authorizationHeader);
            // Runs before the promise is set, so a caller who has waited for the answer can
            // already read the token back from the storage, provided the write succeeded.
            storeToken(*response.token);
        }
        // As with failures, the cache is filled before the caller wakes. The response is stored as
        // parsed, so one carrying InvalidTokenResponse is also repeated from here for up to 600
        // seconds.
        tdTokenSuccessCache().store(cacheKey, response);
        promise.set_value(response);
    }
    return NetHandler::onComplete(request);
}

void LoginResponseHandler::storeToken(const TDToken& token) {
    // The lock keeps the storage alive until the write is done, even if its owner lets go of it
    // meanwhile.
    const auto live = storage.lock();
    if (!storageUsable(live, "No instance available for STS", "No access to Secure Storage")) return;
    STSError error = STSError::Ok;
    STSToken stored;
    TokenGuard guard{stored};
    stsTokenCreate(stored, token.storedExpirySeconds(), token.authorizationHeader, error);
    if (error != STSError::Ok) SENTRY_LOG(Warning, CardellServices) << "Error create secure token: " << toNumber(error);
    // Reset so that an error left by the creation is not reported as one of the storing below.
    error = STSError::Ok;
    live->set(makeTokenStorageKey(tokenName), stored, error);
    if (error != STSError::Ok)
        SENTRY_LOG(Warning, CardellServices) << "Error storing to STS: " << toNumber(error);
    else
        SENTRY_LOG(Info, CardellServices) << "Successfully added/updated token to STS";
}

std::optional<TDToken> readStoredTDToken(std::string_view tokenName, std::weak_ptr<SecureTokenStorage> storage) {
    const auto live = storage.lock();
    if (!storageUsable(live, "Null STS instance", "Can not access Secure Storage")) return std::nullopt;
    STSError error = STSError::Ok;
    std::optional<STSToken> received = live->get(makeTokenStorageKey(tokenName), error);
    // A missing result becomes an empty handle, so the guard and the checks below treat both cases
    // alike. The guard has to exist before the first return, or an early exit would leak the
    // handle.
    STSToken token = received ? std::move(*received) : STSToken{};
    TokenGuard guard{token};
    if (error == STSError::Expired) {
        SENTRY_LOG(Info, CardellServices) << "Token in STS has expired, removing from storage";
        // Looks the storage up again through the weak reference and logs its own outcome; the
        // result here is empty whether or not the removal works.
        removeStoredTDToken(tokenName, storage);
        return std::nullopt;
    }
    // Nothing stored yet is an ordinary case, so it leaves no warning.
    if (error == STSError::NotFound) return std::nullopt;
    // Also catches a call that reports Ok but delivers no handle.
    if (error != STSError::Ok || !token) {
        SENTRY_LOG(Warning, CardellServices) << "Error when retrieving secure token from STS: " << toNumber(error);
        return std::nullopt;
    }
    TDToken result;
    result.authorizationHeader = stsTokenGetValue(token, error);
    if (error != STSError::Ok) {
        SENTRY_LOG(Warning, CardellServices) << "Error when extracting secure token value: " << toNumber(error);
        return std::nullopt;
    }
    // A token from an earlier run was registered only in that run, so it has to be registered
    // again here.
    registerSecret(result.authorizationHeader);
    const std::int64_t expiry = stsTokenGetExpiry(token, error);
    // The stored seconds count from the Unix epoch: 0, as kept for any instant before 1970, reads
    // back as the epoch itself, so isExpiringSoon is true for it.
    if (error == STSError::Ok) {
        result.validUntil = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(expiry)));
    } else if (error == STSError::NoExpiry) {
        // A token without expiry gets the latest instant the clock can express, so isExpiringSoon
        // stays false until the clock is within 300 seconds of its end.
        result.validUntil = std::chrono::system_clock::time_point::max();
    } else {
        SENTRY_LOG(Warning, CardellServices) << "Error when extracting secure token expiry: " << toNumber(error);
        return std::nullopt;
    }
    return result;
}

void removeStoredTDToken(std::string_view tokenName, std::weak_ptr<SecureTokenStorage> storage) {
    const auto live = storage.lock();
    if (!live) {
        SENTRY_LOG(Warning, CardellServices) << "Null STS instance";
        return;
    }
    // Unlike reading and storing, removal does not ask for availability first; it only logs what
    // remove reports.
    STSError error = STSError::Ok;
    live->remove(makeTokenStorageKey(tokenName), error);
    if (error != STSError::Ok)
        SENTRY_LOG(Warning, CardellServices) << "STS Error when attempt to remove token: " << toNumber(error);
    else
        SENTRY_LOG(Info, CardellServices) << "STS Token successfully removed";
}

}  // namespace io::cardellservices::impl
