#pragma once
// The buffer-writing stage of a handler chain (ChainedNetHandler::WithBufferWriting).
//
// Write: appends the chunk to the caller's vector (reserving exactly the new total when the
// capacity is short). Reset: empties the vector. No finish step: after the request the vector
// holds the bytes of the last transfer, also of a failed one.
#include <vector>

#include "net/ChainLink.h"

namespace orvane::net {

struct BufferWritingState {
    std::vector<unsigned char>* buffer = nullptr;  // the caller's; not owned
};

ChainLink makeBufferWritingLink(std::vector<unsigned char>& buffer);

}  // namespace orvane::net
