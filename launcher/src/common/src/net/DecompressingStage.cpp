#include "net/DecompressingStage.h"

#include "net/ChainLinkState.h"
#include "utils/logging/LogMessage.h"

namespace orvane::net {

DecompressingState::DecompressingState()
    : decoder([this](std::string_view piece) {
          output.insert(output.end(), piece.begin(), piece.end());
          return true;
      })
{
}

ChainLink makeDecompressingLink()
{
    ChainLink link;
    link.write = [](ChainedNetHandler*, std::vector<unsigned char>& data, const NetHandler::WriteAction& action,
                    std::shared_ptr<void> raw) -> NetHandler::WriteAction {
        auto decompressing = castLinkState<DecompressingState>(raw);
        if (!decompressing)
            return NetHandler::Abort;
        if (action != NetHandler::Continue)
            return action;
        decompressing->output.clear();
        std::error_code ec(0, std::system_category());
        if (!decompressing->decoder.feed(data.data(), data.size(), ec)) {
            LOGGING_LOG(Warning) << "Failed to decompress data with error code: " << ec;
            return NetHandler::Abort;
        }
        if (ec) {
            LOGGING_LOG(Error) << "Failed to decompress data with error code: " << ec;
            return NetHandler::Abort;
        }
        data.swap(decompressing->output);
        return NetHandler::Continue;
    };
    link.finish = [](ChainedNetHandler*, const NetHandler::FinishAction& action,
                     std::shared_ptr<void> raw) -> NetHandler::FinishAction {
        auto decompressing = castLinkState<DecompressingState>(raw);
        if (!decompressing)
            return NetHandler::Failed;
        if (action != NetHandler::Done)
            return action;
        std::error_code ec(0, std::system_category());
        if (decompressing->decoder.finish(ec) && !ec)
            return NetHandler::Done;
        LOGGING_LOG(Warning) << "Failed to finish decompressing data with error code: " << ec;
        return NetHandler::Failed;
    };
    link.reset = [](ChainedNetHandler*, std::shared_ptr<void> raw) {
        if (auto decompressing = castLinkState<DecompressingState>(raw)) {
            decompressing->output.clear();
            decompressing->decoder.reset();
        }
    };
    link.state = std::make_shared<DecompressingState>();
    return link;
}

} // namespace orvane::net
