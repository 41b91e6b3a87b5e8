/*
 * Hashes the chunks of a transfer as they pass and compares the digest when it finishes. Each link
 * has its own state, so one chain can hold several independent checks.
 */
#include "net/ShaCheckingStage.h"

#include "utils/logging/LogMessage.h"

namespace orvane::net {

ChainLink makeShaCheckingLink(const std::string& expectedSha) {
    auto state = std::make_shared<ShaCheckingState>();
    state->expectedSha = expectedSha;

    ChainLink link;
    link.write = writeStep<ShaCheckingState>([](std::vector<unsigned char>& data, ShaCheckingState& checking) {
        checking.sha.update(data.data(), data.size());
        // The data is only read, so later links get the chunk unchanged.
        return NetHandler::Continue;
    });
    link.finish = finishStep<ShaCheckingState>([](ChainedNetHandler*, ShaCheckingState& checking) {
        const std::string digest = checking.sha.final();
        if (digest == checking.expectedSha) return NetHandler::Done;
        LOGGING_LOG(Warning) << "Final sha: (" << digest << ") doesn't match expected sha: (" << checking.expectedSha
                             << ")";
        return NetHandler::Failed;
    });
    // Without this, a retried transfer would be hashed on top of the failed one's bytes.
    link.reset = resetStep<ShaCheckingState>([](ShaCheckingState& checking) { checking.sha.reset(); });
    link.state = std::move(state);
    return link;
}

}  // namespace orvane::net
