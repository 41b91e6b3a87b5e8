/*
 * Brings the component folder into a settled state, loads the core library from it and runs the
 * launcher in this process. startLibrary resolves the paths, has an interrupted update dealt with
 * and tells the user about a failed last attempt; runCoreComponent loads the library, passes the
 * values over and makes the call. The order matters: recovery comes before loading, so the library
 * is not taken from a half-changed folder, and the values are set before runLauncher, which
 * returns only when the launcher has ended.
 */
#include "application/tasks/StartLibrary.h"

#include "application/credits/Credits.h"
#include "application/tasks/BootstrapBuildInfo.h"
#include "application/tasks/StagingFolder.h"
#include "application/tasks/UpdateApply.h"
#include "build_settings.h"
#include "filesystem/base_filesystem.h"
#include "utils/logging/LogMessage.h"
#include "utils/logging/LogSystem.h"
#include "utils/platform/Platform.h"
#include "utils/platform/UserAgent.h"
#include "utils/sentry/BreadcrumbLog.h"
#include "utils/sentry/ReportLog.h"

#include <sstream>
#include <system_error>

namespace fs = orvane::filesystem;

namespace {

const char* const kReinstall = "There's a problem with the Launcher installation.  Please try uninstalling and "
                               "re-installing the Tundrel Launcher.";
const char* const kConnectOrReinstall =
    "There's a problem with the Launcher installation. Please ensure you are connected to the internet so we can "
    "download updates. If that doesn't work, please try uninstalling and re-installing the Tundrel Launcher.";
const char* const kFirstRun =
    "If this is your first time running Tundrel, please ensure you are connected to the internet so we can download "
    "updates.";

// The full native text, in single quotes when it contains a space.
std::string quotedPath(const fs::path& path) {
    // The quotes come from the path's stream operator, so the text has to go through a stream.
    std::ostringstream text;
    text << path;
    return text.str();
}

}  // namespace

std::string installationText(LauncherPlugin::Status status) {
    const auto value = static_cast<std::int32_t>(status);
    if (status == LauncherPlugin::Status::Loaded) return "";
    // The choice goes by number: 1 gives the first-run advice, 2 and above the advice to
    // re-install, and whatever is left, 0 or below, the advice to connect first.
    const char* advice = value == 1 ? kFirstRun : value > 1 ? kReinstall : kConnectOrReinstall;
    return "\n\n\n" + std::string(71, '-') + "\n" + advice;
}

bool startLibrary(const Settings& settings, int argc, char** argv, std::function<void()> beforeRun, bool finalAttempt) {
    fs::base_filesystem& filesystem = fs::get_filesystem();
    std::error_code ec;
    // Both folders are resolved to absolute paths up front; a failure here ends the attempt before
    // the update journal or the library is touched.
    const fs::path workDir = filesystem.canonical(settings.workDir, ec);
    if (ec) {
        SENTRY_REPORT(Error) << "Could not determine absolute path for GameDataDirectory!";
        return false;
    }
    const fs::path componentDir = filesystem.canonical(settings.launcherComponentDir, ec);
    if (ec) {
        SENTRY_REPORT(Error) << "Could not determine absolute path for the core launcher component!";
        return false;
    }
    // Never a tree that is neither the old release nor the new one.
    if (!recoverInterruptedUpdate(settings.launcherComponentDir,
                                  getStagingDirectory(settings.tmpDir, settings.stagingDir))) {
        SENTRY_REPORT(Error) << "An interrupted update of the launcher component could not be undone.";
        return false;
    }
    const fs::path library = componentDir / "liblauncher.so";
    SENTRY_LOG(Info, Startup) << "Starting " << library;

    // The callback is moved into the hand-over, and a lock folder that is not set goes over as an
    // empty text.
    const CoreRun run = runCoreComponent(library,
                                         {CoreRoad::Bootstrap, workDir.string(),
                                          settings.lockDir ? settings.lockDir->string() : "", std::move(beforeRun)},
                                         argc, argv);
    // Only the load state decides here; run.result is left to the log record in runCoreComponent.
    if (run.status != LauncherPlugin::Status::Loaded) {
        if (finalAttempt) {
            const std::string text = "Couldn't load launcher core from " + quotedPath(library) + ": " +
                                     std::string(LauncherPlugin::statusName(run.status)) + installationText(run.status);
            SENTRY_LOG(Error, Startup) << text;
            platform::showMessageBox(text, settings.launcherTitle);
        }
        return false;
    }
    return true;
}

CoreRun runCoreComponent(const fs::path& library, const CoreHandOver& handOver, int argc, char** argv) {
    // The plugin is a local object, so the library stays loaded through the whole run and is
    // released when this function returns.
    LauncherPlugin plugin(library, LauncherPlugin::LauncherType::Tundrel);
    CoreRun run;
    run.status = plugin.getStatus();
    // The result keeps its default of 1 here, so a caller that looks only at the result still sees
    // a failure.
    if (run.status != LauncherPlugin::Status::Loaded) return run;

    const bool bootstrap = handOver.road == CoreRoad::Bootstrap;
    if (bootstrap) {
        SENTRY_LOG(Info, Startup) << "Running launcher!";
        if (logging::isOpen()) {
            LOGGING_LOG(Info) << "Logging is open, passing it to Launcher Core.";
            plugin.setLogger(logging::getLogHandle());
        }
        plugin.setBootstrapVersionInfo(settings::bootstrapVersion, bootstrapinfo::buildCommit,
                                       bootstrapinfo::buildTime);
    }
    plugin.setBootstrapLicenseInfo(buildCreditsJson());
    plugin.setUpdateManifestURL(bootstrapinfo::updateManifestUrl);
    // Comes after the load check and directly before the run, so work the callback stops is still
    // available when the load fails. The test is needed because calling an empty std::function
    // throws.
    if (handOver.beforeRun) {
        handOver.beforeRun();
    }
    run.result = plugin.runLauncher(handOver.workDir, "", handOver.lockDir, argc, argv);
    if (bootstrap) SENTRY_LOG(Info, Shutdown) << "Launcher ended with " << run.result;
    return run;
}

std::string getBootstrapUserAgent() {
    return util::buildUserAgent(settings::bootstrapClientName, settings::bootstrapVersion);
}
