#pragma once
// The hosted-server frontend client: the worlds, pending invitations, live players and trial
// eligibility of the user whom the header set names, and accepting, rejecting or deleting an
// invitation. Paths are appended to the base address; ids and the worlds suffix are
// percent-encoded per segment and a "." or ".." segment is refused (RequestNotSent, logged).
//
// Reads answer from the caches (DorrimCaches.h) when they can and fill them on completion: the
// promise is set first, then the entry is written. A failed read maps its HTTP status (429: 11,
// 401/403: 10, 501-504: 9, else 2). An invitation action answers 0 or 2 and, on success, empties
// the caches. No queue gives RequestNotSent at once. Never throws.
#include "cardellservices/DorrimRequestHeaders.h"
#include "cardellservices/DorrimResponses.h"
#include "cardellservices/ServiceError.h"

#include "net/DownloadToStringBufferHandler.h"

#include <future>
#include <memory>
#include <string>

namespace orvane::net {
class NetQueue;
}

namespace io::cardellservices::impl {

using DorrimHeaders = std::shared_ptr<DorrimRequestHeaders>;
using WeakQueue = std::weak_ptr<orvane::net::NetQueue>;

[[nodiscard]] std::future<ServiceError> acceptDorrimInvite(const std::string& baseUri, DorrimHeaders headers,
                                                           const std::string& invitationId, WeakQueue queue);
[[nodiscard]] std::future<ServiceError> rejectDorrimInvite(const std::string& baseUri, DorrimHeaders headers,
                                                           const std::string& invitationId, WeakQueue queue);
[[nodiscard]] std::future<ServiceError> deleteDorrimInvite(const std::string& baseUri, DorrimHeaders headers,
                                                           const std::string& invitationId, WeakQueue queue);
[[nodiscard]] std::future<DorrimTrialEligibilityResponse>
getDorrimTrialEligibility(const std::string& baseUri, DorrimHeaders headers, WeakQueue queue);
[[nodiscard]] std::future<DorrimInvitesResponse> getPendingDorrimInvites(const std::string& baseUri,
                                                                         DorrimHeaders headers, WeakQueue queue);
[[nodiscard]] std::future<DorrimWorldsResponse> getDorrimWorlds(const std::string& baseUri, DorrimHeaders headers,
                                                                WeakQueue queue, const std::string& pathSuffix);
[[nodiscard]] std::future<DorrimActivePlayersResponse> getDorrimActivePlayers(const std::string& baseUri,
                                                                              DorrimHeaders headers, WeakQueue queue);

// 429: TooManyRequests; 401, 403: Unauthorized; 501-504: ServiceUnavailable; else RequestFailed.
[[nodiscard]] ServiceError httpCodeToServiceError(int code);

template <class T>
class DorrimResponseHandler : public orvane::net::DownloadToStringBufferHandler {
public:
    explicit DorrimResponseHandler(std::string cacheKey) : cacheKey(std::move(cacheKey)) {}
    // Runs on the worker: sets the promise, then writes the success or failure cache.
    FinishAction onComplete(orvane::net::NetRequest* request) override;

    std::promise<T> promise;
    const std::string cacheKey;
};

}  // namespace io::cardellservices::impl
