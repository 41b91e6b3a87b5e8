#pragma once
// The retry stage of a handler chain (ChainedNetHandler::WithRetry).
//
// Finish step only. Done passes as Done. Any other action (Failed, or Retry from an earlier
// retry stage) while retryCount < maxRetries resets every link of the chain, counts, calls
// onRetry and answers Retry; otherwise Failed. There is no delay before the next transfer.
//
// A stalled attempt (NetRequest::Response::stalled) is never retried: Failed at once, nothing
// reset or counted. A server that sent nothing for the stall time is broken or hostile; another
// attempt would only repeat the wait before the installed version starts.
#include <functional>

#include "net/ChainLink.h"

namespace orvane::net {

struct RetryState {
    int maxRetries = 0;
    int retryCount = 0;
    std::function<void()> onRetry;
};

ChainLink makeRetryLink(int maxRetries, std::function<void()> onRetry);

}  // namespace orvane::net
