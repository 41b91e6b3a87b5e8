/*
 * Fetches a vote event or sends votes for one. Both calls build their request through
 * votingRequest and differ in what follows: a fetch gets a BeastpollsResponseHandler that turns
 * status and body into a record, while a vote goes through enqueueForSuccess and yields only an
 * error code. Failures travel in the returned future, not as exceptions thrown here.
 */
#include "cardellservices/Voting.h"

#include "cardellservices/PathSegments.h"
#include "cardellservices/EnqueueRequest.h"
#include "cardellservices/ReadyFuture.h"

#include "net/NetQueue.h"
#include "net/NetRequest.h"
#include "utils/logging/LogMessage.h"
#include "utils/reflection/Json.h"
#include "utils/sentry/BreadcrumbLog.h"

#undef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE "Voting"

namespace io::cardellservices::impl {

namespace {

constexpr const char* kEventNoQueue = "Unable to access TundrelServices, no available NetQueue";
constexpr const char* kVoteNoQueue = "Unable to access TundrelServices, no available Netqueue";
using orvane::net::NetRequest;

BeastpollsResponse failed(ServiceError error) {
    BeastpollsResponse response;
    response.error = error;
    return response;
}

// Empty (logged) when the event id is a dot segment.
std::shared_ptr<NetRequest> votingRequest(NetRequest::Method method, const std::string& authorization,
                                          const std::string& eventId, const std::string& baseUri) {
    // The id becomes part of the path, so it is encoded to stay a single segment. A dot segment
    // would survive encoding and could be resolved away, making the address point at another path;
    // hence the refusal.
    const auto id = encodePathSegment(eventId);
    if (!id) {
        SENTRY_LOG(Error, CardellServices) << "Beastpoll request to /api/v1.0/voting/"
                                           << " not sent: a path segment is \".\" or \"..\"";
        return nullptr;
    }
    auto request = std::make_shared<NetRequest>(method, baseUri + "/api/v1.0/voting/" + *id, "");
    request->headers["Content-Type"] = "application/json";
    request->headers["Authorization"] = authorization;
    request->timeoutMs = 10000;
    request->trackElapsedTime = true;
    return request;
}

}  // namespace

std::future<BeastpollsResponse> getBeastpoll(const std::string& authorization, const std::string& eventId,
                                             const std::string& baseUri, std::weak_ptr<orvane::net::NetQueue> queue) {
    auto request = votingRequest(NetRequest::GET, authorization, eventId, baseUri);
    // Has to come before setHandler, as the request is null for a refused id; the caller gets a
    // finished future.
    if (!request) return makeReadyFuture(failed(ServiceError::RequestNotSent));
    auto handler = std::make_shared<BeastpollsResponseHandler>();
    request->setHandler(handler);
    return enqueueOrReady(queue, request, handler->promise, failed(ServiceError::RequestNotSent), kEventNoQueue);
}

std::future<ServiceError> voteBeastpoll(const std::string& authorization, const std::string& eventId,
                                        const std::vector<std::string>& votes, const std::string& baseUri,
                                        std::weak_ptr<orvane::net::NetQueue> queue) {
    auto request = votingRequest(NetRequest::POST, authorization, eventId, baseUri);
    if (!request) return makeReadyFuture(ServiceError::RequestNotSent);
    // Only votes is filled, and an empty list is sent as it is.
    Beastpolls body;
    body.votes = votes;
    request->body = reflection::json::writeText(body, "");
    return enqueueForSuccess(queue, request, kVoteNoQueue);
}

BeastpollsResponseHandler::FinishAction BeastpollsResponseHandler::onComplete(NetRequest* request) {
    // The response codes below are consulted only when the transfer did not count as a success.
    if (request->response.status == NetRequest::Success) {
        // A body that arrived may still be unreadable; the parser then puts the error into the
        // record.
        promise.set_value(BeastpollsResponse::fromRawResponse(getBuffer()));
    } else if (request->response.responseCode == 400) {
        LOGGING_LOG(Warning) << "Invalid Beastpoll event id";
        promise.set_value(failed(ServiceError::InvalidBeastpollEvent));
    } else if (request->response.responseCode == 404) {
        // An event that does not exist is no error for the caller: error is None and the rest of
        // the record keeps its defaults, so callers must look at the content as well.
        promise.set_value(failed(ServiceError::None));
    } else {
        LOGGING_LOG(Warning) << "GetBeastpoll request failed with http code " << request->response.responseCode << " - "
                             << request->response.errorText;
        // Every other failure, such as a 500 or a timeout, ends here. Each branch sets the promise
        // exactly once; a second set_value would throw.
        promise.set_value(failed(ServiceError::RequestFailed));
    }
    return NetHandler::onComplete(request);
}

}  // namespace io::cardellservices::impl
