/*
 * Runs the update of up to two entries behind a progress window. runUpdateInWindowWithUpdateEntry
 * ties the window's cancel callback to the queue, lets performUpdates do the work and passes its
 * result to finishUpdateRun. performUpdates filters the entries, calls applyUpdate with callbacks
 * made from the window, shows a message box on failure and closes the window. The queue links
 * window and network: shutting it down completes the pending requests, which ends the run's wait
 * for them.
 */
#include "application/tasks/UpdateInWindow.h"

#include "application/tasks/QueueShutdown.h"
#include "application/tasks/Updating.h"
#include "application/tasks/WindowCallbacks.h"
#include "application/utils/window/WindowGTK.h"
#include "net/NetQueue.h"
#include "utils/logging/LogMessage.h"
#include "utils/platform/Platform.h"
#include "utils/sentry/BreadcrumbLog.h"
#include "utils/sentry/ReportLog.h"

#include <sstream>
#include <vector>

#undef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE "UpdateInWindow"

namespace fs = orvane::filesystem;

namespace {

void appendIfValid(const std::optional<UpdateEntry>& entry, const char* component, std::vector<UpdateEntry>& entries) {
    // An absent entry and an invalid one are treated alike, and neither stops the other component.
    // A run left with one entry is planned as PackageSet::Partial (see packageSetOf in
    // Updating.cpp).
    if (entry && entry->valid) {
        entries.push_back(*entry);
        return;
    }
    SENTRY_LOG(Warning, Update) << "Skipping update to " << component
                                << " because of invalid or missing update entry...";
}

}  // namespace

std::function<void()> makeWindowCancelCallback(std::weak_ptr<orvane::net::NetQueue> queue) {
    return [shutdown = makeQueueShutdownCallback(std::move(queue))] {
        LOGGING_LOG(Info) << "Window closing, exiting process";
        shutdown();
    };
}

void finishUpdateRun(UpdateResult result, const std::shared_ptr<orvane::net::NetQueue>& queue) {
    if (isUpdateSuccess(result)) {
        // A result that is neither a success nor fatal passes both branches: nothing is logged and
        // the queue stays as it is.
        if (result != UpdateResult::NotNeeded && queue) queue->shutdown();
        SENTRY_LOG(Info, Update) << "Update complete.";
    } else if (isFatalUpdateFailure(result)) {
        SENTRY_REPORT(Fatal) << "Failed to update with error: " << toNumber(result);
    }
}

UpdateResult runUpdateInWindowWithUpdateEntry(const Settings& settings,
                                              const std::shared_ptr<orvane::net::NetQueue>& queue,
                                              const std::optional<UpdateEntry>& bootstrap,
                                              const std::optional<UpdateEntry>& core) {
    const auto window = std::make_shared<WindowGTK>();
    // Set before performUpdates, which returns only when the run is over; set later, a close
    // during the downloads would not reach the queue.
    window->setCancelCallback(makeWindowCancelCallback(queue));
    SENTRY_LOG(Info, Update) << "We need to update. Let's do this!";
    const UpdateResult result = performUpdates(settings, queue, *window, bootstrap, core);
    finishUpdateRun(result, queue);
    return result;
}

UpdateResult performUpdates(const Settings& settings, const std::shared_ptr<orvane::net::NetQueue>& queue,
                            Window& window, const std::optional<UpdateEntry>& bootstrap,
                            const std::optional<UpdateEntry>& core) {
    SENTRY_LOG(Info, Update) << "Attempting to update bootstrap and core...";
    std::vector<UpdateEntry> entries;
    appendIfValid(bootstrap, "bootstrap", entries);
    appendIfValid(core, "core", entries);
    // With nothing to install the function leaves before the window is prepared and without a
    // message box.
    if (entries.empty()) {
        SENTRY_LOG(Warning, Update) << "Skipping update all together because no update entries...";
        return UpdateResult::ManifestFailed;
    }

    prepareProgressWindow(window, "Updating " + getLauncherName() + "...");
    const updating::UpdateCallbacks callbacks = makeWindowCallbacks(window);

    std::ostringstream list;
    for (const UpdateEntry& entry : entries)
        list << "(" << entry.manifestUrl << " to version " << entry.version << ") ";
    SENTRY_LOG(Info, Update) << "Update in folder " << settings.launcherComponentDir << " will now run. " << list.str();

    const fs::path staging = getStagingDirectory(settings.tmpDir, settings.stagingDir);
    const UpdateResult result = applyUpdate(queue, entries, settings.launcherComponentDir, staging, callbacks);
    // The fatal test comes first because a fatal result is no success either and would otherwise
    // get the message for recoverable errors.
    if (isFatalUpdateFailure(result)) {
        SENTRY_REPORT(Fatal) << "Updating software failed with error: " << toNumber(result);
        platform::showMessageBox(settings.updateLauncherFailedMessage, settings.launcherTitle);
    } else if (!isUpdateSuccess(result)) {
        SENTRY_REPORT(Warning) << "Updating software failed with recoverable error: " << toNumber(result);
        platform::showMessageBox(settings.downloadLauncherUpdateFailedMessage, settings.launcherTitle);
    }
    window.closeWindow();
    return result;
}
