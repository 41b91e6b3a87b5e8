#pragma once
// One stage of a ChainedNetHandler: up to four steps and the stage's state.
//
// Every step is optional; an empty step is skipped wherever the links are walked. Each call gets
// the handler and the link's `state` by reference. A write or finish step that receives a
// nonzero action passes it on unchanged and does nothing else (only the retry stage acts on
// one). Write steps answer Continue or Abort; finish steps Done, Failed or Retry. Stages build
// their steps with the adapters below.
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "net/ChainLinkState.h"
#include "net/NetHandler.h"

namespace orvane::net {

class ChainedNetHandler;

struct ChainLink {
    // May replace the bytes: the links behind see the replaced contents.
    std::function<NetHandler::WriteAction(ChainedNetHandler*, std::vector<unsigned char>& data,
                                          const NetHandler::WriteAction& action, const std::shared_ptr<void>& state)>
        write;
    std::function<NetHandler::FinishAction(ChainedNetHandler*, const NetHandler::FinishAction& action,
                                           const std::shared_ptr<void>& state)>
        finish;
    // Makes the stage start afresh for the next transfer of the same request.
    std::function<void(ChainedNetHandler*, const std::shared_ptr<void>& state)> reset;
    // now/total: bytes transferred so far and expected, as the transfer layer reports them.
    std::function<void(ChainedNetHandler*, long now, long total, const std::shared_ptr<void>& state)> progress;
    // Created in place by the stage's builder and never moved; empty for a stage without state.
    std::shared_ptr<void> state;
};

// Step adapters: a stage gives only its own work on its typed state S; the adapter casts the
// link's state (an empty one is logged, see castLinkState, and the step answers Abort or Failed,
// or does nothing) and passes on an action the work does not act on, unchanged.

// Write step: `work(data, S&)` runs on Continue.
template <class S, class Work>
auto writeStep(Work work) {
    return [work = std::move(work)](ChainedNetHandler*, std::vector<unsigned char>& data,
                                    const NetHandler::WriteAction& action,
                                    const std::shared_ptr<void>& raw) -> NetHandler::WriteAction {
        auto state = castLinkState<S>(raw);
        if (!state) return NetHandler::Abort;
        if (action != NetHandler::Continue) return action;
        return work(data, *state);
    };
}

// Finish step: `work(handler, S&)` runs on Done; any other action passes on after
// `passing(S&)`.
template <class S, class Work, class Passing>
auto finishStep(Work work, Passing passing) {
    return [work = std::move(work),
            passing = std::move(passing)](ChainedNetHandler* handler, const NetHandler::FinishAction& action,
                                          const std::shared_ptr<void>& raw) -> NetHandler::FinishAction {
        auto state = castLinkState<S>(raw);
        if (!state) return NetHandler::Failed;
        if (action != NetHandler::Done) {
            passing(*state);
            return action;
        }
        return work(handler, *state);
    };
}

template <class S, class Work>
auto finishStep(Work work) {
    return finishStep<S>(std::move(work), [](S&) {});
}

// Finish step of a stage that acts on failure: `work(handler, S&)` runs on any action but
// Done, which passes on.
template <class S, class Work>
auto failureStep(Work work) {
    return [work = std::move(work)](ChainedNetHandler* handler, const NetHandler::FinishAction& action,
                                    const std::shared_ptr<void>& raw) -> NetHandler::FinishAction {
        auto state = castLinkState<S>(raw);
        if (!state) return NetHandler::Failed;
        if (action == NetHandler::Done) return NetHandler::Done;
        return work(handler, *state);
    };
}

// Reset step: `work(S&)`.
template <class S, class Work>
auto resetStep(Work work) {
    return [work = std::move(work)](ChainedNetHandler*, const std::shared_ptr<void>& raw) {
        if (auto state = castLinkState<S>(raw)) work(*state);
    };
}

// Progress step: `work(now, total, S&)`.
template <class S, class Work>
auto progressStep(Work work) {
    return [work = std::move(work)](ChainedNetHandler*, long now, long total, const std::shared_ptr<void>& raw) {
        if (auto state = castLinkState<S>(raw)) work(now, total, *state);
    };
}

}  // namespace orvane::net
