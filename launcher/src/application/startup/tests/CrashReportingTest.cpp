/*
 * Checks the build constants and name tables that reports depend on, and that a registered parent
 * directory disappears from scrubbed text. The constants are compared with values the build passes
 * in as macros. The scrubbing tests register a path through addParentDirectoryToDisallowList and
 * then read the effect through sentry::scrub.
 */
#include "application/startup/CrashReporting.h"

#include "build_settings.h"
#include "log_capture.h"
#include "utils/sentry/Client.h"
#include "utils/sentry/Level.h"

#include <gtest/gtest.h>

#include <array>

namespace {

TEST(ProcessConstants, BuildSettingsAndNames) {
    EXPECT_STREQ(settings::bootstrapVersion, TUNDREL_TEST_BOOTSTRAP_VERSION);
    EXPECT_EQ(crashReportRelease(), std::string("launcher-bootstrap@") + TUNDREL_TEST_BOOTSTRAP_VERSION);
    // Equal addresses show that both calls return the same object.
    EXPECT_EQ(&crashReportRelease(), &crashReportRelease());  // built once
    EXPECT_STREQ(settings::sentryHost, TUNDREL_TEST_SENTRY_HOST);
    EXPECT_STREQ(settings::sentryProject, TUNDREL_TEST_SENTRY_PROJECT);
    EXPECT_STREQ(settings::sentryPublicKey, TUNDREL_TEST_SENTRY_PUBLIC_KEY);

    const std::array<const char*, 5> levels = {"debug", "info", "warning", "error", "fatal"};
    // The position in the array is cast to the enumerator, so reordering the enum fails here even
    // when no name changes.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(sentry::levelJsonName(static_cast<sentry::Level>(i)), levels[i]);
    const std::array<const char*, 20> categories = {
        "startup",         "shutdown", "auth",   "messaging", "game",      "network",
        "analytics",       "product",  "skins",  "thread",    "modeldata", "config",
        "zelkonlive",      "test",     "update", "file",      "parsing",   "tundrelservices",
        "cardellservices", "UI"};
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(sentry::categoryName(static_cast<sentry::Category>(i)), categories[i]);
}

TEST(CrashReporting, DisallowListHidesTheParentDirectory) {
    testsupport::LogCapture log(testsupport::LogCapture::CrashReports::On);
    addParentDirectoryToDisallowList(orvane::filesystem::path("/home/someone/.tundrel"));
    // The text names a different file from the registered directory: only the shared parent
    // "/home/someone" can make the match.
    const std::string scrubbed = sentry::scrub("file /home/someone/x.txt");
    EXPECT_EQ(scrubbed.find("someone"), std::string::npos) << scrubbed;
}

TEST(CrashReporting, ShortParentTextIsIgnoredButItsPortableFormIsKept) {
    testsupport::LogCapture log(testsupport::LogCapture::CrashReports::On);
    addParentDirectoryToDisallowList(orvane::filesystem::path("/a/b"));
    // "/a" is left as it stands, as hiding so short a text would damage unrelated parts of a
    // report.
    EXPECT_EQ(sentry::scrub("x /a/y"), "x /a/y");
    // The same parent in its portable spelling is hidden.
    EXPECT_EQ(sentry::scrub("x ///a/y").find("///a"), std::string::npos);
}

}  // namespace
