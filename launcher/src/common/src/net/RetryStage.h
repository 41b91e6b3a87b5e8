#pragma once
// The retry stage of a handler chain (ChainedNetHandler::WithRetry).
//
// Finish step only. Done passes as Done. Any other action (Failed, or Retry from an earlier
// retry stage) while retryCount < maxRetries resets every link of the chain, counts, calls
// onRetry and answers Retry; otherwise Failed. There is no delay before the next transfer.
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
