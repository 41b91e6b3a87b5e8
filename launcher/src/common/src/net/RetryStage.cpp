#include "net/RetryStage.h"

#include <utility>

#include "net/ChainedNetHandler.h"

namespace orvane::net {

ChainLink makeRetryLink(int maxRetries, std::function<void()> onRetry) {
    auto state = std::make_shared<RetryState>();
    state->maxRetries = maxRetries;
    state->onRetry = std::move(onRetry);

    ChainLink link;
    link.finish = failureStep<RetryState>([](ChainedNetHandler* handler, RetryState& retry) {
        if (retry.retryCount >= retry.maxRetries) return NetHandler::Failed;
        handler->resetLinks();
        ++retry.retryCount;
        if (retry.onRetry) retry.onRetry();
        return NetHandler::Retry;
    });
    link.state = std::move(state);
    return link;
}

}  // namespace orvane::net
