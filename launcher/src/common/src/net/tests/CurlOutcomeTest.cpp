// The transfer outcome rules and the libcurl callbacks, called directly (libcurl is not loaded:
// none of them needs it). Each case checks the status, the error text and the exact records.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "RecordingHandler.h"
#include "net/CurlTransfer.h"
#include "net/CurlTransferOutcome.h"
#include "log_capture.h"

namespace {

using namespace orvane::net;
using Kind = testsupport::LogCapture::Kind;

// One record as the capture sees it; the level is the header name ("Info").
struct Record {
    Kind kind;
    std::string level;
    std::string text;
    // Compares kind, level and text together, so comparing two vectors of records also fixes their
    // order and their count.
    bool operator==(const Record&) const = default;
};

// gtest finds this operator through the namespace of Record and prints it when a comparison fails.
// The kind appears as its number.
std::ostream& operator<<(std::ostream& out, const Record& r) {
    return out << "{" << static_cast<int>(r.kind) << "," << r.level << ",\"" << r.text << "\"}";
}

// The records of one statement: a line; a breadcrumb beside its line; an event beside its line;
// an event without a line.
std::vector<Record> line(const std::string& level, const std::string& text) {
    return {{Kind::Line, level, text}};
}
std::vector<Record> crumb(const std::string& level, const std::string& text) {
    // The breadcrumb stands before its line because the vectors are compared in order. reportLog()
    // puts its event first for the same reason.
    return {{Kind::Breadcrumb, level, text}, {Kind::Line, level, text}};
}
std::vector<Record> reportLog(const std::string& level, const std::string& text) {
    return {{Kind::Event, level, text}, {Kind::Line, level, text}};
}
std::vector<Record> report(const std::string& level, const std::string& text) {
    return {{Kind::Event, level, text}};
}

std::vector<Record> operator+(std::vector<Record> first, const std::vector<Record>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Every line, breadcrumb and event since the last take().
class Records {
public:
    // Copies the capture's whole list and returns only what lies past the mark left by the
    // previous call. A second call with nothing logged in between gives an empty vector, which is
    // how the tests show that a call stays silent.
    std::vector<Record> take() {
        const auto all = capture.records();
        std::vector<Record> out;
        for (size_t i = taken; i < all.size(); ++i)
            out.push_back({all[i].kind, all[i].level, all[i].text});
        // The mark is the size of the copied list, not of the live capture. A record arriving
        // after the copy is therefore left for the next take().
        taken = all.size();
        return out;
    }

private:
    testsupport::LogCapture capture{testsupport::LogCapture::CrashReports::On};
    size_t taken = 0;
};

const char* const kUrl = "http://outcome.test/file";

// The smallest action the functions under test accept: a GET request with an address and no
// handler. Tests that need a handler, a body or another method set it on the request afterwards.
struct Transfer {
    Transfer() {
        action.request = std::make_shared<NetRequest>(NetRequest::GET, kUrl, "");
        // This value comes back in the verbose case below, as "Timeout override in msec: 700".
        action.request->timeoutMs = 700;
    }
    CurlNetQueueAction action;
};

TEST(CurlOutcome, ClassifiesEachResultWithItsRecords) {
    const std::string failed = "NetQueue: Action failed with result \"";
    // The text spells out 15 s, while the loop below rewinds the clock by kStallSeconds. Whoever
    // changes that constant must look at this text and at stallText too.
    const std::string stalled = std::string("NetQueue: Action stalled, no byte moved for 15 s: ") + kUrl;
    const char* const stallText = "No byte moved for 15 s";
    struct Case {
        CURLcode result;
        const char* curlText;
        long responseCode;
        bool verbose;
        NetRequest::Status status;
        // What classifyTransfer() must store in its last argument. Of the cases here only
        // CURLE_SSL_CONNECT_ERROR expects true, and that one logs nothing.
        bool tls;
        std::vector<Record> records;
        // stallFlag: the stall check ended the attempt; silent: nothing moved for the stall time;
        // errorText: what a stall gives instead of libcurl's text.
        bool stallFlag = false;
        bool silent = false;
        const char* errorText = nullptr;
    };
    // The result code alone does not decide. CURLE_COULDNT_CONNECT comes three times and gives
    // TimedOut, DnsFailure or Failed depending on libcurl's text. With CURLE_OK the HTTP code
    // decides: 399 is still a success and 400 a failure, and neither writes a record.
    const Case cases[] = {
        {CURLE_OK, "", 200, false, NetRequest::Success, false, {}},
        {CURLE_OK, "", 399, false, NetRequest::Success, false, {}},
        {CURLE_OK, "", 400, false, NetRequest::Failed, false, {}},
        {CURLE_OK, "", 404, false, NetRequest::Failed, false, {}},
        {CURLE_OPERATION_TIMEDOUT, "Operation timed out after 700 ms", 0, false, NetRequest::TimedOut, false,
         crumb("Info", std::string("NetQueue: Action timed out: ") + kUrl)},
        {CURLE_OPERATION_TIMEDOUT, "Operation timed out after 700 ms", 0, true, NetRequest::TimedOut, false,
         crumb("Info", std::string("NetQueue: Action timed out: ") + kUrl) +
             line("Info", "\tTimeout override in msec: 700")},
        {CURLE_COULDNT_CONNECT, "Failed to connect: Connection timed out", 0, false, NetRequest::TimedOut, false,
         crumb("Info", std::string("NetQueue: Action timed out: ") + kUrl)},
        {CURLE_COULDNT_CONNECT, "x Could not contact DNS servers", 0, false, NetRequest::DnsFailure, false,
         crumb("Info", std::string("NetQueue: Failed to contact DNS servers: ") + kUrl)},
        {CURLE_COULDNT_CONNECT, "Connection refused", 0, false, NetRequest::Failed, false,
         reportLog("Error", failed + "Connection refused\" (7) : " + kUrl)},
        {CURLE_COULDNT_RESOLVE_HOST, "Could not resolve host: outcome.test", 0, false, NetRequest::DnsFailure, false,
         crumb("Info", std::string("NetQueue: Failed to contact DNS servers: ") + kUrl)},
        {CURLE_RECV_ERROR, "Could not contact DNS servers", 0, false, NetRequest::DnsFailure, false,
         crumb("Info", std::string("NetQueue: Failed to contact DNS servers: ") + kUrl)},
        {CURLE_ABORTED_BY_CALLBACK, "Callback aborted", 0, false, NetRequest::Aborted, false,
         crumb("Info", std::string("NetQueue: Action aborted: ") + kUrl)},
        {CURLE_WRITE_ERROR, "Failure writing output to destination", 200, false, NetRequest::Failed, false,
         reportLog("Warning", std::string("NetQueue: Action failed in handler write: ") + kUrl)},
        {CURLE_SSL_CONNECT_ERROR, "SSL connect error", 0, false, NetRequest::Failed, true, {}},
        // Not https: without an easy handle no redirect was counted, so the address itself.
        {CURLE_UNSUPPORTED_PROTOCOL, "Protocol \"http\" not supported or disabled in libcurl", 0, false,
         NetRequest::Failed, false,
         crumb("Error", std::string("NetQueue: Refused an address that is not https: ") + kUrl)},
        {CURLE_PEER_FAILED_VERIFICATION, "SSL certificate problem: self-signed certificate", 0, false,
         NetRequest::Failed, false,
         reportLog("Error", failed + "SSL certificate problem: self-signed certificate\" (60) : " + kUrl)},
        // Stalls: the stall check's own abort, and libcurl's time-outs after as long a silence.
        {CURLE_ABORTED_BY_CALLBACK, "Callback aborted", 200, false, NetRequest::TimedOut, false,
         crumb("Warning", stalled), true, true, stallText},
        {CURLE_OPERATION_TIMEDOUT, "Connection timed out after 15001 milliseconds", 0, false, NetRequest::TimedOut,
         false, crumb("Warning", stalled), false, true, stallText},
        {CURLE_OPERATION_TIMEDOUT, "Operation timed out after 30000 ms", 200, true, NetRequest::TimedOut, false,
         crumb("Warning", stalled), false, true, stallText},
        // A silence alone is no stall: the abort was asked for, or another failure came first.
        {CURLE_ABORTED_BY_CALLBACK, "Callback aborted", 0, false, NetRequest::Aborted, false,
         crumb("Info", std::string("NetQueue: Action aborted: ") + kUrl), false, true},
        {CURLE_RECV_ERROR, "Connection reset by peer", 0, false, NetRequest::Failed, false,
         reportLog("Error", failed + "Connection reset by peer\" (56) : " + kUrl), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.result) + " " + c.curlText);
        Transfer transfer;
        // Verbose adds the time-out line to an ordinary time-out only. The verbose stall case
        // expects its breadcrumb and line and nothing more.
        transfer.action.request->verbose = c.verbose;
        transfer.action.stalled = c.stallFlag;
        // Moving the time of the last byte back makes the silence look long enough at once, so no
        // case has to wait for it.
        if (c.silent) transfer.action.lastMoved -= std::chrono::seconds(kStallSeconds);
        // Fills the buffer from which the classification reads libcurl's message. snprintf cuts an
        // overlong text and still ends it with a zero byte.
        std::snprintf(transfer.action.errorBuffer, sizeof(transfer.action.errorBuffer), "%s", c.curlText);
        Records records;
        std::string errorText;
        // Starts as the opposite of the expected value, so a path that forgets to write the flag
        // fails the check.
        bool tls = !c.tls;
        const FailureReason reason = classifyTransfer(c.result, transfer.action, c.responseCode, errorText, tls);
        EXPECT_EQ(statusForReason(reason), c.status);
        // A stall and a plain time-out share the status TimedOut, so the status check above cannot
        // tell them apart. Only the reason can.
        EXPECT_EQ(reason == FailureReason::Stalled, c.errorText != nullptr);
        EXPECT_EQ(tls, c.tls);
        // A stall replaces libcurl's text by its own, a success leaves the text empty, and any
        // other result passes libcurl's text on unchanged.
        EXPECT_EQ(errorText, c.errorText ? c.errorText : c.result == CURLE_OK ? "" : c.curlText);
        EXPECT_EQ(records.take(), c.records);
    }
}

// With logHostOnly the record names outcome.test instead of the full address, so the path /file
// stays out of the log.
TEST(CurlOutcome, LogsTheHostWhenAskedTo) {
    Transfer transfer;
    transfer.action.request->logHostOnly = true;
    Records records;
    std::string errorText;
    bool tls = false;
    classifyTransfer(CURLE_ABORTED_BY_CALLBACK, transfer.action, 0, errorText, tls);
    EXPECT_EQ(records.take(), crumb("Info", "NetQueue: Action aborted: outcome.test"));
}

TEST(CurlOutcome, EveryReasonHasItsStatus) {
    struct Case {
        // Kept as a plain int so that the table can hold values such as -1 and the trace can print
        // them. The cast happens at the call.
        int reason;
        NetRequest::Status status;
        bool warns;
    };
    // Both 9 and -1 give Failed, but only 9 is logged as unknown. The reasons 3 and 8 share the
    // status TimedOut.
    const Case cases[] = {
        {0, NetRequest::Success, false},  {1, NetRequest::Failed, false},  {2, NetRequest::Failed, false},
        {3, NetRequest::TimedOut, false}, {4, NetRequest::Failed, false},  {5, NetRequest::DnsFailure, false},
        {6, NetRequest::Failed, false},   {7, NetRequest::Aborted, false}, {8, NetRequest::TimedOut, false},
        {9, NetRequest::Failed, true},    {-1, NetRequest::Failed, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        Records records;
        EXPECT_EQ(statusForReason(static_cast<FailureReason>(c.reason)), c.status);
        std::vector<Record> expected;
        if (c.warns) expected = crumb("Warning", "Unknown failure reason: " + std::to_string(c.reason));
        EXPECT_EQ(records.take(), expected);
    }
}

TEST(CurlOutcome, SkipsMessagesItCannotUse) {
    // Only the address of this variable is used, as a handle that is not null. No libcurl function
    // may receive it, since it is no real easy handle.
    int someHandle = 0;
    CURLMsg other{};
    other.msg = CURLMSG_NONE;
    other.easy_handle = &someHandle;
    CURLMsg noHandle{};
    noHandle.msg = CURLMSG_DONE;
    CURLMsg done{};
    done.msg = CURLMSG_DONE;
    done.easy_handle = &someHandle;

    Records records;
    // This message has a handle, so only its type can be the cause of the refusal. The next one
    // has the right type and lacks the handle.
    EXPECT_FALSE(checkMessage(other));
    // The line carries the message number, 0 for CURLMSG_NONE, while the event text leaves it out.
    // The second refusal does the same with 1 for CURLMSG_DONE.
    EXPECT_EQ(records.take(),
              crumb("Error", "NetQueue: Unrecognized CURL message: 0") + report("Error", "Unrecognized CURL message"));
    EXPECT_FALSE(checkMessage(noHandle));
    EXPECT_EQ(records.take(), crumb("Error", "NetQueue: CURL message handler called with no handle: 1") +
                                  report("Error", "CURL message handler called with no handle"));
    EXPECT_TRUE(checkMessage(done));
    EXPECT_TRUE(records.take().empty());
}

TEST(CurlCallbacks, SeekStaysInsideTheBodyAndReadFollowsIt) {
    Transfer transfer;
    transfer.action.request->method = NetRequest::PUT;
    transfer.action.request->body = "0123456789";
    CurlNetQueueAction* action = &transfer.action;
    char buffer[16] = {};
    Records records;

    // The end of the body is a valid position: 10 + 0 = 10. A read from there copies nothing and
    // returns 0, which libcurl takes as the end of the upload.
    EXPECT_EQ(seekCallback(action, 0, SEEK_END), CURL_SEEKFUNC_OK);
    EXPECT_EQ(action->readPosition, 10u);
    EXPECT_EQ(readCallback(buffer, 1, sizeof(buffer), action), 0u);

    // From position 4 a read of three bytes gives "456" and leaves the position at 7. Going back 7
    // from there lands exactly on 0, the lowest position allowed.
    EXPECT_EQ(seekCallback(action, 4, SEEK_SET), CURL_SEEKFUNC_OK);
    ASSERT_EQ(readCallback(buffer, 1, 3, action), 3u);
    EXPECT_EQ(std::string(buffer, 3), "456");
    EXPECT_EQ(seekCallback(action, -7, SEEK_CUR), CURL_SEEKFUNC_OK);
    EXPECT_EQ(action->readPosition, 0u);
    // The buffer has room for 16 bytes, but only the 10 of the body are copied and counted.
    EXPECT_EQ(readCallback(buffer, 1, sizeof(buffer), action), 10u);
    EXPECT_TRUE(records.take().empty());

    struct Bad {
        curl_off_t offset;
        int origin;
        std::vector<Record> records;
    };
    // The logged number is the position the seek would have reached, not the offset passed in: one
    // past the end of ten bytes is 11. For a wrong origin the origin itself is logged.
    const Bad bad[] = {
        {-1, SEEK_SET,
         crumb("Error", "NetQueue: CURL seek callback out of bounds: -1 size: 10") +
             report("Error", "NetQueue: CURL seek callback out of bounds.")},
        {1, SEEK_END,
         crumb("Error", "NetQueue: CURL seek callback out of bounds: 11 size: 10") +
             report("Error", "NetQueue: CURL seek callback out of bounds.")},
        {0, 7,
         crumb("Error", "NetQueue: CURL seek callback got invalid origin value: 7") +
             report("Error", "NetQueue: CURL seek callback got invalid origin value.")},
    };
    // A position that is neither 0 nor the end shows whether a refused seek has moved it. It must
    // still be 3 after each of the bad calls.
    seekCallback(action, 3, SEEK_SET);
    for (const auto& b : bad) {
        SCOPED_TRACE(b.records.front().text);
        EXPECT_EQ(seekCallback(action, b.offset, b.origin), CURL_SEEKFUNC_FAIL);
        EXPECT_EQ(action->readPosition, 3u);
        EXPECT_EQ(records.take(), b.records);
    }
}

// Each callback needs its own failure value. For write and header it is a count other than the
// bytes offered; read must return the abort code, because 0 would mean a finished body; for
// progress any value but 0 ends the transfer.
TEST(CurlCallbacks, WithoutAnActionEveryCallbackFails) {
    char data[4] = "abc";
    EXPECT_EQ(writeCallback(data, 1, 3, nullptr), std::numeric_limits<size_t>::max());
    EXPECT_EQ(readCallback(data, 1, 3, nullptr), static_cast<size_t>(CURL_READFUNC_ABORT));
    EXPECT_EQ(seekCallback(nullptr, 0, SEEK_SET), CURL_SEEKFUNC_FAIL);
    EXPECT_EQ(headerCallback(data, 1, 3, nullptr), std::numeric_limits<size_t>::max());
    EXPECT_EQ(progressCallback(nullptr, 0, 0, 0, 0), 1);
    Transfer transfer;
    // Here the action is valid and only the data pointer is null, which must fail the same way.
    EXPECT_EQ(headerCallback(nullptr, 1, 3, &transfer.action), std::numeric_limits<size_t>::max());
}

TEST(CurlCallbacks, DataAndProgressReachTheHandlerUntilAborted) {
    Transfer transfer;
    CurlNetQueueAction* action = &transfer.action;
    char data[] = "chunk";
    // No handler: the bytes are taken and dropped.
    EXPECT_EQ(writeCallback(data, 1, 5, action), 5u);
    EXPECT_EQ(progressCallback(action, 100, 10, 50, 5), 0);

    struct Refusing : nettest::RecordingHandler {
        // The handler answers with the number 7, and writeCallback() must turn that into a failed
        // write instead of counting the chunk as taken.
        WriteAction onData(NetRequest*, const char*, size_t) override { return static_cast<WriteAction>(7); }
    };
    auto handler = std::make_shared<Refusing>();
    transfer.action.request->setHandler(handler);
    EXPECT_EQ(writeCallback(data, 1, 5, action), std::numeric_limits<size_t>::max());
    EXPECT_EQ(progressCallback(action, 100, 10, 50, 5), 0);
    // Download and upload are added together: 10 + 5 bytes moved out of 100 + 50.
    EXPECT_EQ(handler->lastProgress.load(), 15);
    EXPECT_EQ(handler->lastTotal.load(), 150);

    transfer.action.request->abortRequested = 1;
    // The abort request is looked at before the handler is told. The call passes 20 received
    // bytes, yet the handler keeps 15 from the call before and never sees 25.
    EXPECT_EQ(progressCallback(action, 100, 20, 50, 5), 1);
    EXPECT_EQ(handler->lastProgress.load(), 15);
}

TEST(CurlCallbacks, AnAttemptFailsOnceNothingMovedForTheStallTime) {
    using Clock = std::chrono::steady_clock;
    const Clock::duration stall = std::chrono::seconds(kStallSeconds);
    const Clock::duration ms = std::chrono::milliseconds(1);
    Transfer transfer;
    CurlNetQueueAction& action = transfer.action;
    // The steps count from the action's own start time and pass the time in, so the limit is
    // tested to the millisecond without sleeping.
    const Clock::time_point start = action.lastMoved;
    struct Step {
        curl_off_t moved;  // received and sent so far
        Clock::duration at;
        bool fails;
    };
    // The clock restarts at each change of the count, never by the passing time alone.
    const Step steps[] = {
        {0, stall - ms, false},
        {700, stall + 3 * stall / 2, false},
        {700, 2 * stall + 3 * stall / 2 - ms, false},
        {700, 2 * stall + 3 * stall / 2, true},
    };
    // With a stall time of 15 s the steps lie at 14.999, 37.5, 52.499 and 52.5 s. At 37.5 s the
    // count has changed from 0 to 700, so the clock restarts there. The last step comes exactly 15
    // s later, which already fails.
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.moved) + " at " + std::to_string(step.at / ms) + " ms");
        EXPECT_EQ(action.noteProgress(step.moved, start + step.at), step.fails);
        EXPECT_EQ(action.stalled, step.fails);
    }

    // Through the callback: a header line restarts the clock; after the stall time the callback
    // ends the transfer without passing progress on.
    Transfer quiet;
    auto handler = std::make_shared<nettest::RecordingHandler>();
    quiet.action.request->setHandler(handler);
    // The clock is moved back by the full stall time. Without the header line in between, the
    // progress call below would end the transfer although its counts are zero.
    quiet.action.lastMoved -= stall;
    std::string line = "HTTP/1.1 200 OK\r\n";
    EXPECT_EQ(headerCallback(line.data(), 1, line.size(), &quiet.action), line.size());
    EXPECT_EQ(progressCallback(&quiet.action, 0, 0, 0, 0), 0);
    quiet.action.lastMoved -= stall;
    // The total of 100 is there to be noticed: had the callback told the handler before ending the
    // transfer, lastTotal would no longer be 0.
    EXPECT_EQ(progressCallback(&quiet.action, 100, 0, 0, 0), 1);
    EXPECT_TRUE(quiet.action.stalled);
    EXPECT_EQ(handler->lastTotal.load(), 0);
}

TEST(CurlCallbacks, HeaderLinesNeedAColonAndABlank) {
    Transfer transfer;
    // Takes the line by value because the callback wants a writable char pointer. Lines that are
    // not stored must also be reported as fully consumed, since any other count makes libcurl fail
    // the transfer.
    auto feed = [&](std::string line) {
        EXPECT_EQ(headerCallback(line.data(), 1, line.size(), &transfer.action), line.size()) << line;
    };
    feed("HTTP/1.1 200 OK\r\n");
    feed("Content-Type: text/plain\r\n");
    feed("X-Tight:value\r\n");
    feed("X-Twice: one\r\n");
    feed("X-Twice: two\r\n");
    feed("\r\n");
    // The whole map is compared, so the status line, the line without a blank after its colon and
    // the empty last line must leave no entry. Of a repeated name the last value stays, and the
    // line end is not part of a value.
    const std::map<std::string, std::string> expected{{"Content-Type", "text/plain"}, {"X-Twice", "two"}};
    EXPECT_EQ(transfer.action.request->response.responseHeaders, expected);
}

}  // namespace
