#pragma once
// io::cardellservices::impl::enqueueRequest: hands a built request to the queue, or, when the
// queue is gone, writes `noQueueText` as an Error line with a network breadcrumb and drops it.
#include <memory>

namespace orvane::net {
class NetQueue;
class NetRequest;
}  // namespace orvane::net

namespace io::cardellservices::impl {

// False when the request was dropped unsent.
[[nodiscard]] bool enqueueRequest(const std::weak_ptr<orvane::net::NetQueue>& queue,
                                  const std::shared_ptr<orvane::net::NetRequest>& request, const char* noQueueText);

}  // namespace io::cardellservices::impl
