#pragma once
// io::cardellservices::impl::enqueueOrReady: hands a built request to the queue and returns its
// handler's future, or, when the queue is gone, writes `noQueueText` as an Error line with a
// network breadcrumb, drops the request and returns a ready future holding `notSent`.
// enqueueForSuccess does so for a call whose answer carries no payload, with a SuccessHandler.
#include "cardellservices/ReadyFuture.h"
#include "cardellservices/ServiceError.h"

#include <functional>
#include <future>
#include <memory>

namespace orvane::net {
class NetQueue;
class NetRequest;
}  // namespace orvane::net

namespace io::cardellservices::impl {

// False when the request was dropped unsent.
[[nodiscard]] bool enqueueRequest(const std::weak_ptr<orvane::net::NetQueue>& queue,
                                  const std::shared_ptr<orvane::net::NetRequest>& request, const char* noQueueText);

// `promise` is the one the request's handler sets; its future is taken before the request is enqueued.
template <class T>
[[nodiscard]] std::future<T> enqueueOrReady(const std::weak_ptr<orvane::net::NetQueue>& queue,
                                            const std::shared_ptr<orvane::net::NetRequest>& request,
                                            std::promise<T>& promise, const T& notSent, const char* noQueueText) {
    auto future = promise.get_future();
    if (!enqueueRequest(queue, request, noQueueText)) return makeReadyFuture(notSent);
    return future;
}

// Sets a SuccessHandler running `onSuccess` on `request` and enqueues it: None, RequestFailed, or
// RequestNotSent when the queue is gone.
[[nodiscard]] std::future<ServiceError> enqueueForSuccess(const std::weak_ptr<orvane::net::NetQueue>& queue,
                                                          const std::shared_ptr<orvane::net::NetRequest>& request,
                                                          const char* noQueueText,
                                                          std::function<void()> onSuccess = {});

}  // namespace io::cardellservices::impl
