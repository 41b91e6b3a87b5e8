/*
 * Checks the log capture against the real logging macros: one test logs on its own thread and
 * looks up what each statement left behind, the other waits for a line from a second thread.
 */
#include "log_capture.h"

#include "utils/logging/LogMessage.h"
#include "utils/sentry/BreadcrumbLog.h"
#include "utils/sentry/ReportLog.h"

#include <gtest/gtest.h>

#include <thread>

#undef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE "FixedName"

namespace {

using Kind = testsupport::LogCapture::Kind;

TEST(LogCapture, LinesBreadcrumbsAndEventsWithTheirLevels) {
    testsupport::LogCapture log(testsupport::LogCapture::CrashReports::On);
    LOGGING_LOG(Warning) << "plain line";
    // One statement, two records: a line at Error and a breadcrumb at Info, so the lookups below
    // pass a kind.
    SENTRY_LOG_AT(Info, Error, Network) << "crumb beside an error line";
    SENTRY_REPORT(Error) << "an event";

    const auto line = log.find("plain line");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->level, "Warning");
    EXPECT_NE(line->whole.find("FixedName("), std::string::npos) << line->whole;

    const auto crumbLine = log.find("crumb beside");
    ASSERT_TRUE(crumbLine);
    EXPECT_EQ(crumbLine->level, "Error");
    const auto crumb = log.find("crumb beside", Kind::Breadcrumb);
    ASSERT_TRUE(crumb);
    EXPECT_EQ(crumb->level, "Info");
    EXPECT_EQ(crumb->category, "network");
    EXPECT_EQ(crumb->text, "crumb beside an error line");

    const auto event = log.find("an event", Kind::Event);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->level, "Error");
    EXPECT_EQ(log.count("an event"), 1u);
    // Each of the three statements wrote one line; the breadcrumb and the event are not counted.
    EXPECT_EQ(log.take().size(), 3u);
    EXPECT_TRUE(log.take().empty());
}

TEST(LogCapture, WaitsForARecordFromAnotherThread) {
    testsupport::LogCapture log;
    std::thread writer([] { LOGGING_LOG(Info) << "from the worker"; });
    // Not an ASSERT: returning before join() would destroy a joinable thread and terminate the
    // program.
    EXPECT_TRUE(log.waitFor("from the worker"));
    writer.join();
    EXPECT_FALSE(log.waitFor("never written", Kind::Line, std::chrono::milliseconds(1)));
}

}  // namespace
