#include "net/ShaCheckingStage.h"

#include "net/ChainLinkState.h"
#include "utils/logging/LogMessage.h"

namespace orvane::net {

ChainLink makeShaCheckingLink(const std::string& expectedSha)
{
    auto state = std::make_shared<ShaCheckingState>();
    state->expectedSha = expectedSha;

    ChainLink link;
    link.write = [](ChainedNetHandler*, std::vector<unsigned char>& data, const NetHandler::WriteAction& action,
                    std::shared_ptr<void> raw) -> NetHandler::WriteAction {
        auto checking = castLinkState<ShaCheckingState>(raw);
        if (!checking)
            return NetHandler::Abort;
        if (action != NetHandler::Continue)
            return action;
        checking->sha.update(data.data(), data.size());
        return NetHandler::Continue;
    };
    link.finish = [](ChainedNetHandler*, const NetHandler::FinishAction& action,
                     std::shared_ptr<void> raw) -> NetHandler::FinishAction {
        auto checking = castLinkState<ShaCheckingState>(raw);
        if (!checking)
            return NetHandler::Failed;
        if (action != NetHandler::Done)
            return action;
        const std::string digest = checking->sha.final();
        if (digest == checking->expectedSha)
            return NetHandler::Done;
        LOGGING_LOG(Warning) << "Final sha: (" << digest << ") doesn't match expected sha: (" << checking->expectedSha
            << ")";
        return NetHandler::Failed;
    };
    link.reset = [](ChainedNetHandler*, std::shared_ptr<void> raw) {
        if (auto checking = castLinkState<ShaCheckingState>(raw))
            checking->sha.reset();
    };
    link.state = std::move(state);
    return link;
}

} // namespace orvane::net
