/*
 * Starts the launcher-directory copy as a child and, when that does not work, updates the
 * directory and tries once more. runTopLevelRoad sorts the outcome of the first run: a normal exit
 * gives the status to return, while a missing copy, a failed start or an early crash leads to
 * forceUpdate and a second, last run. Both runs go through runCopy, which ends this process itself
 * when the child died of a signal forwarded to it, so the switches see only the other outcomes.
 */
#include "application/bootstrap/CrashAge.h"
#include "application/bootstrap/LaunchRoads.h"
#include "application/process/ChildProcess.h"
#include "application/process/SignalForwarder.h"
#include "application/startup/ProcessEnd.h"
#include "application/tasks/CheckedUpdates.h"
#include "application/tasks/StagingFolder.h"
#include "application/tasks/StartLibrary.h"
#include "application/tasks/UpdateApply.h"
#include "application/tasks/UpdateInWindow.h"
#include "build_settings.h"
#include "filesystem/base_filesystem.h"
#include "net/CurlNetQueue.h"
#include "updating/pravel/UpdateDecision.h"
#include "utils/logging/LogMessage.h"
#include "utils/sentry/BreadcrumbLog.h"
#include "utils/sentry/ReportLog.h"

#include <chrono>
#include <memory>
#include <optional>
#include <system_error>

#undef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE "mainLinux"

namespace fs = orvane::filesystem;

namespace {

// Each of these three texts is logged at two places in runTopLevelRoad.
const char* const kAttempting = "Attempting to start the launcher";
const char* const kStartFailed = "Failed to start launcher, fork and/or exec failed completely!";
const char* const kNoBootstrap = "No writable bootstrap found in game directory.";

void logCrash(const ChildProcessResult& child) {
    LOGGING_LOG(Fatal) << "Launcher crashed while executing... signal: " << child.signal;
}

// Runs the copy. When it dies of a request to end forwarded to it (asksToEnd), the user asked for
// the end: that is no crash, nothing is updated or started again, and this process ends by the
// same signal.
ChildProcessResult runCopy(const fs::path& launcherExecutable, const std::vector<std::string>& args) {
    (void)takeForwardedSignal();
    // The call above discards a signal noted before this run, so that the value taken after the
    // child's end belongs to this child.
    const ChildProcessResult child = runChildProcess(launcherExecutable, args);
    const int forwarded = takeForwardedSignal();
    // The child must have died of the very signal that was forwarded. If SIGTERM (15) was
    // forwarded but the child died of SIGSEGV (11), the numbers differ and the caller treats it as
    // a crash.
    if (child.outcome == ChildProcessOutcome::Signaled && forwarded != 0 && child.signal == forwarded) {
        LOGGING_LOG(Info) << "Launcher ended by the forwarded signal " << forwarded << ", ending the same way.";
        endProcessBySignal(forwarded);
    }
    return child;
}

// The exit status of a child that exited by itself; the caller handles the other outcomes.
int exitStatus(const ChildProcessResult& child) {
    if (child.outcome == ChildProcessOutcome::ExitedWithCode) {
        LOGGING_LOG(Warning) << "Launcher exited with code: " << child.exitCode;
        return child.exitCode;
    }
    // Only Finished is left here, since both calls come after the failed starts and the signals
    // have been sorted out; it counts as status 0.
    LOGGING_LOG(Info) << "Launcher finished...";
    return 0;
}

// A forced update of the launcher directory; the request queue lives only for this call.
UpdateResult forceUpdate(Settings& settings) {
    // Changes the caller's Settings object, and the mode remains Force after the call.
    settings.updateMode.set(UpdateMode::Force);
    auto queue = std::make_shared<orvane::net::CurlNetQueue>(getBootstrapUserAgent());
    queue->start();
    const CheckedUpdates checked = checkLauncherUpdates(queue, settings);
    const std::optional<UpdateEntry>& bootstrap = checked.bootstrap;
    const std::optional<UpdateEntry>& core = checked.core;
    // Both entries are required, whereas the launcher-copy road goes on with one.
    // PreparationFailed is not a fatal result, so the caller logs a Warning and still starts the
    // copy again.
    if (!bootstrap || !core) {
        SENTRY_REPORT(Error) << "Missing manifest sources for update process. Exiting process";
        return UpdateResult::PreparationFailed;
    }
    // Only the bootstrap entry is judged, with the core entry as its counterpart; a no here means
    // that the core component is not updated either.
    if (!UpdateTools::shouldUpdate(*bootstrap, settings.updateMode, settings::bootstrapVersion, *core)) {
        SENTRY_LOG(Info, Update) << "Update is availablew, but should not be applied. Skipping.";
        return UpdateResult::NotNeeded;
    }
    return runUpdateInWindowWithUpdateEntry(settings, queue, bootstrap, core);
    // The queue is destroyed here: its destructor stops and joins the worker.
}

}  // namespace

int runTopLevelRoad(Settings& settings, const fs::path& launcherExecutable, const std::vector<std::string>& args) {
    LOGGING_LOG(Info) << "Current executable is not in game directory, update and run game directory version";
    // The copy to start lives in the component folder: an update stopped part-way is finished or
    // undone first (what fails here is seen again by the copy's own start).
    (void)recoverInterruptedUpdate(settings.launcherComponentDir,
                                   getStagingDirectory(settings.tmpDir, settings.stagingDir));
    fs::base_filesystem& filesystem = fs::get_filesystem();
    std::error_code ec;
    // A missing copy skips the first attempt and goes straight to the forced update.
    if (filesystem.exists(launcherExecutable, ec)) {
        ec.clear();
        // A copy that exists but cannot be written ends the road with -1, without a start and
        // without an update.
        if (!filesystem.is_writable(launcherExecutable, ec)) {
            LOGGING_LOG(Fatal) << "Unable to open a bootstrap in the user's game directory";
            return -1;
        }
        LOGGING_LOG(Info) << kAttempting;
        // The steady clock does not follow changes of the system time, so the difference is a true
        // duration. It covers the whole runCopy call, including the start of the child.
        const auto started = std::chrono::steady_clock::now();
        const ChildProcessResult child = runCopy(launcherExecutable, args);
        const auto lifetime = std::chrono::steady_clock::now() - started;
        // A break in this switch leads on to the forced update below; a return ends the road.
        switch (child.outcome) {
        case ChildProcessOutcome::ForkFailed:
        case ChildProcessOutcome::ExecFailed:
            LOGGING_LOG(Fatal) << kStartFailed;
            break;
        case ChildProcessOutcome::Signaled:
            logCrash(child);
            // A crash after 9.9 seconds counts as 9 whole seconds and goes on to the update. From
            // 10 seconds on the copy is taken to have worked, and the road ends with 1.
            if (!crashedEarly(lifetime)) {
                LOGGING_LOG(Info) << kNoBootstrap;
                return 1;
            }
            break;
        case ChildProcessOutcome::ExitedWithCode:
        case ChildProcessOutcome::Finished:
            return exitStatus(child);
        }
    }

    // Must be tested before forceUpdate, which overwrites the mode with Force and would so update
    // a directory that the user wanted left alone.
    if (settings.updateMode.isSkipped()) {
        LOGGING_LOG(Fatal) << "Failed to relaunch, and updates are disabled. Giving up.";
        return 1;
    }
    const UpdateResult result = forceUpdate(settings);
    // Fatal results end the process here. A recoverable one, such as DownloadFailed, is logged
    // below and the copy still gets its second start.
    if (isFatalUpdateFailure(result)) {
        SENTRY_LOG(Fatal, Update) << "Unable to update from global bootstrap with error: " << toNumber(result)
                                  << ". Exiting...";
        endProcess(1);
    }
    if (!isUpdateSuccess(result))
        SENTRY_LOG(Warning, Update) << "Unable to update from global bootstrap with error: " << toNumber(result)
                                    << ". Continuing...";

    LOGGING_LOG(Info) << kAttempting;
    // No lifetime is measured this time: a crash gives 1 however long the child lived, so there is
    // at most one forced update and no loop.
    const ChildProcessResult child = runCopy(launcherExecutable, args);
    switch (child.outcome) {
    case ChildProcessOutcome::ForkFailed:
    case ChildProcessOutcome::ExecFailed:
        LOGGING_LOG(Fatal) << kStartFailed;
        LOGGING_LOG(Info) << kNoBootstrap;
        return 1;
    case ChildProcessOutcome::Signaled:
        logCrash(child);
        LOGGING_LOG(Info) << "Freshly updated launcher crashed.";
        return 1;
    case ChildProcessOutcome::ExitedWithCode:
    case ChildProcessOutcome::Finished:
        break;
    }
    return exitStatus(child);
}
