/*
 * Builds the finish step that turns a failed transfer into a further attempt until the retries are
 * used up.
 */
#include "net/RetryStage.h"

#include <utility>

#include "net/ChainedNetHandler.h"
#include "net/NetRequest.h"
#include "utils/logging/LogMessage.h"

namespace orvane::net {

ChainLink makeRetryLink(int maxRetries, std::function<void()> onRetry) {
    auto state = std::make_shared<RetryState>();
    state->maxRetries = maxRetries;
    state->onRetry = std::move(onRetry);

    ChainLink link;
    link.finish = failureStep<RetryState>([](ChainedNetHandler* handler, RetryState& retry) {
        const NetRequest* request = handler->completingRequest();
        if (request != nullptr && request->response.stalled) {
            LOGGING_LOG(Info) << "Not retrying a stalled request: " << request->getLogName();
            return NetHandler::Failed;
        }
        // With maxRetries 3, counts 0, 1 and 2 grant a retry; the fourth failure stays Failed.
        if (retry.retryCount >= retry.maxRetries) return NetHandler::Failed;
        // Clears what other links gathered from the failed attempt. This link sets no reset step,
        // so retryCount survives.
        handler->resetLinks();
        ++retry.retryCount;
        if (retry.onRetry) retry.onRetry();
        return NetHandler::Retry;
    });
    link.state = std::move(state);
    return link;
}

}  // namespace orvane::net
