#pragma once
// The crash-report events a manifest reader leaves, and the table checks of the reader tests.
#include "log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace updatingtest {

// The texts of the crash-report events, in order; each must also have been logged as a line.
inline std::vector<std::string> reportedEvents(const testsupport::LogCapture& log) {
    std::vector<std::string> events;
    for (const auto& record : log.records()) {
        if (record.kind != testsupport::LogCapture::Kind::Event) continue;
        events.push_back(record.text);
    }
    for (const std::string& text : events)
        if (log.count(text, testsupport::LogCapture::Kind::Line) == 0)
            events.push_back("<no Error line for: " + text + ">");
    return events;
}

struct Rejection {
    std::string text;
    std::vector<std::string> reports;  // each after the reader's prefix
};

// Each text is rejected as a whole, with exactly these reports in this order.
template <class Parse>
void expectRejections(Parse parse, const std::string& prefix, const std::vector<Rejection>& cases) {
    for (const Rejection& c : cases) {
        testsupport::LogCapture log(testsupport::LogCapture::CrashReports::On);
        EXPECT_FALSE(parse(c.text).has_value()) << c.text;
        std::vector<std::string> expected;
        for (const std::string& r : c.reports)
            expected.push_back(prefix + r);
        EXPECT_EQ(reportedEvents(log), expected) << c.text;
    }
}

// Each text is not JSON: rejected with one report, whose location is the reader's root.
template <class Parse>
void expectNotJson(Parse parse, const std::string& prefix, const std::vector<std::string>& texts) {
    for (const std::string& text : texts) {
        testsupport::LogCapture log(testsupport::LogCapture::CrashReports::On);
        EXPECT_FALSE(parse(text).has_value()) << text;
        const auto events = reportedEvents(log);
        ASSERT_EQ(events.size(), 1u) << text;
        EXPECT_EQ(events[0].rfind(prefix, 0), 0u) << events[0];
    }
}

}  // namespace updatingtest
