#include "net/BufferWritingStage.h"

#include "net/ChainLinkState.h"

namespace orvane::net {

ChainLink makeBufferWritingLink(std::vector<unsigned char>& buffer)
{
    auto state = std::make_shared<BufferWritingState>();
    state->buffer = &buffer;

    ChainLink link;
    link.write = [](ChainedNetHandler*, std::vector<unsigned char>& data, const NetHandler::WriteAction& action,
                    std::shared_ptr<void> raw) -> NetHandler::WriteAction {
        auto writing = castLinkState<BufferWritingState>(raw);
        if (!writing)
            return NetHandler::Abort;
        if (action != NetHandler::Continue)
            return action;
        std::vector<unsigned char>& out = *writing->buffer;
        if (out.capacity() < out.size() + data.size())
            out.reserve(out.size() + data.size());
        out.insert(out.end(), data.begin(), data.end());
        return NetHandler::Continue;
    };
    link.reset = [](ChainedNetHandler*, std::shared_ptr<void> raw) {
        if (auto writing = castLinkState<BufferWritingState>(raw))
            writing->buffer->clear();
    };
    link.state = std::move(state);
    return link;
}

} // namespace orvane::net
