#pragma once
// Sign-in: a console-network (Zelkon) token traded for a game token at the auth service's base
// address + "/api/v1.0/session/start". Answers are cached in memory per request address, token
// name and a hash of the console-network token (so one user's answer never serves another):
// successes for 600 s, failures for 15 s, the failure cache looked up first. A received token is
// stored in the secure token storage under makeTokenStorageKey(name), from where a later run
// reads it back. The console-network token and the received authorization value are registered
// as secrets for logs and crash reports where they arrive.
//
// getTDToken, readStoredTDToken, removeStoredTDToken and clearTDTokenNetworkCaches run on the
// caller's thread; the handler (and its keyring write) on the request queue's worker.
#include "cardellservices/NetworkCache.h"
#include "cardellservices/ServiceError.h"
#include "cardellservices/TDToken.h"
#include "cardellservices/TDTokenResponse.h"

#include "net/DownloadToStringBufferHandler.h"
#include "utils/reflection/Reflection.h"

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::net {
class NetQueue;
}
namespace io {
class SecureTokenStorage;
}

namespace io::cardellservices::impl {

struct LoginRequestDevice {
    std::string lumoraTitleId = REFLECT(lumoraTitleId, "lumoraTitleId");
    std::string id = REFLECT(id, "id", "TundrelLauncherTDToken");
    std::string applicationType = REFLECT(applicationType, "applicationType", "TundrelLite");
    std::string platform = REFLECT(platform, "platform");
    std::string storePlatform = REFLECT(storePlatform, "storePlatform");
    std::string type = REFLECT(type, "type");
    std::int32_t memory = REFLECT(memory, "memory", 0);
    std::string gameVersion = REFLECT(gameVersion, "gameVersion");
    std::string callingIpAddress = REFLECT(callingIpAddress, "callingIpAddress");
};

struct LoginRequestUser {
    std::string tokenType = REFLECT(tokenType, "tokenType", "Zelkon");
    std::string token = REFLECT(token, "token");
};

struct LoginRequestBody {
    LoginRequestDevice device = REFLECT(device, "device");
    LoginRequestUser user = REFLECT(user, "user");
};

class LoginResponseHandler : public orvane::net::DownloadToStringBufferHandler {
public:
    LoginResponseHandler(std::string tokenName, std::string cacheKey, std::weak_ptr<SecureTokenStorage> storage);
    // Runs on the worker: sets `promise`, then writes the success or failure cache.
    FinishAction onComplete(orvane::net::NetRequest* request) override;
    // Writes the token to the storage; failures are logged and change nothing for the caller.
    void storeToken(const TDToken& token);

    std::promise<TDTokenResponse> promise;
    const std::string tokenName;
    const std::string cacheKey;
    const std::weak_ptr<SecureTokenStorage> storage;
};

// The answer caches (600 s and 15 s), never destroyed: a queue worker may still complete a
// sign-in while the process ends.
NetworkCache<TDTokenResponse>& tdTokenSuccessCache();
NetworkCache<ServiceError>& tdTokenFailureCache();

// Never throws; no queue gives a ready answer with RequestNotSent and caches nothing.
[[nodiscard]] std::future<TDTokenResponse> getTDToken(std::string_view tokenName, std::string consoleToken,
                                                      std::string serviceBaseUri, std::string_view titleId,
                                                      std::string_view gameVersion,
                                                      std::weak_ptr<orvane::net::NetQueue> queue,
                                                      std::weak_ptr<SecureTokenStorage> storage);
// Empty when no usable token is stored; an expired one is removed.
[[nodiscard]] std::optional<TDToken> readStoredTDToken(std::string_view tokenName,
                                                       std::weak_ptr<SecureTokenStorage> storage);
void removeStoredTDToken(std::string_view tokenName, std::weak_ptr<SecureTokenStorage> storage);
void clearTDTokenNetworkCaches();
[[nodiscard]] std::optional<TDTokenResponse> getCachedTDTokenResponse(const std::string& cacheKey);
[[nodiscard]] LoginRequestBody buildLoginRequestBody(std::string token, std::string_view titleId,
                                                     std::string_view gameVersion);
// "39AF83F5-273F-46CB-9203-E7B95F119BF7|" + name
[[nodiscard]] std::string makeTokenStorageKey(std::string_view tokenName);
// address + "-" + name + "-" + a hex BLAKE2b digest of the console-network token.
[[nodiscard]] std::string makeTDTokenCacheKey(const std::string& address, std::string_view tokenName,
                                              const std::string& consoleToken);

}  // namespace io::cardellservices::impl
