/*
 * Builds the launcher's settings and writes down the surroundings it starts in. makeSettings sets
 * the locale, constructs Settings and hands it to logEnvironmentInfo, which ends by calling
 * logProxyConfiguration. The proxy part reads a process-wide record instead of an argument, so
 * whatever fills that record must do so before the report is written.
 */
#include "application/startup/EnvironmentReport.h"

#include "build_settings.h"
#include "utils/platform/Platform.h"
#include "utils/sentry/BreadcrumbLog.h"

#include <clocale>

#undef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE "EnvironmentReport"

ProxyConfiguration proxyConfiguration;

void makeSettings(std::optional<Settings>& settings, const std::vector<std::string>& args) {
    // A C or C++ program runs in the "C" locale until this call.
    std::setlocale(LC_ALL, "");
    // An object already held is destroyed first, so references into it end here.
    settings.emplace(args);
    logEnvironmentInfo(*settings);
}

// The tests check these labels as line beginnings and in this order, so a changed or moved line
// needs the same change there.
void logEnvironmentInfo(const Settings& settings) {
    SENTRY_LOG(Info, Config) << "Native Launcher Version: " << settings::bootstrapVersion;
    SENTRY_LOG(Info, Config) << "Operating System: " << platform::getOSName();
    SENTRY_LOG(Info, Config) << "Application Data directory: " << getApplicationDataDirectory();
    SENTRY_LOG(Info, Config) << "Executable Path: " << settings.executableName;
    SENTRY_LOG(Info, Config) << "App Directory dir: " << settings.appDirectory;
    SENTRY_LOG(Info, Config) << "Game data directory: " << settings.workDir;
    SENTRY_LOG(Info, Config) << "Launcher dir: " << settings.launcherComponentDir;
    SENTRY_LOG(Info, Config) << "Update dir: " << settings.updateDir;
    SENTRY_LOG(Info, Config) << "TmpDir dir: " << settings.tmpDir;
    SENTRY_LOG(Info, Config) << "StagingDir dir: " << settings.stagingDir;
    logProxyConfiguration();
}

void logProxyConfiguration() {
    // The three checks are independent: an empty record gives no line, a full one three.
    if (!proxyConfiguration.autoConfigUrl.empty()) {
        SENTRY_LOG(Info, Config) << "Auto configured proxy is used";
    }
    if (!proxyConfiguration.proxyServer.empty()) {
        SENTRY_LOG(Info, Config) << "Specified proxy is used";
    }
    if (!proxyConfiguration.bypassList.empty()) {
        SENTRY_LOG(Info, Config) << "A Proxy bypass list is used ";
    }
}
