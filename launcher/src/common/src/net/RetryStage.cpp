#include "net/RetryStage.h"

#include <utility>

#include "net/ChainLinkState.h"
#include "net/ChainedNetHandler.h"

namespace orvane::net {

ChainLink makeRetryLink(int maxRetries, std::function<void()> onRetry)
{
    auto state = std::make_shared<RetryState>();
    state->maxRetries = maxRetries;
    state->onRetry = std::move(onRetry);

    ChainLink link;
    link.finish = [](ChainedNetHandler* handler, const NetHandler::FinishAction& action,
                     std::shared_ptr<void> raw) -> NetHandler::FinishAction {
        auto retry = castLinkState<RetryState>(raw);
        if (!retry)
            return NetHandler::Failed;
        if (action == NetHandler::Done)
            return NetHandler::Done;
        if (retry->retryCount >= retry->maxRetries)
            return NetHandler::Failed;
        handler->resetLinks();
        ++retry->retryCount;
        if (retry->onRetry)
            retry->onRetry();
        return NetHandler::Retry;
    };
    link.state = std::move(state);
    return link;
}

} // namespace orvane::net
