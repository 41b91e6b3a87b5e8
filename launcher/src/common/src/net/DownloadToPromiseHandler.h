#pragma once
// A buffering handler that turns the collected body into a T delivered through `promise`.
//
// `completionFunction` parses the body, sets the promise (value or failure) and returns the
// FinishAction for the queue. It must be set before the request is enqueued.
#include <functional>
#include <future>
#include <string>

#include "net/DownloadToStringBufferHandler.h"

namespace orvane::net {

template <typename T>
class DownloadToPromiseHandler : public DownloadToStringBufferHandler {
public:
    using CompletionFunction = std::function<FinishAction(std::promise<T>&, NetRequest*, std::string&)>;

    FinishAction onComplete(NetRequest* request) override { return completionFunction(promise, request, getBuffer()); }

    CompletionFunction completionFunction;
    std::promise<T> promise;
};

}  // namespace orvane::net
