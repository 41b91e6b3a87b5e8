/*
 * Answers where a channel's build lies, either with a future that is ready at once from the cache
 * or with one that the request queue fulfils later. The handler is the link between the two sides:
 * the request reports its end to it, and the caller's future comes from its promise. On the worker
 * a good answer is parsed, its secret registered, its cache entry written and only then handed
 * over.
 */
#include "cardellservices/BrokardClient.h"

#include "cardellservices/BrokardResponseCache.h"
#include "cardellservices/EnqueueRequest.h"
#include "cardellservices/ReadyFuture.h"
#include "cardellservices/Secrets.h"

#include "net/NetQueue.h"
#include "net/NetRequest.h"
#include "utils/logging/LogMessage.h"
#include "utils/reflection/Json.h"

#undef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE "BrokardClient"

namespace io::cardellservices::impl {

std::string writeBrokardRequestBody(const std::string& channel) {
    BrokardRequestBody body;
    body.build.name = channel;
    return reflection::json::writeText(body);
}

std::shared_ptr<orvane::net::NetRequest> buildBrokardRequest(const TDToken& token, const std::string& channel,
                                                             const std::string& serviceBaseUri,
                                                             const std::shared_ptr<BrokardResponseHandler>& handler) {
    // The base address is joined as it stands: "base" gives "base/api/v1/build/launcher", and a
    // trailing '/' would be doubled.
    auto request = std::make_shared<orvane::net::NetRequest>(orvane::net::NetRequest::POST,
                                                             serviceBaseUri + "/api/v1/build/launcher", "");
    request->headers["Content-Type"] = "application/json";
    request->headers["Authorization"] = token.authorizationHeader;
    request->body = writeBrokardRequestBody(channel);
    request->timeoutMs = 10000;
    request->trackElapsedTime = true;
    request->setHandler(handler);
    return request;
}

std::future<BrokardResponse> getBrokardResponse(const TDToken& token, const std::string& channel,
                                                const std::string& serviceBaseUri,
                                                std::weak_ptr<orvane::net::NetQueue> queue) {
    // The lookup reads the cache file on the calling thread. A hit needs neither the token nor a
    // queue.
    if (auto cached = BrokardResponseCache::getCachedResponse(channel)) {
        LOGGING_LOG(Info) << "Using cached update source...";
        return makeReadyFuture(*cached);
    }
    registerSecret(token.authorizationHeader);
    auto handler = std::make_shared<BrokardResponseHandler>();
    auto request = buildBrokardRequest(token, channel, serviceBaseUri, handler);
    BrokardResponse notSent;
    notSent.buildName = channel;
    notSent.error = ServiceError::RequestNotSent;
    return enqueueOrReady(queue, request, handler->promise, notSent,
                          "Unable to access TundrelServices, no available NetQueue");
}

BrokardResponseHandler::FinishAction BrokardResponseHandler::onComplete(orvane::net::NetRequest* request) {
    if (request->response.status != orvane::net::NetRequest::Success) {
        LOGGING_LOG(Warning) << "request failed with http code " << request->response.responseCode << " - "
                             << request->response.errorText;
        // The build name stays empty here, because the handler is not told the channel; the
        // not-sent answer does carry it.
        BrokardResponse failed;
        failed.error = ServiceError::RequestFailed;
        promise.set_value(failed);
    } else {
        // A completed transfer can still hold an unreadable text; the record then carries an
        // error, which shouldCache refuses.
        BrokardResponse response = BrokardResponse::fromRawResponse(getBuffer());
        if (response.sas) registerSecret(*response.sas);
        // The cache works on its own copy, so the caller's answer keeps its access query.
        if (BrokardResponseCache::shouldCache(response)) BrokardResponseCache::cacheResponse(response);
        // Last step, since it wakes the caller: by then the secret is registered and a repeated
        // question can find the entry.
        promise.set_value(std::move(response));
    }
    return NetHandler::onComplete(request);
}

}  // namespace io::cardellservices::impl
