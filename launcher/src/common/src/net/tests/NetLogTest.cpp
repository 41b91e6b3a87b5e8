// The request queue's records reach the crash reporter: breadcrumbs of category "network",
// events, and the log lines beside them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "log_capture.h"
#include "net/NetLog.h"
#include "utils/logging/StringSanitizer.h"
#include "utils/sentry/Client.h"

namespace {

using namespace orvane::net;
using ::testing::HasSubstr;
using ::testing::Not;

struct RecordingClient : sentry::Client {
    RecordingClient() : Client("test") {}
    void sendEvent(sentry::Level level, const std::string& text) override { events.emplace_back(level, text); }
    std::vector<std::pair<sentry::Level, std::string>> events;
};

class NetLogRecords : public ::testing::Test {
protected:
    void SetUp() override { previous_ = sentry::setClientForTesting(&client); }
    void TearDown() override { sentry::setClientForTesting(previous_); }

    std::vector<sentry::details::SentryBreadCrumb> crumbs()
    {
        auto event = client.eventSnapshot();
        return event.breadcrumbs["values"];
    }

    testsupport::LogCapture logs;
    RecordingClient client;
    sentry::Client* previous_ = nullptr;
};

TEST_F(NetLogRecords, EachKindReachesItsSinks)
{
    struct Case {
        netlog::Kind kind;
        bool line;
        bool crumb;
        bool event;
    };
    const Case cases[] = {
        {netlog::Kind::Line, true, false, false},
        {netlog::Kind::Breadcrumb, true, true, false},
        {netlog::Kind::ReportLog, true, false, true},
        {netlog::Kind::Report, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        const std::size_t crumbsBefore = crumbs().size();
        client.events.clear();
        logs.take();
        netlog::write(c.kind, netlog::Level::Warning, "queue record", "CurlNetQueue", 42);

        const auto lines = logs.take();
        EXPECT_EQ(lines.size(), c.line ? 1u : 0u);
        if (c.line && !lines.empty()) {
            EXPECT_THAT(lines[0], HasSubstr("CurlNetQueue(42)] queue record"));
        }

        const auto after = crumbs();
        ASSERT_EQ(after.size(), crumbsBefore + (c.crumb ? 1 : 0));
        if (c.crumb) {
            EXPECT_EQ(after.back().category, "network");
            EXPECT_EQ(after.back().type, "default");
            EXPECT_EQ(after.back().level, "warning");
            EXPECT_THAT(after.back().message, HasSubstr("CurlNetQueue(42)] queue record"));
        }

        ASSERT_EQ(client.events.size(), c.event ? 1u : 0u);
        if (c.event) {
            EXPECT_EQ(client.events[0].first, sentry::Level::Warning);
            EXPECT_THAT(client.events[0].second, HasSubstr("CurlNetQueue(42)] queue record"));
        }
    }
}

TEST_F(NetLogRecords, ABreadcrumbMayCarryALogLineOfAnotherLevel)
{
    const std::size_t crumbsBefore = crumbs().size();
    logs.take();
    netlog::breadcrumb(netlog::Level::Info, netlog::Level::Warning, "handler said no", "NetQueue", 9);
    const auto lines = logs.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], HasSubstr("[Warning: "));
    EXPECT_THAT(lines[0], HasSubstr("NetQueue(9)] handler said no"));
    const auto after = crumbs();
    ASSERT_EQ(after.size(), crumbsBefore + 1);
    EXPECT_EQ(after.back().level, "info");
    EXPECT_EQ(after.back().category, "network");
}

TEST_F(NetLogRecords, EventWithoutLogLineIsSanitizedToo)
{
    util::StringSanitizer::getInstance().lock()->add("queue-secret-31415");
    netlog::report(netlog::Level::Error, "seek failed for queue-secret-31415", "CurlNetQueue", 7);
    ASSERT_EQ(client.events.size(), 1u);
    EXPECT_EQ(client.events[0].second, "[Error: CurlNetQueue(7)] seek failed for ...");
}

} // namespace
