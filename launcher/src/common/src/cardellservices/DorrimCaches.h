#pragma once
// The hosted-server answer caches: per request, the last success for 600 s and the last failure
// code for 15 s; a valid failure is answered before a success. The frontend keeps raw bodies
// (parsed again on every hit), the payments client parsed answers. Keys are the address as sent
// plus a digest of the request's headers and cookies (the credentials), so two users never share
// an answer. Process-wide, memory only; a clear does not stop requests in flight, whose answers
// are stored as usual.
#include "cardellservices/DorrimResponses.h"
#include "cardellservices/NetworkCache.h"
#include "cardellservices/ServiceError.h"

#include <optional>
#include <string>

namespace orvane::net {
class NetRequest;
}

namespace io::cardellservices::impl {

NetworkCache<std::string>& dorrimSuccessCache();
NetworkCache<ServiceError>& dorrimFailureCache();
NetworkCache<DorrimSubscriptionsResponse>& dorrimPaymentsSuccessCache();
NetworkCache<ServiceError>& dorrimPaymentsFailureCache();

// request.url + "-" + credentialDigest of the request's header lines and cookies.
[[nodiscard]] std::string makeDorrimCacheKey(const orvane::net::NetRequest& request);

// The answer of type T as the frontend builds it from a body: trial eligibility by isTrueString,
// the others by their fromRawResponse. Instantiated for the four frontend answer types.
template <class T>
[[nodiscard]] T dorrimResponseFromBody(const std::string& body);

// The cached frontend answer for `key`, or empty. Same four instantiations.
template <class T>
[[nodiscard]] std::optional<T> getCachedDorrimResponse(const std::string& key);
// Empties both frontend caches.
void clearDorrimNetworkCaches();

[[nodiscard]] std::optional<DorrimSubscriptionsResponse> getCachedDorrimSubscriptionState(const std::string& key);
// Empties both payments caches.
void clearDorrimPaymentsNetworkCache();

}  // namespace io::cardellservices::impl
