/*
 * Builds a new request for each frontend or payments call and returns it unsent, so that the
 * caller can still derive a cache key from it and attach a handler.
 */
#include "cardellservices/DorrimRequest.h"

#include "net/NetHandler.h"

namespace io::cardellservices::impl {

std::shared_ptr<orvane::net::NetRequest> makeDorrimRequest(orvane::net::NetRequest::Method method,
                                                           const std::string& url,
                                                           const std::shared_ptr<DorrimRequestHeaders>& headers,
                                                           const std::shared_ptr<orvane::net::NetHandler>& handler) {
    auto request = std::make_shared<orvane::net::NetRequest>(method, url, "");
    request->headers["Content-Type"] = "application/json";
    // A null header set is allowed and adds nothing.
    if (headers) headers->applyTo(request);
    request->timeoutMs = 10000;
    request->trackElapsedTime = true;
    request->setHandler(handler);
    return request;
}

}  // namespace io::cardellservices::impl
