/*
 * Packs an id and a callback into state shared with a link whose only step is to report progress.
 */
#include "net/ProgressStage.h"

#include <utility>

namespace orvane::net {

ChainLink makeProgressLink(int id, std::function<void(int, long, long)> callback) {
    auto state = std::make_shared<ProgressState>();
    state->id = id;
    state->callback = std::move(callback);

    ChainLink link;
    link.progress = progressStep<ProgressState>([](long now, long total, ProgressState& progress) {
        // Calling an empty std::function would throw.
        if (progress.callback) progress.callback(progress.id, now, total);
    });
    link.state = std::move(state);
    return link;
}

}  // namespace orvane::net
