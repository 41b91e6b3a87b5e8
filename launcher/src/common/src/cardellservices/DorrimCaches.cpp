/*
 * Keeps the answers of the hosted-server reads in four process-wide caches, a success and a
 * failure cache for the frontend and another such pair for the payments client. A client finishes
 * its request, turns it into a key with makeDorrimCacheKey and looks that key up before sending;
 * its completion handler later stores under the same key. Frontend hits are rebuilt from the raw
 * body by dorrimResponseFromBody, while payments hits come back as stored. Each clear function
 * empties one client's pair and leaves the other alone.
 */
#include "cardellservices/DorrimCaches.h"

#include "cardellservices/CredentialDigest.h"

#include "net/NetRequest.h"
#include "utils/logging/LogMessage.h"
#include "utils/support/NoDestructor.h"

#undef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE "DorrimCaches"

namespace io::cardellservices::impl {

// Never destroyed: a queue worker may still complete a request during exit.
NetworkCache<std::string>& dorrimSuccessCache() {
    // Built on the first call; C++ lets just one thread construct it while others wait, so no
    // set-up step is needed.
    static util::NoDestructor<NetworkCache<std::string>> cache(std::chrono::seconds(600));
    return *cache;
}

NetworkCache<ServiceError>& dorrimFailureCache() {
    static util::NoDestructor<NetworkCache<ServiceError>> cache(std::chrono::seconds(15));
    return *cache;
}

NetworkCache<DorrimSubscriptionsResponse>& dorrimPaymentsSuccessCache() {
    static util::NoDestructor<NetworkCache<DorrimSubscriptionsResponse>> cache(std::chrono::seconds(600));
    return *cache;
}

NetworkCache<ServiceError>& dorrimPaymentsFailureCache() {
    static util::NoDestructor<NetworkCache<ServiceError>> cache(std::chrono::seconds(15));
    return *cache;
}

// Call this after the header set has been applied, since headers added later would not count. The
// extra NUL between the two loops keeps the lists apart: a header line "x=2" gives x=2 NUL NUL, a
// cookie x=2 gives NUL x=2 NUL.
std::string makeDorrimCacheKey(const orvane::net::NetRequest& request) {
    // NUL cannot occur inside a sent header line or cookie, so the joined text is unambiguous.
    std::string credentials;
    for (const std::string& line : request.getHeaderLines())
        credentials += line + '\0';
    credentials += '\0';
    for (const auto& [name, value] : request.cookies)
        credentials += name + '=' + value + '\0';
    return request.url + "-" + credentialDigest(credentials);
}

// The body is a bare truth value here, not a record. This specialization has to stand before the
// instantiations below that use it, or they would pick the generic fromRawResponse version.
template <>
DorrimTrialEligibilityResponse dorrimResponseFromBody<DorrimTrialEligibilityResponse>(const std::string& body) {
    DorrimTrialEligibilityResponse response;
    response.eligible = isTrueString(body);
    return response;
}

template <class T>
T dorrimResponseFromBody(const std::string& body) {
    return T::fromRawResponse(body);
}

template <class T>
std::optional<T> getCachedDorrimResponse(const std::string& key) {
    // The order matters when two equal requests overlap: if one succeeds at 0 s and the other
    // fails at 1 s, reads get the failure until 16 s and then the success until 600 s.
    if (const auto failure = dorrimFailureCache().lookup(key, true)) {
        LOGGING_LOG(Debug) << "Failure cache value found for Dorrim with key " << key;
        T response;
        response.error = *failure;
        return response;
    }
    // Copied under the cache's mutex, parsed after it is released.
    if (const auto body = dorrimSuccessCache().lookup(key, true)) {
        LOGGING_LOG(Debug) << "Success cache value found for Dorrim with key " << key;
        return dorrimResponseFromBody<T>(*body);
    }
    // Empty means that nothing is cached and the caller has to send the request; a cached failure
    // is a filled optional with its error set.
    return std::nullopt;
}

// The caches are emptied one after the other, so a success stored between the two calls stays.
void clearDorrimNetworkCaches() {
    LOGGING_LOG(Debug) << "Clearing Dorrim network caches";
    dorrimSuccessCache().clear();
    dorrimFailureCache().clear();
}

std::optional<DorrimSubscriptionsResponse> getCachedDorrimSubscriptionState(const std::string& key) {
    if (const auto failure = dorrimPaymentsFailureCache().lookup(key, true)) {
        LOGGING_LOG(Debug) << "Failure cache value found for Dorrim Paymets with key " << key;
        DorrimSubscriptionsResponse response;
        response.error = *failure;
        return response;
    }
    if (auto success = dorrimPaymentsSuccessCache().lookup(key, true)) {
        LOGGING_LOG(Debug) << "Success cache value found for Dorrim Payments with key " << key;
        return success;
    }
    return std::nullopt;
}

void clearDorrimPaymentsNetworkCache() {
    LOGGING_LOG(Debug) << "Clearing Dorrim Payments network caches";
    dorrimPaymentsSuccessCache().clear();
    dorrimPaymentsFailureCache().clear();
}

// The template bodies live in this source file, so other sources can link only to the types listed
// here. A new answer type needs a line in both groups; trial eligibility is absent from the first
// because its specialization is already a full definition.
template DorrimInvitesResponse dorrimResponseFromBody<DorrimInvitesResponse>(const std::string&);
template DorrimWorldsResponse dorrimResponseFromBody<DorrimWorldsResponse>(const std::string&);
template DorrimActivePlayersResponse dorrimResponseFromBody<DorrimActivePlayersResponse>(const std::string&);
template std::optional<DorrimTrialEligibilityResponse>
getCachedDorrimResponse<DorrimTrialEligibilityResponse>(const std::string&);
template std::optional<DorrimInvitesResponse> getCachedDorrimResponse<DorrimInvitesResponse>(const std::string&);
template std::optional<DorrimWorldsResponse> getCachedDorrimResponse<DorrimWorldsResponse>(const std::string&);
template std::optional<DorrimActivePlayersResponse>
getCachedDorrimResponse<DorrimActivePlayersResponse>(const std::string&);

}  // namespace io::cardellservices::impl
