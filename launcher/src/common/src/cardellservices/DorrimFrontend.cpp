/*
 * Sends the frontend's hosted-server calls and turns their completions into futures. Reads go
 * through read<T>, which builds the request, derives the cache key from it and either answers from
 * the cache or queues it with a DorrimResponseHandler; that handler later fills the cache and
 * fulfils the promise. Invitation actions skip the cache lookup and pass clearDorrimNetworkCaches
 * along, to be run on success. Errors travel inside the answer as a ServiceError, and a request
 * that was never sent is answered by a ready future.
 */
#include "cardellservices/DorrimFrontend.h"

#include "cardellservices/DorrimCaches.h"
#include "cardellservices/DorrimRequest.h"
#include "cardellservices/PathSegments.h"
#include "cardellservices/EnqueueRequest.h"
#include "cardellservices/ReadyFuture.h"

#include "net/NetQueue.h"
#include "net/NetRequest.h"
#include "utils/logging/LogMessage.h"
#include "utils/sentry/BreadcrumbLog.h"

#undef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE "DorrimFrontend"

namespace io::cardellservices::impl {

namespace {

using orvane::net::NetRequest;

// Gives an answer whose other fields keep their defaults, so callers have to look at error before
// they read the content.
template <class T>
T failed(ServiceError error) {
    T response;
    response.error = error;
    return response;
}

constexpr const char* kNoQueue = "Unable to access Dorrim Service, no available NetQueue";

// Callers pass the fixed path prefix, such as "/invites/accept/", so the refused id or suffix
// itself does not reach the log.
void logRefusedPath(const std::string& path) {
    SENTRY_LOG(Error, CardellServices) << "Dorrim request to " << path
                                       << " not sent: a path segment is \".\" or \"..\"";
}

// A successful action can change what the reads would return. Without the clearing callback, an
// invitation just accepted could still be listed as pending from the cache for up to 600 s.
std::future<ServiceError> inviteAction(NetRequest::Method method, const std::string& url, const DorrimHeaders& headers,
                                       const WeakQueue& queue) {
    return enqueueForSuccess(queue, makeDorrimRequest(method, url, headers, nullptr), kNoQueue,
                             clearDorrimNetworkCaches);
}

std::future<ServiceError> inviteAction(NetRequest::Method method, const std::string& baseUri, const char* path,
                                       const std::string& invitationId, const DorrimHeaders& headers,
                                       const WeakQueue& queue) {
    // The id is encoded before it joins the address, so it stays one path segment: "42" under
    // "/invites/accept/" gives baseUri + "/invites/accept/42". A refused id returns here without
    // touching the queue or the caches.
    const auto id = encodePathSegment(invitationId);
    if (!id) {
        logRefusedPath(path);
        return makeReadyFuture(ServiceError::RequestNotSent);
    }
    return inviteAction(method, baseUri + path + *id, headers, queue);
}

template <class T>
std::future<T> read(const std::string& url, const DorrimHeaders& headers, const WeakQueue& queue) {
    // Created without a handler because of a circular need: the handler wants the cache key, and
    // the key can be computed only from the finished request with its headers applied.
    auto request = makeDorrimRequest(NetRequest::GET, url, headers, nullptr);
    const std::string key = makeDorrimCacheKey(*request);
    // A cached failure also ends the read here, so a caller who retries within its 15 s gets the
    // same error without a new request. Requests still under way are not looked for: two equal
    // reads that both miss are both passed on for sending.
    if (auto cached = getCachedDorrimResponse<T>(key)) return makeReadyFuture(*cached);
    auto handler = std::make_shared<DorrimResponseHandler<T>>(key);
    request->setHandler(handler);
    // The fallback answer for a missing queue is not cached, so the next read tries again at once.
    return enqueueOrReady(queue, request, handler->promise, failed<T>(ServiceError::RequestNotSent), kNoQueue);
}

}  // namespace

// The ranges do not overlap, so the order of the tests is free. 500 and 505 lie just outside the
// 501 to 504 range: 503 gives ServiceUnavailable, but 500, like 404, gives RequestFailed.
ServiceError httpCodeToServiceError(int code) {
    if (code == 429) return ServiceError::TooManyRequests;
    if (code == 401 || code == 403) return ServiceError::Unauthorized;
    if (code >= 501 && code <= 504) return ServiceError::ServiceUnavailable;
    return ServiceError::RequestFailed;
}

// Has to run once per handler, because a second set_value on the same promise throws. Both
// branches fulfil the promise; a path that left it unset would keep the caller waiting.
template <class T>
typename DorrimResponseHandler<T>::FinishAction DorrimResponseHandler<T>::onComplete(NetRequest* request) {
    if (request->response.status != NetRequest::Success) {
        LOGGING_LOG(Warning) << "Dorrim API request to " << request->url << " failed with http code "
                             << request->response.responseCode << " - " << request->response.errorText;
        const ServiceError error = httpCodeToServiceError(request->response.responseCode);
        // Cached before the caller is woken, so a read asked right after the answer finds it.
        dorrimFailureCache().store(cacheKey, error);
        promise.set_value(failed<T>(error));
    } else {
        std::string body = getBuffer();
        // Parsed before the store below, which moves the body away and leaves nothing dependable
        // to parse.
        T response = dorrimResponseFromBody<T>(body);
        // Kept also when it did not parse: every hit answers the parser's code.
        dorrimSuccessCache().store(cacheKey, std::move(body));
        promise.set_value(std::move(response));
    }
    // Runs after the promise is set, so the caller may already be using the answer by now.
    return NetHandler::onComplete(request);
}

// onComplete is defined in this source file, so each answer type used with read<T> needs its line
// here as well as in DorrimCaches.cpp.
template class DorrimResponseHandler<DorrimTrialEligibilityResponse>;
template class DorrimResponseHandler<DorrimInvitesResponse>;
template class DorrimResponseHandler<DorrimWorldsResponse>;
template class DorrimResponseHandler<DorrimActivePlayersResponse>;

std::future<ServiceError> acceptDorrimInvite(const std::string& baseUri, DorrimHeaders headers,
                                             const std::string& invitationId, WeakQueue queue) {
    return inviteAction(NetRequest::PUT, baseUri, "/invites/accept/", invitationId, headers, queue);
}

std::future<ServiceError> rejectDorrimInvite(const std::string& baseUri, DorrimHeaders headers,
                                             const std::string& invitationId, WeakQueue queue) {
    return inviteAction(NetRequest::PUT, baseUri, "/invites/reject/", invitationId, headers, queue);
}

// Unlike accept and reject, the id follows "/invites/" directly and the DELETE method alone states
// the action.
std::future<ServiceError> deleteDorrimInvite(const std::string& baseUri, DorrimHeaders headers,
                                             const std::string& invitationId, WeakQueue queue) {
    return inviteAction(NetRequest::DELETE, baseUri, "/invites/", invitationId, headers, queue);
}

std::future<DorrimTrialEligibilityResponse> getDorrimTrialEligibility(const std::string& baseUri, DorrimHeaders headers,
                                                                      WeakQueue queue) {
    return read<DorrimTrialEligibilityResponse>(baseUri + "/trial/", headers, queue);
}

// Shares the frontend caches with the other reads, so after a successful invitation action the
// next call asks the service again.
std::future<DorrimInvitesResponse> getPendingDorrimInvites(const std::string& baseUri, DorrimHeaders headers,
                                                           WeakQueue queue) {
    return read<DorrimInvitesResponse>(baseUri + "/invites/pending/", headers, queue);
}

std::future<DorrimWorldsResponse> getDorrimWorlds(const std::string& baseUri, DorrimHeaders headers, WeakQueue queue,
                                                  const std::string& pathSuffix) {
    // The suffix may hold several segments, each encoded by itself. It becomes part of the address
    // and so of the key: "/worlds/7" and "/worlds/8" are cached separately.
    const auto suffix = encodePathSegments(pathSuffix);
    if (!suffix) {
        logRefusedPath("/worlds/");
        return makeReadyFuture(failed<DorrimWorldsResponse>(ServiceError::RequestNotSent));
    }
    return read<DorrimWorldsResponse>(baseUri + "/worlds/" + *suffix, headers, queue);
}

// Goes through the same 600 s success cache as the slower-changing reads, so the players listed
// may be that much out of date.
std::future<DorrimActivePlayersResponse> getDorrimActivePlayers(const std::string& baseUri, DorrimHeaders headers,
                                                                WeakQueue queue) {
    return read<DorrimActivePlayersResponse>(baseUri + "/activities/live/players/", headers, queue);
}

}  // namespace io::cardellservices::impl
