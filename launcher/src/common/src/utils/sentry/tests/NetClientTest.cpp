// The networked crash-report client over a fake request queue that keeps the enqueued requests;
// each test plays the service by filling a request's outcome and calling its handler.
#include "FakeNetQueue.h"
#include "net/NetHandler.h"
#include "utils/reflection/Json.h"
#include "utils/sentry/BreadcrumbLog.h"
#include "utils/sentry/NetClient.h"
#include "RetainedClient.h"
#include "utils/sentry/ReportLog.h"

#include "log_capture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

using nettest::FakeNetQueue;
using orvane::net::NetHandler;
using orvane::net::NetRequest;
using sentry::Level;
using ::testing::HasSubstr;
using ::testing::Not;

// The first breadcrumb whose message holds `text`, or null.
const sentry::details::SentryBreadCrumb* findCrumb(const sentry::details::SentryMessage& event,
                                                   const std::string& text) {
    // Breadcrumbs lie under the single key "values", which is absent while there are none. The
    // returned pointer leads into `event` and must not outlive it.
    const auto values = event.breadcrumbs.find("values");
    if (values == event.breadcrumbs.end()) return nullptr;
    for (const auto& crumb : values->second)
        if (crumb.message.find(text) != std::string::npos) return &crumb;
    return nullptr;
}

constexpr const char* kKey = "0123456789abcdef0123456789abcdef";

// Gives each test a fresh client over a held fake queue and installs it process-wide, so that the
// log macros reach it; the client installed before is put back afterwards.
class SentryClient : public ::testing::Test {
protected:
    void SetUp() override { previous_ = sentry::setClientForTesting(client.get()); }
    void TearDown() override { sentry::setClientForTesting(previous_); }

    static std::unique_ptr<sentry::NetClient> makeClient(const std::string& host, FakeNetQueue*& queue) {
        auto fake = std::make_unique<FakeNetQueue>(FakeNetQueue::Hold);
        // The raw pointer is taken before ownership moves into the client, and is valid only while
        // that client lives.
        queue = fake.get();
        return std::make_unique<sentry::NetClient>("launcher-bootstrap@1.2.3", host, "1234567", kKey, std::move(fake));
    }

    // Plays the service's answer to a request and returns what the handler decided.
    static NetHandler::FinishAction answer(NetRequest& request, NetRequest::Status status, int code,
                                           std::map<std::string, std::string> headers = {},
                                           const std::string& body = "") {
        // The outcome must be filled in before onComplete, which reads it from the request. The
        // handler runs on the test's thread here, not on the queue's worker.
        request.response.status = status;
        request.response.responseCode = code;
        request.response.responseHeaders = std::move(headers);
        auto handler = request.getHandler();
        // An empty body stands for an answer without data: onData is not called at all.
        if (!body.empty()) {
            EXPECT_EQ(handler->onData(&request, body.data(), body.size()), NetHandler::Continue);
        }
        return handler->onComplete(&request);
    }

    std::shared_ptr<NetRequest> sendOne(const std::string& text = "download failed") {
        // Comparing the count before and after proves that the report made exactly one request,
        // which is then the last in the list.
        const std::size_t before = queue->sent().size();
        SENTRY_REPORT(Error) << text;
        auto sent = queue->sent();
        EXPECT_EQ(sent.size(), before + 1);
        return sent.empty() ? nullptr : sent.back();
    }

    // The lines logged since the last take, without those of the fake queue's worker, which
    // reports its start at any moment.
    std::vector<std::string> clientLines() {
        std::vector<std::string> lines = logs.take();
        std::erase_if(lines, [](const std::string& line) { return line.find("] NetQueue: ") != std::string::npos; });
        return lines;
    }

    // Taking the lines empties the capture, so a second call sees only what was logged since;
    // check two texts of one step from a single take.
    bool lineWith(const std::string& text) {
        for (const std::string& line : logs.take())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    testsupport::LogCapture logs;
    // Must be declared before `client`: that member's initialiser writes this pointer through
    // makeClient, and a later declaration would reset it to null.
    FakeNetQueue* queue = nullptr;
    std::unique_ptr<sentry::NetClient> client = makeClient("sentry.tundrel.test", queue);
    sentry::Client* previous_ = nullptr;
};

TEST(SentryDsn, AddressPartsAndValidity) {
    const sentry::Dsn dsn(kKey, "sentry.tundrel.test", "1234567");
    EXPECT_EQ(dsn.scheme, "https");
    EXPECT_EQ(dsn.baseUrl, "https://sentry.tundrel.test");
    EXPECT_EQ(dsn.storeUrl, "https://sentry.tundrel.test/api/1234567/store/");
    EXPECT_TRUE(dsn.valid);
    // Each of the three parts is left empty in turn; one missing part is enough to make the
    // address invalid.
    EXPECT_FALSE(sentry::Dsn("", "h", "1").valid);
    EXPECT_FALSE(sentry::Dsn("k", "", "1").valid);
    EXPECT_FALSE(sentry::Dsn("k", "h", "").valid);
}

TEST(SentryAuth, HeaderValue) {
    EXPECT_EQ(sentry::makeAuthHeader(kKey, sentry::kClientIdentifier),
              "Sentry sentry_version=7, sentry_key=0123456789abcdef0123456789abcdef, "
              "sentry_client=sentry-light-native/0.1");
}

TEST_F(SentryClient, ReportBecomesOneSignedRequestWithTheEventAndItsBreadcrumbs) {
    SENTRY_LOG(Info, Network) << "before the failure";
    // Must stand directly above the report: the culprit checked below contains the report's line
    // number.
    const int line = __LINE__ + 1;
    SENTRY_REPORT(Error) << "download failed";
    ASSERT_EQ(queue->sent().size(), 1u);
    auto request = queue->sent().front();
    EXPECT_EQ(request->method, NetRequest::POST);
    EXPECT_EQ(request->url, "https://sentry.tundrel.test/api/1234567/store/");
    EXPECT_EQ(request->userAgent, "sentry-light-native/0.1");
    EXPECT_EQ(request->timeoutMs, 20000);
    const std::map<std::string, std::string> headers = {
        {"Content-Type", "application/json"},
        {"X-Sentry-Auth",
         "Sentry sentry_version=7, sentry_key=" + std::string(kKey) + ", sentry_client=sentry-light-native/0.1"}};
    // Compares the whole map, so an additional header fails the test as well as a missing or
    // changed one.
    EXPECT_EQ(request->headers, headers);

    sentry::details::SentryMessage event;
    reflection::json::ErrorContext context([] { return std::string("event"); });
    // Fatal on failure, because the checks below would otherwise compare fields that were never
    // filled.
    ASSERT_TRUE(reflection::json::readText(event, request->body, context)) << request->body;
    const std::string culprit = "NetClientTest.cpp(" + std::to_string(line) + ")";
    EXPECT_EQ(event.culprit, culprit);
    EXPECT_EQ(event.message, culprit + " download failed");
    EXPECT_EQ(event.level, "error");
    EXPECT_EQ(event.release, "launcher-bootstrap@1.2.3");
    // 12 digits, a fixed 4 and 19 more make 32: a version 4 UUID without hyphens, whose 13th digit
    // is the version.
    EXPECT_TRUE(std::regex_match(event.event_id, std::regex("[0-9a-f]{12}4[0-9a-f]{19}"))) << event.event_id;
    // The queue's own records leave breadcrumbs too (its worker's start, at any moment).
    const auto* crumb = findCrumb(event, "before the failure");
    ASSERT_NE(crumb, nullptr) << request->body;
    EXPECT_EQ(crumb->category, "network");
    // jsoncpp's default writer: tab indentation, members ordered by key.
    EXPECT_EQ(request->body.rfind("{\n\t\"breadcrumbs\"", 0), 0u) << request->body;
}

TEST_F(SentryClient, RegisteredSecretIsScrubbedFromMessageAndCulprit) {
    sentry::addToDisallowList("hunter22secret");
    auto request = sendOne("token hunter22secret refused");
    ASSERT_TRUE(request);
    // Searches the whole body, so the secret may not turn up in a breadcrumb or any other field
    // either.
    EXPECT_THAT(request->body, Not(HasSubstr("hunter22secret")));
    EXPECT_THAT(request->body, HasSubstr("token ... refused"));
}

TEST_F(SentryClient, InvalidDsnSendsNothingButCollectsBreadcrumbs) {
    FakeNetQueue* emptyQueue = nullptr;
    // The empty host makes the DSN invalid, so sendEvent returns at its first condition.
    auto silent = makeClient("", emptyQueue);
    sentry::setClientForTesting(silent.get());
    SENTRY_LOG(Warning, Update) << "kept";
    SENTRY_REPORT(Error) << "dropped";
    EXPECT_TRUE(emptyQueue->sent().empty());
    // The snapshot is a temporary that lives to the end of this statement; the pointer into it is
    // only compared with null.
    EXPECT_NE(findCrumb(silent->eventSnapshot(), "kept"), nullptr);
}

struct BackoffCase {
    const char* name;
    int code;
    std::map<std::string, std::string> headers;
    std::int64_t seconds;  // -1: the back-off is left as it was
    const char* logged;
};

// The fixture is built anew for each case, so every case starts with a back-off of 0.
class SentryBackoff : public SentryClient, public ::testing::WithParamInterface<BackoffCase> {};
// GoogleTest's messages name a case, never dump its bytes.
void PrintTo(const BackoffCase& c, std::ostream* os) {
    *os << c.name;
}

TEST_P(SentryBackoff, AnswerSetsTheBackoff) {
    const BackoffCase& c = GetParam();
    auto request = sendOne();
    ASSERT_TRUE(request);
    // Drops the lines of the sending itself, so that the check at the end sees only what the
    // answer logged.
    logs.take();
    // The handler reads the clock somewhere between the two readings, so for 3 seconds the stored
    // end lies from before + 3000 to after + 3000.
    const std::int64_t before = sentry::details::nowMs();
    EXPECT_EQ(answer(*request, NetRequest::Failed, c.code, c.headers), NetHandler::Failed);
    const std::int64_t after = sentry::details::nowMs();
    if (c.seconds < 0) {
        // 413 and 500 must leave the start value alone, even when a retry-after header comes with
        // them.
        EXPECT_EQ(client->backoffUntil.load(), 0);
    } else {
        EXPECT_GE(client->backoffUntil.load(), before + c.seconds * 1000);
        EXPECT_LE(client->backoffUntil.load(), after + c.seconds * 1000);
    }
    EXPECT_TRUE(lineWith(c.logged)) << c.logged;
}

// The values cover rounding to the nearest second (2.6 to 3, 0.4 to 0), the default of 60 for a
// missing or empty header, and the upper clamp: 1'000'000'000 s times 1000 is 10^12 ms, well
// within 64 bits. The 413 case carries a header to show that it is ignored there.
INSTANTIATE_TEST_SUITE_P(
    Answers, SentryBackoff,
    ::testing::Values(
        BackoffCase{"TooManyRoundsUp",
                    429,
                    {{"retry-after", "2.6"}},
                    3,
                    "Rate limiting activated (429). Instructed to back off for 3 seconds."},
        BackoffCase{"TooManyRoundsDown", 429, {{"retry-after", "0.4"}}, 0, "back off for 0 seconds."},
        BackoffCase{"UnavailableWithoutHeader",
                    503,
                    {},
                    60,
                    "Rate limiting activated (503). Instructed to back off for 60 seconds."},
        BackoffCase{"EmptyValue", 429, {{"retry-after", ""}}, 60, "back off for 60 seconds."},
        BackoffCase{"HeaderNameWithCapitals", 503, {{"Retry-After", "5"}}, 5, "back off for 5 seconds."},
        BackoffCase{
            "DateReadsAsZero", 429, {{"retry-after", "Wed, 21 Oct 2015 07:28:00 GMT"}}, 0, "back off for 0 seconds."},
        BackoffCase{
            "HugeValueIsClamped", 429, {{"retry-after", "1e300"}}, 1'000'000'000, "back off for 1000000000 seconds."},
        BackoffCase{"PayloadTooLarge", 413, {{"retry-after", "5"}}, -1, "Payload too large response."},
        BackoffCase{"OtherFailure", 500, {}, -1, "] 500 "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SentryClient, WhileBackingOffNoRequestIsMadeAndNothingLogged) {
    client->backOffFor(30);
    EXPECT_TRUE(client->backingOff());
    // A little of the 30000 ms has already gone by; the bound leaves a second for that.
    EXPECT_GT(client->remainingBackoffMs(), 29000);
    logs.take();
    // self() turns the temporary into an lvalue to stream into.
    sentry::ReportLog(Level::Error, __FILE__, __LINE__).self() << "held back";  // no log line of its own
    EXPECT_TRUE(queue->sent().empty());
    // The fake queue's worker may log at any moment, hence the filtered lines and not the raw
    // capture.
    EXPECT_TRUE(clientLines().empty());

    client->clearBackoff();
    EXPECT_FALSE(client->backingOff());
    EXPECT_EQ(client->remainingBackoffMs(), 0);
    // Checks by itself that a request is made again.
    sendOne();
}

TEST_F(SentryClient, AnswerArrivingWhileBackingOffAbortsTheTransfer) {
    // Both requests must be made before the first answer, since afterwards sendEvent would drop
    // the second.
    auto first = sendOne();
    auto second = sendOne();
    ASSERT_TRUE(first && second);
    const std::string data = "{";
    // No back-off yet, so the first chunk passes without an abort; this shows that the later abort
    // comes from the other request's answer.
    EXPECT_EQ(second->getHandler()->onData(second.get(), data.data(), data.size()), NetHandler::Continue);
    EXPECT_EQ(second->abortRequested.load(), 0);

    // The two handlers share only the client's backoffUntil, through which this 429 reaches the
    // second transfer.
    EXPECT_EQ(answer(*first, NetRequest::Failed, 429, {{"retry-after", "30"}}), NetHandler::Failed);
    EXPECT_EQ(second->getHandler()->onData(second.get(), data.data(), data.size()), NetHandler::Continue);
    EXPECT_EQ(second->abortRequested.load(), 1);
}

TEST_F(SentryClient, StoredEventAnswers) {
    struct Case {
        const char* body;
        NetHandler::FinishAction action;
        const char* logged;  // empty: nothing logged
    };
    // An unknown key is logged but accepted; text that is not JSON and an id of the wrong type
    // both fail the answer, although the transfer itself succeeded.
    const Case cases[] = {
        {R"({"id":"fc6d8c0c43fc4630ad850ee518f1b9d0"})", NetHandler::Done, ""},
        {R"({"id":"x","note":1})", NetHandler::Done, "Unknown key"},
        {"not json", NetHandler::Failed, "Deserialization failed"},
        {R"({"id":5})", NetHandler::Failed, "Deserialization failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        auto request = sendOne();
        ASSERT_TRUE(request);
        // The report writes a log line of its own, which would break the case that expects none.
        logs.take();
        EXPECT_EQ(answer(*request, NetRequest::Success, 200, {}, c.body), c.action);
        const auto lines = clientLines();
        if (*c.logged == '\0') {
            EXPECT_TRUE(lines.empty());
        } else {
            // One match is enough, as a failed conversion logs the single mapping errors as well
            // as the final line.
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                    [&](const std::string& l) { return l.find(c.logged) != std::string::npos; }));
        }
    }
    // Successful transfers never set a back-off, not even those whose body could not be read.
    EXPECT_EQ(client->backoffUntil.load(), 0);
}

TEST(SentryInit, SecondCallKeepsTheClientAndAddsThePlatformTagsAgain) {
    // With no client installed, the first init below has to create one.
    sentry::Client* previous = sentry::setClientForTesting(nullptr);
    sentry::init("launcher-bootstrap@1.0.0", "", "1234567", kKey);  // empty host: never sends
    sentry::Client* first = sentry::currentClient();
    ASSERT_NE(dynamic_cast<sentry::NetClient*>(first), nullptr);
    sentry::init("launcher-bootstrap@2.0.0", "other.tundrel.test", "1", kKey);
    EXPECT_EQ(sentry::currentClient(), first);
    const auto event = first->eventSnapshot();
    // The second call's release and host are ignored along with the client it would have made.
    EXPECT_EQ(event.release, "launcher-bootstrap@1.0.0");
    std::vector<std::string> keys;
    for (const auto& tag : event.tags)
        keys.push_back(tag.at(0));
    // Tags are appended, not replaced by key, so two calls leave each of the three twice, in call
    // order.
    EXPECT_EQ(keys, (std::vector<std::string>{"platform", "platform_version", "platform_arch", "platform",
                                              "platform_version", "platform_arch"}));
    // Ties this test to Linux, as the value comes from the running platform.
    EXPECT_EQ(event.tags.at(0).at(1), "Linux");
    sentrytest::retainClient(sentry::setClientForTesting(previous));  // it lives on, as in the program
}

}  // namespace

namespace {

// The end of the process: an answered event costs no wait, an unanswered one is dropped after the
// wait, and nothing is sent afterwards.
TEST_F(SentryClient, FinishSendingWaitsOnlyForEventsInFlight) {
    std::shared_ptr<NetRequest> answered = sendOne("answered");
    ASSERT_NE(answered, nullptr);
    // Makes the completion future ready without going through the handler. The next sendEvent then
    // removes it from inFlight, so only the held request is left to wait for.
    answered->complete();
    std::shared_ptr<NetRequest> held = sendOne("held");
    ASSERT_NE(held, nullptr);
    // False because the held request stays open past the 20 ms; the long second limit leaves the
    // worker ample time to stop.
    EXPECT_FALSE(client->finishSending(std::chrono::milliseconds(20), std::chrono::seconds(60)));
    EXPECT_TRUE(lineWith("Crash reports not answered in time are dropped: 1"));
    SENTRY_REPORT(Error) << "after the end";
    // Still the two from before: the third report met the finished flag and made no request.
    EXPECT_EQ(queue->sent().size(), 2u);
}

TEST(SentryFinish, AnsweredEventsAndAStoppedWorkerGiveTrue) {
    auto fake = std::make_unique<FakeNetQueue>(FakeNetQueue::Hold);
    FakeNetQueue* queue = fake.get();
    // Lives on the stack, so the previous client has to be installed again before this scope ends.
    sentry::NetClient client("launcher-bootstrap@1.2.3", "sentry.tundrel.test", "1234567", kKey, std::move(fake));
    sentry::Client* previous = sentry::setClientForTesting(&client);
    SENTRY_REPORT(Error) << "one";
    ASSERT_EQ(queue->sent().size(), 1u);
    // Without this the call below would use up its full 60 s and return false.
    queue->sent()[0]->complete();
    // Both times are upper limits: with the event answered, only the worker's stop is left to wait
    // for.
    EXPECT_TRUE(sentry::finishSending(std::chrono::seconds(60), std::chrono::seconds(60)));
    sentry::setClientForTesting(previous);
    // The cast to NetClient gives null here, so the result is true even with no time allowed.
    EXPECT_TRUE(sentry::finishSending(std::chrono::seconds(0), std::chrono::seconds(0)));  // a plain client
}

}  // namespace
