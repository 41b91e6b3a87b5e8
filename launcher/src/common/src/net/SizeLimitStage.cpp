/*
 * Keeps a running byte count per transfer and stops the transfer once the count passes the limit.
 */
#include "net/SizeLimitStage.h"

#include "utils/logging/LogMessage.h"

namespace orvane::net {

ChainLink makeSizeLimitLink(std::uint64_t maxBytes) {
    auto state = std::make_shared<SizeLimitState>();
    state->maxBytes = maxBytes;

    ChainLink link;
    link.write = writeStep<SizeLimitState>([](std::vector<unsigned char>& data, SizeLimitState& limit) {
        limit.received += data.size();
        // A body of exactly maxBytes passes: with limit 10, chunks of 6 and 4 continue, one more
        // byte aborts.
        if (limit.received <= limit.maxBytes) return NetHandler::Continue;
        LOGGING_LOG(Warning) << "Received " << limit.received << " bytes, more than the expected " << limit.maxBytes
                             << "; stopping the transfer";
        return NetHandler::Abort;
    });
    // A retry receives the body from the start.
    link.reset = resetStep<SizeLimitState>([](SizeLimitState& limit) { limit.received = 0; });
    link.state = std::move(state);
    return link;
}

}  // namespace orvane::net
