/*
 * Reads the update channel kept for the work directory, then runs the update check with that
 * channel and the same preference readers, and returns the entries and core version the check
 * filled in.
 */
#include "application/tasks/CheckedUpdates.h"

#include "application/utils/LauncherPreferenceFileReaders.h"
#include "updating/checking/UpdateCheck.h"
#include "updating/checking/UpdatePreferences.h"

CheckedUpdates checkLauncherUpdates(const std::shared_ptr<orvane::net::NetQueue>& queue, const Settings& settings) {
    const updating::PreferenceFileReaders readers = launcherPreferenceFileReaders();
    std::string channel;
    updating::readUpdatePreferences(readers, settings.workDir, channel);
    CheckedUpdates checked;
    checkForUpdates(queue, readers, channel, settings.workDir, settings.launcherComponentDir, checked.bootstrap,
                    checked.coreVersion, checked.core);
    return checked;
}
