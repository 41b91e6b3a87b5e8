#pragma once
// One stage of a ChainedNetHandler: up to four steps and the stage's state.
//
// Every step is optional; an empty step is skipped wherever the links are walked. Each call gets
// the handler and its own shared reference to `state`. A write or finish step that receives a
// nonzero action passes it on unchanged and does nothing else (only the retry stage acts on
// one). Write steps answer Continue or Abort; finish steps Done, Failed or Retry.
#include <functional>
#include <memory>
#include <vector>

#include "net/NetHandler.h"

namespace orvane::net {

class ChainedNetHandler;

struct ChainLink {
    // May replace the bytes: the links behind see the replaced contents.
    std::function<NetHandler::WriteAction(ChainedNetHandler*, std::vector<unsigned char>& data,
                                          const NetHandler::WriteAction& action, std::shared_ptr<void> state)>
        write;
    std::function<NetHandler::FinishAction(ChainedNetHandler*, const NetHandler::FinishAction& action,
                                           std::shared_ptr<void> state)>
        finish;
    // Makes the stage start afresh for the next transfer of the same request.
    std::function<void(ChainedNetHandler*, std::shared_ptr<void> state)> reset;
    // now/total: bytes transferred so far and expected, as the transfer layer reports them.
    std::function<void(ChainedNetHandler*, long now, long total, std::shared_ptr<void> state)> progress;
    // Created in place by the stage's builder and never moved; empty for a stage without state.
    std::shared_ptr<void> state;
};

} // namespace orvane::net
