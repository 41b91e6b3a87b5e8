// The entry of tundrel-launcher and the start-up of the bootstrap flow.
#include "application/Common.h"

#include "application/bootstrap/LaunchRoads.h"
#include "application/credits/Credits.h"
#include "application/process/SignalForwarder.h"
#include "application/startup/CrashReporting.h"
#include "application/startup/EnvironmentReport.h"
#include "application/startup/InstanceLock.h"
#include "application/startup/ProcessEnd.h"
#include "application/utils/settings/FolderArguments.h"
#include "filesystem/base_filesystem.h"
#include "filesystem/directory_tree.h"
#include "filesystem/path_resolution.h"
#include "net/CurlNetQueue.h"
#include "updating/shared/ReleaseModel.h"
#include "utils/logging/LogSystem.h"
#include "utils/platform/Platform.h"
#include "utils/sentry/BreadcrumbLog.h"
#include "utils/sentry/ReportLog.h"

#include <csignal>
#include <cstring>
#include <iostream>
#include <sys/prctl.h>
#include <system_error>

#undef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE "mainLinux"

namespace fs = orvane::filesystem;

namespace {

// Writes to stderr because its callers run before the log file is opened. The text in what brings
// its own ": ", and the 1 returned is passed on as the exit status.
int exitEarly(const char* what, const std::error_code& ec) {
    std::cerr << what << ec.message() << std::endl;
    return 1;
}

}  // namespace

// Runs in two roles: as the executable the user starts, and as the copy in the launcher folder
// under workDir. Comparing the two resolved paths decides the role, which then selects the log
// file, the signal handling and the road taken at the end. The steps before the log is opened can
// only report on stderr.
int bootstrapMain(std::vector<std::string>& args, int argc, char** argv, bool chainLoad) {
    startCrashReporting();
    registerCreditsTypes();
    const fs::path appData = getApplicationDataDirectory();
    // makeSettings fills the optional in place. The reference taken from it stays valid for the
    // rest of the function because built lives that long.
    std::optional<Settings> built;
    makeSettings(built, args);
    Settings& settings = *built;
    auto& filesystem = fs::get_filesystem();

    const fs::path launcherDir = settings.workDir / "launcher";
    const fs::path launcherExe = launcherDir / "tundrel-launcher";
    std::error_code ec;
    if (!fs::create_directories(filesystem, launcherDir, ec) || ec)
        return exitEarly("Failed to create launcher path, exiting early: ", ec);
    // canonical needs an existing path, so it has to follow create_directories. It resolves
    // symbolic links, without which the comparison with selfExe could miss a match.
    const fs::path resolvedLauncherDir = fs::canonical(filesystem, launcherDir, ec);
    if (ec) return exitEarly("Failed to determine path to the launcher directory, exiting early: ", ec);
    fs::path resolvedExe = fs::canonical(filesystem, resolvedLauncherDir / "tundrel-launcher", ec);
    // No copy in the launcher folder yet is a normal state, not an error. The path is then put
    // together by hand from the resolved folder; the running executable cannot be that absent
    // file, so the process counts as top-level.
    if (ec == std::errc::no_such_file_or_directory) {
        ec.clear();
        resolvedExe = resolvedLauncherDir / "tundrel-launcher";
    } else if (ec) {
        return exitEarly("Failed to determine path to the launcher executable, exiting early: ", ec);
    }
    // The kernel's link to the running binary, which does not depend on argv[0] or the current
    // directory.
    const fs::path selfExe = fs::canonical(filesystem, fs::path("/proc/self/exe"), ec);
    if (ec) return exitEarly("Failed to determine path to the current executable, exiting early: ", ec);

    const bool isLauncherCopy = selfExe.compare(resolvedExe) == 0;
    // A log that cannot be opened has said why on stderr; the run goes on, its lines kept in memory.
    if (!logging::open(appData / (isLauncherCopy ? "launcher_log.txt" : "bootstrap_log.txt"), false))
        SENTRY_LOG(Warning, Startup) << "Running without a log file.";
    LOGGING_LOG(Info) << "resolvedExe: " << resolvedExe << " selfExe: " << selfExe;

    if (!isLauncherCopy) {
        LOGGING_LOG(Info) << "Top level executable, forwarding signals.";
        // Only the top-level process forwards, since it is the one that starts the copy as its
        // child. A handler that cannot be installed costs a warning and the start goes on.
        for (int signal : {SIGTERM, SIGUSR1, SIGINT, SIGHUP, SIGWINCH}) {
            if (const int failed = installSignalForwarder(signal); failed != 0)
                SENTRY_LOG(Warning, Startup)
                    << "Signal " << signal << " is not forwarded to the child: " << std::strerror(failed);
        }
    }
    if (chainLoad) {
        LOGGING_LOG(Info) << "Chain-loaded executable, watching parent for termination.";
        // The kernel sends SIGTERM when the parent dies, so the copy does not go on alone.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
    }

    // Both folder checks come after the log is opened, so their reports can reach it, and before
    // the instance lock, so a failed start does not take the lock.
    if (!settings.isStartDirectoryValid()) {
        SENTRY_REPORT(Error) << "Invalid start directory!";
        platform::showMessageBox(settings.startDirectoryError, settings.launcherTitle);
        return 1;
    }
    if (!settings.isApplicationDirectoryAccessible()) {
        SENTRY_REPORT(Error) << "Could not access application directory.";
        platform::showMessageBox(settings.applicationDirectoryError, settings.launcherTitle);
        return 1;
    }

    const fs::path lockFile = instanceLockPath();
    // A chain-loaded process does not ask for the lock, as its parent went through this step
    // before starting it. Finding another instance is a normal end, hence status 0.
    if (!chainLoad && takeInstanceLock(lockFile, selfExe) == InstanceLock::AnotherInstance) return 0;

    for (const fs::path* directory : {&settings.appDirectory, &settings.workDir, &settings.launcherComponentDir,
                                      &settings.updateDir, &settings.tmpDir})
        addParentDirectoryToDisallowList(*directory);
    logEnvironmentInfo(settings);

    // Comes after the lock, so a second start ends without setting up the network.
    if (!orvane::net::CurlNetQueue::initialize()) {
        platform::showMessageBox(settings.networkLibraryFailedMessage, settings.launcherTitle);
        return -1;
    }
    updating::remote::registerTypes();

    // Settings resolved relative folders against this executable's folder; the copy lives in another.
    if (!isLauncherCopy)
        return runTopLevelRoad(settings, launcherExe, absoluteFolderArguments(args, settings.appDirectory));
    // Reached only by the launcher copy. It gets args as given, whereas the top-level road above
    // gets its folder arguments made absolute first.
    runLauncherCopyRoad(settings, launcherExe, args, argc, argv, lockFile);
}

int main(int argc, char** argv) {
    ProcessArguments arguments = collectArguments(argc, argv);
    if (arguments.launcherUi) endProcess(launcherUiMain(arguments.args, argc, argv));
    endProcess(bootstrapMain(arguments.args, argc, argv, arguments.chainLoad));
}
