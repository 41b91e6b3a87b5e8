#include "application/tasks/CheckedUpdates.h"

#include "updating/checking/UpdateCheck.h"
#include "updating/checking/UpdatePreferences.h"

CheckedUpdates checkLauncherUpdates(const std::shared_ptr<orvane::net::NetQueue>& queue, const Settings& settings) {
    std::string channel;
    updating::readUpdatePreferences(settings.workDir, channel);
    CheckedUpdates checked;
    checkForUpdates(queue, channel, settings.workDir, settings.launcherComponentDir, checked.bootstrap,
                    checked.coreVersion, checked.core);
    return checked;
}
