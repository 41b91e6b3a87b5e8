/*
 * Sorts the command line into mode switches and runs the launcher-UI child mode. That mode builds
 * the settings, resolves the library's path and hands it to runCoreComponent. The subprocess log
 * and crash reporting are started here just on the two failure paths, before the error is logged,
 * so that the message has somewhere to go.
 */
#include "application/Common.h"

#include "application/startup/CrashReporting.h"
#include "application/startup/EnvironmentReport.h"
#include "application/tasks/StartLibrary.h"
#include "filesystem/base_filesystem.h"
#include "utils/logging/LogSystem.h"
#include "utils/sentry/BreadcrumbLog.h"

#include <system_error>

#undef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE "Common"

namespace fs = orvane::filesystem;

ProcessArguments collectArguments(int argc, char** argv) {
    ProcessArguments result;
    // Starts at 1 to skip the program name. A recognised switch also stays in args, so later
    // readers of the list still see it.
    for (int i = 1; i < argc; ++i) {
        result.args.emplace_back(argv[i]);
        if (result.args.back() == "--launcherui") result.launcherUi = true;
        if (result.args.back() == "--chainLoad") result.chainLoad = true;
    }
    return result;
}

namespace {

void openSubprocessLogAndReport(const fs::path& logFile) {
    // A log that cannot be opened has said why on stderr; the crash report still goes out.
    const bool opened = logging::open(logFile, false);
    startCrashReporting();
    if (!opened) SENTRY_LOG(Warning, Startup) << "Running without a log file.";
}

}  // namespace

int launcherUiMain(std::vector<std::string>& args, int argc, char** argv) {
    const fs::path appData = getApplicationDataDirectory();
    std::optional<Settings> built;
    makeSettings(built, args);
    // This reference points into the optional above, which must stay alive and unchanged while
    // settings is used.
    const Settings& settings = *built;
    const fs::path logFile = appData / "launcher_subprocess_log.txt";
    const fs::path library = settings.launcherComponentDir / "liblauncher.so";
    auto& filesystem = fs::get_filesystem();

    std::error_code ec;
    const fs::path resolved = filesystem.canonical(library, ec);
    if (ec) {
        openSubprocessLogAndReport(logFile);
        SENTRY_LOG(Error, Startup) << "Couldn't determine absolute path for " << library.string();
        return 1;
    }
    ec.clear();
    // Its failure is ignored: the empty path reaches the core component as ".".
    const fs::path workDir = filesystem.canonical(settings.workDir, ec);
    const CoreRun run = runCoreComponent(
        resolved, {CoreRoad::LauncherUi, workDir.empty() ? std::string(".") : workDir.string(), "", {}}, argc, argv);
    // status tells whether the library loaded, result what it returned. A loaded library's nonzero
    // result is passed on below without being treated as a failure here.
    if (run.status != LauncherPlugin::Status::Loaded) {
        openSubprocessLogAndReport(logFile);
        SENTRY_LOG(Error, Startup) << "Couldn't open " << resolved.string() << " on child subprocess";
        return 1;
    }
    return run.result;
}
