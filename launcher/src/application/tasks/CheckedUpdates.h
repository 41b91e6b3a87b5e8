#pragma once
// The bootstrapper's update check: the update channel of the work directory, then
// checkForUpdates for the launcher component directory on the given queue.
#include "application/utils/settings/Settings.h"
#include "updating/shared/UpdateEntry.h"

#include <memory>
#include <optional>
#include <string>

namespace orvane::net {
class NetQueue;
}

struct CheckedUpdates {
    std::optional<UpdateEntry> bootstrap;  // absent: no manifest source for the component
    std::optional<UpdateEntry> core;
    std::string coreVersion;  // the installed core version, once the manifest was obtained
};

[[nodiscard]] CheckedUpdates checkLauncherUpdates(const std::shared_ptr<orvane::net::NetQueue>& queue,
                                                  const Settings& settings);
