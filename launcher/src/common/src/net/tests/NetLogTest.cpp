// The request queue's records: each file's fixed log name, breadcrumbs of category "network"
// beside their lines, and crash-report events without a line, sanitized all the same.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "FakeNetQueue.h"
#include "log_capture.h"
#include "net/CurlTransfer.h"
#include "net/CurlTransferOutcome.h"
#include "utils/logging/StringSanitizer.h"

namespace {

using namespace orvane::net;
using testsupport::LogCapture;

// The level must open the record, since rfind with position 0 only tests the prefix. The file name
// is searched with a leading space and a trailing parenthesis, so that " NetQueue(" does not also
// match a record headed " CurlNetQueue(".
bool hasHeader(const LogCapture::Record& record, const std::string& level, const std::string& file) {
    return record.whole.rfind("[" + level + ": ", 0) == 0 && record.whole.find(" " + file + "(") != std::string::npos;
}

TEST(NetLogRecords, QueueRecordsCarryTheNameNetQueue) {
    LogCapture log(LogCapture::CrashReports::On);
    {
        // The inner scope destroys the queue before any record is looked up.
        nettest::FakeNetQueue queue;
        queue.start();
    }
    const auto line = log.find("NetQueue: Setting up.");
    ASSERT_TRUE(line.has_value());
    EXPECT_TRUE(hasHeader(*line, "Info", "NetQueue")) << line->whole;
    const auto crumb = log.find("NetQueue: worker thread started.", LogCapture::Kind::Breadcrumb);
    ASSERT_TRUE(crumb.has_value());
    EXPECT_TRUE(hasHeader(*crumb, "Info", "NetQueue")) << crumb->whole;
    EXPECT_EQ(crumb->level, "Info");
    EXPECT_EQ(crumb->category, "network");
}

TEST(NetLogRecords, TransferRecordsCarryTheNameCurlNetQueue) {
    LogCapture log(LogCapture::CrashReports::On);
    // The cast makes a value that the mapping does not know. It falls back to Failed and reports
    // the number, as a log line and as a breadcrumb with the same text.
    EXPECT_EQ(statusForReason(static_cast<FailureReason>(9)), NetRequest::Failed);
    const auto line = log.find("Unknown failure reason: 9");
    const auto crumb = log.find("Unknown failure reason: 9", LogCapture::Kind::Breadcrumb);
    ASSERT_TRUE(line.has_value());
    ASSERT_TRUE(crumb.has_value());
    EXPECT_TRUE(hasHeader(*line, "Warning", "CurlNetQueue")) << line->whole;
    EXPECT_EQ(crumb->level, "Warning");
    EXPECT_EQ(crumb->category, "network");

    CurlNetQueueAction action;
    action.request = std::make_shared<NetRequest>(NetRequest::PUT, "http://log.test/", "");
    // Origin 7 is none of SEEK_SET, SEEK_CUR and SEEK_END (0, 1, 2), so the callback refuses it.
    // It reports twice: an event with a fixed text, and a line that adds the number.
    EXPECT_EQ(seekCallback(&action, 0, 7), CURL_SEEKFUNC_FAIL);
    const auto event = log.find("NetQueue: CURL seek callback got invalid origin value.", LogCapture::Kind::Event);
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->level, "Error");
    EXPECT_TRUE(hasHeader(*event, "Error", "CurlNetQueue")) << event->whole;
    const auto detailed = log.find("NetQueue: CURL seek callback got invalid origin value: 7");
    ASSERT_TRUE(detailed.has_value());
    EXPECT_TRUE(hasHeader(*detailed, "Error", "CurlNetQueue")) << detailed->whole;
    // The event stands alone: no line carries its text.
    EXPECT_EQ(log.count("NetQueue: CURL seek callback got invalid origin value."), 0u);
}

TEST(NetLogRecords, AnEventWithoutALineIsSanitizedToo) {
    // Registered before checkMessage runs, so that the phrase is already known when the record is
    // made. Both expected texts below show it replaced by "...".
    util::StringSanitizer::getInstance().lock()->add("message handler called");
    LogCapture log(LogCapture::CrashReports::On);
    // Zero initialisation leaves easy_handle null, which is the case under test. CURLMSG_DONE has
    // the value 1, the number at the end of the expected line.
    CURLMsg noHandle{};
    noHandle.msg = CURLMSG_DONE;
    EXPECT_FALSE(checkMessage(noHandle));
    const auto events = log.texts(LogCapture::Kind::Event);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], "CURL ... with no handle");
    EXPECT_EQ(log.texts(), std::vector<std::string>{"NetQueue: CURL ... with no handle: 1"});
}

}  // namespace
