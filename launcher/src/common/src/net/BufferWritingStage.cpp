/*
 * Builds a chain link whose write and reset steps share one state object that points to the
 * caller's vector. That vector must outlive every use of the link.
 */
#include "net/BufferWritingStage.h"

namespace orvane::net {

ChainLink makeBufferWritingLink(std::vector<unsigned char>& buffer) {
    auto state = std::make_shared<BufferWritingState>();
    state->buffer = &buffer;

    ChainLink link;
    link.write = writeStep<BufferWritingState>([](std::vector<unsigned char>& data, BufferWritingState& writing) {
        std::vector<unsigned char>& out = *writing.buffer;
        if (out.capacity() < out.size() + data.size()) out.reserve(out.size() + data.size());
        out.insert(out.end(), data.begin(), data.end());
        return NetHandler::Continue;
    });
    // Clearing keeps the capacity, so a repeated transfer can refill the same storage.
    link.reset = resetStep<BufferWritingState>([](BufferWritingState& writing) { writing.buffer->clear(); });
    link.state = std::move(state);
    return link;
}

}  // namespace orvane::net
