/*
 * Runs the start-up checks and then updates the launcher's two parts, the bootstrap first and the
 * core component second. mainExeFlow builds the Settings that the later steps share and picks the
 * platform's flow. Both flows ask checkLauncherUpdates once and pass its answer to the two steps,
 * each of which decides whether an update is needed. Fatal results end a flow, while other
 * failures are reported and the flow goes on. The Windows flow finally starts the core component
 * and, if that fails, reinstalls it and tries once more.
 */
#include "application/MainExeFlow.h"

#include "application/startup/EnvironmentReport.h"
#include "application/tasks/CheckedUpdates.h"
#include "application/tasks/StartLibrary.h"
#include "application/tasks/UpdateInWindow.h"
#include "application/tasks/Updating.h"
#include "application/tasks/WindowCallbacks.h"
#include "application/utils/launchattempts/LaunchAttemptChecker.h"
#include "build_settings.h"
#include "filesystem/base_filesystem.h"
#include "filesystem/directory_tree.h"
#include "updating/pravel/UpdateDecision.h"
#include "utils/logging/LogMessage.h"
#include "utils/platform/Platform.h"
#include "utils/sentry/BreadcrumbLog.h"
#include "utils/sentry/ReportLog.h"

#include <algorithm>
#include <optional>
#include <system_error>

#undef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE "MainExeFlow"

namespace fs = orvane::filesystem;

namespace {

// The window's callbacks; each reported status also leaves a breadcrumb.
updating::UpdateCallbacks windowCallbacks(Window& window) {
    updating::UpdateCallbacks callbacks = makeWindowCallbacks(window);
    // The capture copies the old status callback before the assignment replaces it. Calling
    // callbacks.status from inside the lambda instead would refer to a local that is gone after
    // the return. The old callback is called without a test, so makeWindowCallbacks has to supply
    // one.
    callbacks.status = [show = callbacks.status](const std::string& text) {
        SENTRY_LOG(Info, Update) << "Status reported: " << text;
        show(text);
    };
    return callbacks;
}

void showBox(const Settings& settings, const std::string& text) {
    platform::showMessageBox(text, settings.launcherTitle);
}

// The name is used as it stands, with no directory from Settings put in front. An error lands in
// ec and is dropped, so a missing or locked entry does not keep the caller from trying the next
// name.
void removeRelative(const char* name) {
    std::error_code ec;
    (void)fs::remove_all(fs::get_filesystem(), fs::path(name), ec);
}

// Call this only when checked.bootstrap holds an entry, because it is dereferenced without a test.
// The core entry may be absent; a default UpdateEntry then takes its place in the comparison.
UpdateResult bootstrapStep(const std::shared_ptr<orvane::net::NetQueue>& queue, const Settings& settings,
                           Window& window, const CheckedUpdates& checked) {
    return checkIfBootstrapNeedsUpdateAndUpdateIfNecessary(
        queue, settings, window, *checked.bootstrap, settings::bootstrapVersion, checked.core.value_or(UpdateEntry{}));
}

// The mirror image of bootstrapStep: here checked.core must hold an entry and the bootstrap may be
// absent. The installed version comes from the update check, whereas the bootstrap's is the
// constant in the build settings.
UpdateResult coreStep(const std::shared_ptr<orvane::net::NetQueue>& queue, const Settings& settings, Window& window,
                      const CheckedUpdates& checked) {
    return updateCoreIfNeeded(queue, settings, window, *checked.core, checked.coreVersion,
                              checked.bootstrap.value_or(UpdateEntry{}));
}

// A failed step that the flow goes on after.
void reportContinuing(const char* component, UpdateResult result) {
    // Both flows call this after their test for fatal results, so what gets reported here is a
    // failure that does not stop the start-up.
    if (isUpdateSuccess(result)) return;
    SENTRY_REPORT(Warning) << "Updating " << component << " failed with error: " << toNumber(result)
                           << " but continuing on anyway...";
}

}  // namespace

MainExeOption findMainExeOption(const std::vector<std::string>& args) {
    // The whole list is searched for --clean first, so position does not matter: "--repair
    // --clean" also gives Clean.
    if (std::find(args.begin(), args.end(), "--clean") != args.end()) return MainExeOption::Clean;
    if (std::find(args.begin(), args.end(), "--repair") != args.end()) return MainExeOption::Repair;
    return MainExeOption::None;
}

UpdateResult updateBootstrap(const std::shared_ptr<orvane::net::NetQueue>&, const UpdateEntry&, const fs::path&,
                             const fs::path&, const std::vector<std::string>&, const std::string&, const fs::path&,
                             const updating::UpdateCallbacks& callbacks) {
    if (callbacks.status) callbacks.status("Downloading Tundrel.exe");
    return UpdateResult::NotPerformed;
}

bool bootstrapUpdateHook(const fs::path&, const std::vector<fs::path>&) {
    return false;
}

UpdateResult checkIfBootstrapNeedsUpdateAndUpdateIfNecessary(const std::shared_ptr<orvane::net::NetQueue>& queue,
                                                             const Settings& settings, Window& window,
                                                             const UpdateEntry& bootstrap,
                                                             const std::string& bootstrapVersion,
                                                             const UpdateEntry& core) {
    // Tested before the window is touched. This case is only reported, without a message box,
    // unlike an invalid core entry in updateCoreIfNeeded.
    if (!bootstrap.valid) {
        SENTRY_REPORT(Warning) << "We need to update the bootstrap, but we don't have an update source. "
                               << "Aborting update...";
        return UpdateResult::PreparationFailed;
    }
    if (!UpdateTools::shouldUpdate(bootstrap, settings.updateMode, bootstrapVersion, core))
        return UpdateResult::NotNeeded;
    SENTRY_LOG(Info, Update) << "Updating bootstrap...";
    const fs::path staging = getStagingDirectory(settings.tmpDir, settings.stagingDir);
    prepareProgressWindow(window, "Updating launcher bootstrap...");
    updating::UpdateCallbacks callbacks = windowCallbacks(window);
    // The hook is added to the window's callbacks before they are passed on, so callbacks cannot
    // be const here as it is in updateCore.
    callbacks.updateHook = &bootstrapUpdateHook;
    const UpdateResult answer =
        updateBootstrap(queue, bootstrap, settings.updateDir, settings.executableName, settings.getForwardedArguments(),
                        settings.updateMode.getSimulationArgument(), staging, callbacks);
    if (!isUpdateSuccess(answer)) {
        LOGGING_LOG(Warning) << "Updating bootstrap failed with error: " << toNumber(answer);
        // The fatal and the non-fatal failure have separate texts. After a fatal one the Windows
        // flow shows a further box of its own, while the macOS flow leaves it at this one.
        showBox(settings, isFatalUpdateFailure(answer) ? settings.updateBootstrapFailedMessage
                                                       : settings.downloadBootstrapUpdateFailedMessage);
    }
    return answer;
}

UpdateResult updateCoreIfNeeded(const std::shared_ptr<orvane::net::NetQueue>& queue, const Settings& settings,
                                Window& window, const UpdateEntry& core, const std::string& installedCoreVersion,
                                const UpdateEntry& bootstrap) {
    if (!core.valid) {
        showBox(settings, settings.updateNativeLauncherFailedMessage);
        return UpdateResult::PreparationFailed;
    }
    // The forced mode is tested separately, so a core that shouldUpdate turns down is still
    // installed again when the mode is Force.
    if (UpdateTools::shouldUpdate(core, settings.updateMode, installedCoreVersion, bootstrap) ||
        settings.updateMode.isForced())
        return updateCore(queue, settings, window, core);
    return UpdateResult::NotNeeded;
}

// Installs without comparing versions or testing core.valid, so callers must do that first.
// updateCoreIfNeeded tests the entry at its start, and the repair in windowsMainExeFlow tests it
// before calling here.
UpdateResult updateCore(const std::shared_ptr<orvane::net::NetQueue>& queue, const Settings& settings, Window& window,
                        const UpdateEntry& core) {
    SENTRY_LOG(Info, Update) << "Core outdated!";
    prepareProgressWindow(window, "Updating " + getLauncherName() + "...");
    const updating::UpdateCallbacks callbacks = windowCallbacks(window);
    SENTRY_LOG(Info, Update) << "Update in folder " << settings.launcherComponentDir << " will now run. ("
                             << core.manifestUrl << " to version " << core.version << ")";
    // The list holds the core entry alone, so the bootstrap is not touched by this call.
    const UpdateResult answer = applyUpdate(queue, {core}, settings.launcherComponentDir,
                                            getStagingDirectory(settings.tmpDir, settings.stagingDir), callbacks);
    if (!isUpdateSuccess(answer)) {
        LOGGING_LOG(Warning) << "Updating core failed with error: " << toNumber(answer);
        showBox(settings, isFatalUpdateFailure(answer) ? settings.updateLauncherFailedMessage
                                                       : settings.downloadLauncherUpdateFailedMessage);
    }
    return answer;
}

int windowsMainExeFlow(const std::shared_ptr<orvane::net::NetQueue>& queue, Settings& settings, Window& window) {
    const CheckedUpdates checked = checkLauncherUpdates(queue, settings);

    // Two cases look alike but differ. With no entry at all the step is skipped and a warning
    // logged; an entry that is present but not valid goes into the step and comes back as
    // PreparationFailed.
    if (checked.bootstrap) {
        const UpdateResult result = bootstrapStep(queue, settings, window, checked);
        if (isFatalUpdateFailure(result)) {
            showBox(settings, settings.updateNativeLauncherFailedMessage);
            SENTRY_REPORT(Fatal) << "Updating bootstrap failed with error: " << toNumber(result);
            return 1;
        }
        // This must come before the core step: the process ends with status 0, and neither the
        // core update nor the library start happens in this run.
        if (result == UpdateResult::RestartRequired) {
            LOGGING_LOG(Info) << "Bootstrap update returned " << toNumber(result) << ". Rebooting...";
            return 0;
        }
        reportContinuing("bootstrap", result);
    } else {
        LOGGING_LOG(Warning) << "Updating bootstrap failed with error: " << toNumber(UpdateResult::PreparationFailed)
                             << " but continuing on anyway...";
    }

    if (checked.core) {
        // Reached also after a bootstrap step that failed without being fatal, so the core can be
        // updated beside an old bootstrap.
        const UpdateResult result = coreStep(queue, settings, window, checked);
        if (isFatalUpdateFailure(result)) {
            showBox(settings, settings.updateNativeLauncherFailedMessage);
            SENTRY_REPORT(Fatal) << "Updating core failed with error: " << toNumber(result);
            return 1;
        }
        reportContinuing("core", result);
    } else {
        LOGGING_LOG(Warning) << "Updating core failed with error: " << toNumber(UpdateResult::PreparationFailed)
                             << " but continuing on anyway...";
    }

    // The lambda holds window by reference, so the window must outlive its use. It leaves the
    // closing to startLibrary, and the window is not closed here when a start fails.
    const auto closeWindow = [&window] { window.closeWindow(); };
    if (startLibrary(settings, 0, nullptr, closeWindow, false)) return 0;
    SENTRY_REPORT(Warning) << "First attempt Start library failed!";
    // The repair needs something to install. Without a valid core entry there is nothing to retry
    // with, and updateCore would not notice that itself.
    if (!checked.core || !checked.core->valid) {
        showBox(settings, settings.updateNativeLauncherFailedMessage);
        return 1;
    }

    // The mode stays Force for the rest of this flow, and the second startLibrary receives the
    // changed settings as well. This is why Settings is passed as a non-const reference.
    settings.updateMode.set(UpdateMode::Force);
    // Calls updateCore directly rather than updateCoreIfNeeded, so the core is installed again
    // even if its version is already current.
    const UpdateResult repair = updateCore(queue, settings, window, *checked.core);
    if (isFatalUpdateFailure(repair)) {
        showBox(settings, settings.startRuntimeFailedMessage);
        SENTRY_REPORT(Fatal) << "Force updating core failed with error: " << toNumber(repair);
        return 1;
    }
    // A repair that failed without being fatal still leads to the second start, which then decides
    // the exit status.
    if (!isUpdateSuccess(repair))
        LOGGING_LOG(Error) << "Forced repair-update of core failed with error: " << toNumber(repair)
                           << " but continuing on anyway...";

    // The last attempt; its final argument is true where the first attempt passed false. If it
    // fails too, the flow gives up with 1 instead of repairing again.
    if (startLibrary(settings, 0, nullptr, closeWindow, true)) return 0;
    showBox(settings, settings.startRuntimeFailedMessage);
    SENTRY_REPORT(Error) << "Unable to launch core even after updating. Fail to launch.";
    return 1;
}

// Differs from the Windows flow in three ways: it does not start the library, it has no branch for
// RestartRequired, and its exit status is the number of an UpdateResult rather than 0 or 1.
int macUpdateFlow(const std::shared_ptr<orvane::net::NetQueue>& queue, Settings& settings, Window& window) {
    const CheckedUpdates checked = checkLauncherUpdates(queue, settings);

    if (checked.bootstrap) {
        const UpdateResult result = bootstrapStep(queue, settings, window, checked);
        if (isFatalUpdateFailure(result)) {
            SENTRY_REPORT(Fatal) << "Updating bootstrap failed with error: " << toNumber(result)
                                 << " and not continuing!";
            // Returns before the core step, so a fatal bootstrap failure leaves the core as it
            // was.
            return toNumber(result);
        }
        reportContinuing("bootstrap", result);
    } else {
        LOGGING_LOG(Warning) << "We need to update the bootstrap, but we don't have an update source. "
                             << "Aborting update of bootstrap, but continuing on...";
    }

    if (checked.core) {
        const UpdateResult result = coreStep(queue, settings, window, checked);
        if (isFatalUpdateFailure(result)) {
            SENTRY_REPORT(Fatal) << "Updating core failed with error: " << toNumber(result) << " and not continuing!";
            return toNumber(result);
        }
        reportContinuing("core", result);
    } else {
        LOGGING_LOG(Warning) << "We need to update the core, but we don't have an update source. "
                             << "Aborting update of core, but continuing on...";
    }
    // Also returned when a step failed without being fatal or had no entry. Those cases show up in
    // the log and reports, not in the exit status.
    return toNumber(UpdateResult::Success);
}

int mainExeFlow(const std::shared_ptr<orvane::net::NetQueue>& queue, Window& window, std::vector<std::string>& args) {
    std::optional<Settings> built;
    makeSettings(built, args);
    // Refers to the value inside the optional, which lives until this function returns. The flows
    // called below receive this same object and may change it.
    Settings& settings = *built;
    // The directory checks come before the launch-attempt check and the updates, so a bad start
    // directory ends the run before those use workDir or the staging folders.
    if (!settings.isStartDirectoryValid()) {
        SENTRY_REPORT(Error) << "Invalid start directory!";
        showBox(settings, settings.startDirectoryError);
        return 1;
    }
    if (!settings.isApplicationDirectoryAccessible()) {
        SENTRY_REPORT(Error) << "Could not access application directory.";
        showBox(settings, settings.applicationDirectoryError);
        return 1;
    }
    // Starts as false, so the launch goes on only if checkLaunchAttempts sets it to true. On a
    // refusal the attempts file is removed before the run ends with 1.
    bool mayLaunch = false;
    checkLaunchAttempts(settings.workDir, settings::bootstrapVersion, mayLaunch);
    if (!mayLaunch) {
        removeLaunchAttemptsFile(settings.workDir);
        return 1;
    }
    // Anything but Windows leaves here, so --clean and --repair have no effect on macOS.
    if (!platform::isWindows()) {
        if (platform::isMac()) return macUpdateFlow(queue, settings, window);
        SENTRY_REPORT(Error) << "Unrecognized OS!";
        return 1;
    }
    switch (findMainExeOption(args)) {
    // Runs after the checks above, so a bad directory or a refused launch also prevents the
    // clean-up. Nothing is updated or started afterwards, and the status is 0 even if some entries
    // could not be removed.
    case MainExeOption::Clean:
        LOGGING_LOG(Info) << "Uninstalling Tundrel Launcher";
        for (const char* name : {"tmp", "game", "runtime", "tools", "nativelog.txt", "launcherLog.txt", "launcher.dll"})
            removeRelative(name);
        return 0;
    case MainExeOption::Repair:
        LOGGING_LOG(Info) << "Triggering Windows repair flow";
        return 0;
    case MainExeOption::None:
        break;
    }
    return windowsMainExeFlow(queue, settings, window);
}
