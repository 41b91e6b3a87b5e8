/*
 * Sets up crash reporting for the bootstrapper and keeps the names above a given directory out of
 * its reports, all through calls on the sentry client.
 */
#include "application/startup/CrashReporting.h"

#include "build_settings.h"
#include "net/CurlNetQueue.h"
#include "utils/sentry/BreadcrumbLog.h"
#include "utils/sentry/Client.h"
#include "utils/sentry/NetClient.h"

#undef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE "CrashReporting"

const std::string& crashReportRelease() {
    static const std::string release = std::string("launcher-bootstrap@") + settings::bootstrapVersion;
    return release;
}

void startCrashReporting() {
    [[maybe_unused]] const bool curlLoaded = orvane::net::CurlNetQueue::initialize();
    sentry::init(crashReportRelease(), settings::sentryHost, settings::sentryProject, settings::sentryPublicKey);
    SENTRY_LOG(Info, Startup) << "Running launcher bootstrap (version " << settings::bootstrapVersion << ")";
}

void addParentDirectoryToDisallowList(const orvane::filesystem::path& directory) {
    // With "/home/someone/.tundrel" the parent is "/home/someone", so a path to any other file in
    // that home is covered too.
    const orvane::filesystem::path parent = directory.parent_path();
    // Both spellings go in because each is judged by itself: "/a" is ignored as too short, while
    // its longer portable form is kept.
    [[maybe_unused]] const std::string native = sentry::addToDisallowList(parent.string());
    [[maybe_unused]] const std::string portable = sentry::addToDisallowList(parent.portable_string());
}
