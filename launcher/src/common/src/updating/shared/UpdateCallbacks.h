#pragma once
// updating::UpdateCallbacks: how an update run reports to its window and asks whether to stop.
// Every member may be empty; the run calls a member only when it is set.
#include "filesystem/path.h"

#include <functional>
#include <string>
#include <vector>

namespace updating {

struct UpdateCallbacks {
    // Overall percent, 0 to 100; a negative value (-1.0) means the current step has no known
    // amount and the receiver shows activity instead.
    std::function<void(double)> progress;
    // One line naming the current stage.
    std::function<void(const std::string&)> status;
    // True when the user asked the run to stop; polled between steps.
    std::function<bool()> shouldAbort;
    // Set only by the desktop update flow's bootstrap step; no step of an update run calls it.
    std::function<bool(const orvane::filesystem::path&, const std::vector<orvane::filesystem::path>&)> updateHook;
};

}  // namespace updating
