#pragma once
// castLinkState: how a chain step reaches its stage's state.
//
// Returns the link's state as a pointer to S (no new shared reference). An empty state is logged
// at Error with a crash-report breadcrumb ("network") and gives a null pointer; the step adapters of
// ChainLink.h then answer Abort or Failed (a reset or progress step does nothing). The type
// itself is not checked.
#include <memory>

#include "utils/logging/LogMessage.h"
#include "utils/sentry/BreadcrumbLog.h"

namespace orvane::net {

template <class S>
S* castLinkState(const std::shared_ptr<void>& state) {
    if (!state) {
        SENTRY_LOG(Error, Network) << "Null or incorrect type of state passed into ChainLink step.";
        return nullptr;
    }
    return static_cast<S*>(state.get());
}

}  // namespace orvane::net
