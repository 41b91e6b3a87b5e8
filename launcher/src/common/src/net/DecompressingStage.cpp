/*
 * Builds the chain link that replaces each chunk of compressed data with its decoded bytes. The
 * write, finish and reset steps share one DecompressingState, whose decoder appends to the output
 * buffer through a callback.
 */
#include "net/DecompressingStage.h"

#include "utils/logging/LogMessage.h"

namespace orvane::net {

DecompressingState::DecompressingState()
    : decoder([this](std::string_view piece) {
          output.insert(output.end(), piece.begin(), piece.end());
          return true;
      }) {}

ChainLink makeDecompressingLink() {
    ChainLink link;
    link.write = writeStep<DecompressingState>([](std::vector<unsigned char>& data, DecompressingState& state) {
        // After the previous call's swap this buffer holds that call's compressed input, which
        // would otherwise be passed on ahead of the new output.
        state.output.clear();
        std::error_code ec(0, std::system_category());
        if (!state.decoder.feed(data.data(), data.size(), ec)) {
            LOGGING_LOG(Warning) << "Failed to decompress data with error code: " << ec;
            return NetHandler::Abort;
        }
        // An error code counts as a failure even when feed returned true; the finish step is
        // equally strict.
        if (ec) {
            LOGGING_LOG(Error) << "Failed to decompress data with error code: " << ec;
            return NetHandler::Abort;
        }
        data.swap(state.output);
        return NetHandler::Continue;
    });
    link.finish = finishStep<DecompressingState>([](ChainedNetHandler*, DecompressingState& state) {
        std::error_code ec(0, std::system_category());
        if (state.decoder.finish(ec) && !ec) return NetHandler::Done;
        LOGGING_LOG(Warning) << "Failed to finish decompressing data with error code: " << ec;
        return NetHandler::Failed;
    });
    link.reset = resetStep<DecompressingState>([](DecompressingState& state) {
        state.output.clear();
        state.decoder.reset();
    });
    link.state = std::make_shared<DecompressingState>();
    return link;
}

}  // namespace orvane::net
