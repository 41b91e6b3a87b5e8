/*
 * Carries the launcher-directory copy from the update check to the end of the process.
 * runLauncherCopyRoad starts one request queue, which the check, the progress window and the
 * endings share; decide judges each component, and afterUpdate turns the result of a run into an
 * exit, a relaunch or a start. When the core component does not start, repairAndStart removes the
 * version file, runs the update again and makes the second and last attempt.
 */
#include "application/bootstrap/InstanceSignal.h"
#include "application/bootstrap/LaunchRoads.h"
#include "application/bootstrap/Relaunch.h"
#include "application/bootstrap/UpdateOutcome.h"
#include "application/startup/ProcessEnd.h"
#include "application/tasks/CheckedUpdates.h"
#include "application/tasks/QueueShutdown.h"
#include "application/tasks/StartLibrary.h"
#include "application/tasks/UpdateInWindow.h"
#include "build_settings.h"
#include "filesystem/base_filesystem.h"
#include "filesystem/directory_tree.h"
#include "net/CurlNetQueue.h"
#include "updating/pravel/UpdateDecision.h"
#include "utils/logging/LogMessage.h"
#include "utils/sentry/BreadcrumbLog.h"
#include "utils/sentry/ReportLog.h"

#include <memory>
#include <optional>
#include <system_error>

#undef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE "mainLinux"

namespace fs = orvane::filesystem;

namespace {

// The decision for one component; an absent entry is never applied.
bool decide(const std::optional<UpdateEntry>& entry, const char* missing, const Settings& settings,
            const std::string& installedVersion, const std::optional<UpdateEntry>& other) {
    // Without an entry there is nothing to judge, so the answer is no. The other component can
    // still bring about the run by itself.
    if (!entry) {
        SENTRY_LOG(Warning, Update) << missing;
        return false;
    }
    // shouldUpdate wants a plain entry as counterpart, so an absent one is passed as a
    // default-constructed UpdateEntry.
    return UpdateTools::shouldUpdate(*entry, settings.updateMode, installedVersion, other.value_or(UpdateEntry{}));
}

// Last resort after a failed start. Each step that fails ends the process with 1 and a successful
// second start ends it with 0, so control does not come back to the caller.
[[noreturn]] void repairAndStart(const Settings& settings, const std::shared_ptr<orvane::net::NetQueue>& queue,
                                 const std::optional<UpdateEntry>& bootstrap, const std::optional<UpdateEntry>& core,
                                 int argc, char** argv, const std::function<void()>& beforeRun) {
    LOGGING_LOG(Error) << "Failed to start launcher on first attempt. Attempting repair...";
    // Skipped updates leave the component directory as it is: it may be the user's own folder
    // ("--launcherComponentDir"), which an update would replace with the release contents.
    if (settings.updateMode.isSkipped()) {
        LOGGING_LOG(Error) << "Updates are disabled, so the launcher component directory is not repaired. Exiting...";
        endProcess(1, queue);
    }
    fs::base_filesystem& filesystem = fs::get_filesystem();
    std::error_code ec;
    // The path is resolved before anything is removed; an error here ends the repair with the
    // folder unchanged.
    const fs::path directory = filesystem.canonical(settings.launcherComponentDir, ec);
    if (ec) {
        LOGGING_LOG(Error) << "Failed to locate launcher component directory as part of repair process with error "
                           << ec << ". Exiting...";
        endProcess(1, queue);
    }
    // Failure can show in the return value or in ec, so both are tested. Either one ends the
    // process before the update runs.
    if (!fs::remove_if_exists(filesystem, directory / ".version", ec) || ec) {
        LOGGING_LOG(Error) << "Failed to remove version file as part of repair process with error " << ec
                           << ". Exiting...";
        endProcess(1, queue);
    }
    // Uses the entries of the first check and does not ask shouldUpdate again, so the run takes
    // place even where decide had answered no for both components.
    const UpdateResult result = runUpdateInWindowWithUpdateEntry(settings, queue, bootstrap, core);
    // Stricter than afterUpdate: a recoverable failure such as DownloadFailed, which would start
    // the installed version on the normal road, ends the process here, because that version has
    // just failed to start.
    if (!isUpdateSuccess(result)) {
        LOGGING_LOG(Error) << "Attempt to repair update failed with error: " << toNumber(result) << ". Exiting...";
        endProcess(1, queue);
    }
    // Differs from the first attempt in runLauncherCopyRoad only by the last argument, which is
    // false there.
    if (startLibrary(settings, argc, argv, beforeRun, true)) endProcess(0, queue);
    queue->shutdown();
    SENTRY_REPORT(Fatal) << "Failed to start launcher";
    endProcess(1, queue);
}

}  // namespace

void runLauncherCopyRoad(const Settings& settings, const fs::path& launcherExecutable,
                         const std::vector<std::string>& args, int argc, char** argv, const fs::path& lockFile) {
    // Comes before the queue and the update work, so that a SIGUSR1 from a second instance does
    // not end the process in the middle of them. A failed installation is logged and the start
    // goes on.
    if (!keepRunningOnInstanceSignal()) LOGGING_LOG(Warning) << "Unable to install the SIGUSR1 handler";
    const std::shared_ptr<orvane::net::NetQueue> queue =
        std::make_shared<orvane::net::CurlNetQueue>(getBootstrapUserAgent());
    queue->start();
    const CheckedUpdates checked = checkLauncherUpdates(queue, settings);
    // These refer into checked, which lives as long as this function runs, so they are still valid
    // when the repair uses them.
    const std::optional<UpdateEntry>& bootstrap = checked.bootstrap;
    const std::optional<UpdateEntry>& core = checked.core;

    // Both decisions are made before the test below, so a missing core entry is logged even when
    // the bootstrap already calls for an update. Each component is judged with the other's entry
    // as its counterpart.
    const bool updateBootstrap =
        decide(bootstrap, "Missing manifest source for bootstrap update process, but continuing on anyway...", settings,
               settings::bootstrapVersion, core);
    const bool updateCore = decide(core, "Missing manifest source for core update process, but continuing on anyway...",
                                   settings, checked.coreVersion, bootstrap);
    if (updateBootstrap || updateCore) {
        // One yes is enough, and the run gets both entries whichever component asked for it.
        const UpdateResult result = runUpdateInWindowWithUpdateEntry(settings, queue, bootstrap, core);
        // Exit and Relaunch have no break because endProcess does not return; the two start cases
        // leave the switch and go on to startLibrary.
        switch (afterUpdate(result)) {
        case AfterUpdate::Exit:
            SENTRY_REPORT(Fatal) << "Update failed with error: " << toNumber(result) << " Exiting.";
            endProcess(1, queue);
        case AfterUpdate::Relaunch:
            LOGGING_LOG(Info) << "Attempting to relaunch the updated bootstrap";
            // Comes back only when the new image could not be started; the process then ends with
            // 1 instead of going on to startLibrary.
            relaunch(launcherExecutable, args, lockFile);
            endProcess(1, queue);
        case AfterUpdate::StartInstalled:
            LOGGING_LOG(Info) << "The update installed nothing, starting the installed version.";
            break;
        case AfterUpdate::StartPrevious:
            LOGGING_LOG(Warning) << "Tried to update, but couldn't. Attempting to launch previous version.";
            break;
        }
    }

    // Made once and passed to both start attempts, the one below and the one in repairAndStart.
    const std::function<void()> beforeRun = makeQueueShutdownCallback(queue);
    if (startLibrary(settings, argc, argv, beforeRun, false)) endProcess(0, queue);
    repairAndStart(settings, queue, bootstrap, core, argc, argv, beforeRun);
}
