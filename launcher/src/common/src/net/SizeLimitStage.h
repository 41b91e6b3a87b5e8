#pragma once
// The size-limiting stage of a handler chain (ChainedNetHandler::WithSizeLimit).
//
// Write: counts the bytes reaching this link and answers Abort, before any later link sees the
// chunk, once they exceed maxBytes, so a body longer than announced costs at most one chunk
// more than the limit. Reset: counting restarts for the next transfer.
#include <cstdint>

#include "net/ChainLink.h"

namespace orvane::net {

struct SizeLimitState {
    std::uint64_t maxBytes = 0;
    std::uint64_t received = 0;
};

ChainLink makeSizeLimitLink(std::uint64_t maxBytes);

}  // namespace orvane::net
