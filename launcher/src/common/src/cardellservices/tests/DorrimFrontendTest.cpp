// The hosted-server frontend and payments clients over a queue that completes at once: the
// requests as built, every status mapping, the caches, the path safety, no and stopped queues.
#include "cardellservices/DorrimCaches.h"
#include "cardellservices/DorrimFrontend.h"
#include "cardellservices/DorrimPayments.h"
#include "cardellservices/PathSegments.h"

#include "FakeNetQueue.h"
#include "log_capture.h"

#include <gtest/gtest.h>

namespace {

using io::cardellservices::DorrimPaymentsRequestHeaders;
using io::cardellservices::ServiceError;
using io::cardellservices::ThessenDorrimRequestHeaders;
using nettest::FakeNetQueue;
using orvane::net::NetRequest;
using testsupport::LogCapture;
namespace impl = io::cardellservices::impl;

// Drives the frontend and payments client functions against one fake queue and checks what they
// send, return, log and cache. A test sets the next answer with reply(), calls a client with the
// fixture's headers, waits on the future with get(), then inspects queue->sent(), the captured log
// or a cache. The caches are shared by the whole process and keep failures as well as successes,
// so a test that changes the answer for an address it has already read must clear them first or it
// gets the earlier result back.
const std::string kBase = "https://dorrim.invalid";

class DorrimClients : public ::testing::Test {
protected:
    // Also called by hand inside the loops below, wherever the next round must not be answered
    // from what the last one stored.
    void TearDown() override {
        impl::clearDorrimNetworkCaches();
        impl::clearDorrimPaymentsNetworkCache();
    }
    void reply(int code, std::string body = {}, NetRequest::Status status = NetRequest::Failed) {
        // Codes 1 to 399 always count as a success, whatever status was passed, so reply(204)
        // succeeds. The status argument matters only for other codes: reply(0) and reply(-100)
        // come out as Failed by default. The text "boom" is the error string that the log checks
        // look for after the code.
        queue->reply = {code < 400 && code > 0 ? NetRequest::Success : status, code, std::move(body), "boom"};
    }
    bool anyLine(const std::string& text) const { return logs.contains(text); }

    // Declared first, so it is built before the queue and headers and destroyed after them.
    LogCapture logs{LogCapture::CrashReports::On};
    std::shared_ptr<FakeNetQueue> queue = std::make_shared<FakeNetQueue>(FakeNetQueue::Answer);
    std::shared_ptr<ThessenDorrimRequestHeaders> headers =
        std::make_shared<ThessenDorrimRequestHeaders>("Bearer SECRET-TOKEN", "2.0");
};

// Each case waits for its own future inside the lambda, so the request has been sent by the time
// the queue is inspected. The parsed results are dropped; only the request matters here.
TEST_F(DorrimClients, RequestsAsBuilt) {
    struct Case {
        const char* name;
        std::function<void()> call;
        NetRequest::Method method;
        std::string url;
    };
    // An invitation or subscription id is a single path segment, so its slashes are escaped:
    // "a/../b?c" becomes "a%2F..%2Fb%3Fc" and cannot climb out of /invites/. The worlds suffix is
    // a path, so "12/join me" keeps its slash and only the space changes. Non-ASCII text is
    // escaped byte by byte, which turns the two bytes C3 A9 into "%C3%A9". An empty id leaves the
    // trailing slash in place.
    const std::vector<Case> cases = {
        {"accept", [&] { (void)impl::acceptDorrimInvite(kBase, headers, "i 1", queue).get(); }, NetRequest::PUT,
         kBase + "/invites/accept/i%201"},
        {"reject", [&] { (void)impl::rejectDorrimInvite(kBase, headers, "", queue).get(); }, NetRequest::PUT,
         kBase + "/invites/reject/"},
        {"delete", [&] { (void)impl::deleteDorrimInvite(kBase, headers, "a/../b?c", queue).get(); }, NetRequest::DELETE,
         kBase + "/invites/a%2F..%2Fb%3Fc"},
        {"trial", [&] { (void)impl::getDorrimTrialEligibility(kBase, headers, queue).get(); }, NetRequest::GET,
         kBase + "/trial/"},
        {"pending", [&] { (void)impl::getPendingDorrimInvites(kBase, headers, queue).get(); }, NetRequest::GET,
         kBase + "/invites/pending/"},
        {"worlds", [&] { (void)impl::getDorrimWorlds(kBase, headers, queue, "").get(); }, NetRequest::GET,
         kBase + "/worlds/"},
        {"worlds suffix", [&] { (void)impl::getDorrimWorlds(kBase, headers, queue, "12/join me").get(); },
         NetRequest::GET, kBase + "/worlds/12/join%20me"},
        {"players", [&] { (void)impl::getDorrimActivePlayers(kBase, headers, queue).get(); }, NetRequest::GET,
         kBase + "/activities/live/players/"},
        {"subscription", [&] { (void)impl::getDorrimSubscriptionState(kBase, headers, "s\xC3\xA9", queue).get(); },
         NetRequest::GET, kBase + "/api/v1.0/kesh/public/subscriptions/s%C3%A9"},
        {"subscription empty", [&] { (void)impl::getDorrimSubscriptionState(kBase, headers, "", queue).get(); },
         NetRequest::GET, kBase + "/api/v1.0/kesh/public/subscriptions/"},
    };
    reply(200, "{}");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Forgets the previous case's request, so that the count of one and index 0 refer to this
        // case.
        queue->clearSent();
        c.call();
        // Fatal, because the next line indexes the list; a wrong count ends the whole test, not
        // just this case.
        ASSERT_EQ(queue->sent().size(), 1u);
        const NetRequest& sent = *queue->sent()[0];
        EXPECT_EQ(sent.method, c.method);
        EXPECT_EQ(sent.url, c.url);
        EXPECT_EQ(sent.body, "");
        EXPECT_EQ(sent.timeoutMs, 10000);
        EXPECT_TRUE(sent.trackElapsedTime);
        EXPECT_EQ(sent.headers.at("Content-Type"), "application/json");
        EXPECT_EQ(sent.headers.at("Authorization"), "Bearer SECRET-TOKEN");
        EXPECT_EQ(sent.headers.at("Client-Version"), "TundrelLauncher2.0");
        impl::clearDorrimNetworkCaches();
        impl::clearDorrimPaymentsNetworkCache();
    }
    // The token was just seen in every Authorization header, so this shows that sending it does
    // not also write it to the log.
    for (const auto& line : logs.texts())
        EXPECT_EQ(line.find("SECRET-TOKEN"), std::string::npos) << line;
}

// A dot segment cannot be made harmless by escaping, since "." is an unreserved character and URL
// handling may collapse it. The clients therefore answer RequestNotSent without touching the
// queue.
TEST_F(DorrimClients, DotSegmentsAreRefusedUnsent) {
    for (const std::string id : {".", ".."}) {
        EXPECT_EQ(impl::acceptDorrimInvite(kBase, headers, id, queue).get(), ServiceError::RequestNotSent);
        EXPECT_EQ(impl::rejectDorrimInvite(kBase, headers, id, queue).get(), ServiceError::RequestNotSent);
        EXPECT_EQ(impl::deleteDorrimInvite(kBase, headers, id, queue).get(), ServiceError::RequestNotSent);
        EXPECT_EQ(impl::getDorrimSubscriptionState(kBase, headers, id, queue).get().error,
                  ServiceError::RequestNotSent);
    }
    // Every segment of the suffix is checked, not just the first: "a/./b" fails on its middle
    // segment and "a/.." on its last.
    for (const std::string suffix : {"..", "../users", "a/./b", "a/.."})
        EXPECT_EQ(impl::getDorrimWorlds(kBase, headers, queue, suffix).get().error, ServiceError::RequestNotSent)
            << suffix;
    EXPECT_TRUE(queue->sent().empty());
    EXPECT_TRUE(anyLine("not sent: a path segment is \".\" or \"..\""));
}

TEST_F(DorrimClients, PathSegmentEncoding) {
    EXPECT_EQ(impl::encodePathSegment("AZaz09-._~"), "AZaz09-._~");
    // Each byte outside the unreserved set becomes a percent sign and two uppercase hex digits.
    // 0x01 keeps its leading zero, and 0xFF must be handled as unsigned to give "%FF".
    EXPECT_EQ(impl::encodePathSegment("a/b?c#d %\x01\xFF"), "a%2Fb%3Fc%23d%20%25%01%FF");
    EXPECT_EQ(impl::encodePathSegment(""), "");
    // Only segments of exactly one or two dots are refused; three dots are an ordinary name.
    EXPECT_EQ(impl::encodePathSegment("..."), "...");
    // Refusal is nullopt rather than an empty string, because an empty segment is valid input and
    // encodes to "".
    EXPECT_EQ(impl::encodePathSegment(".."), std::nullopt);
    // Empty segments survive, so leading and trailing slashes stay where they were, while one dot
    // segment refuses the whole path.
    EXPECT_EQ(impl::encodePathSegments("a/b c/"), "a/b%20c/");
    EXPECT_EQ(impl::encodePathSegments("/x"), "/x");
    EXPECT_EQ(impl::encodePathSegments("x/../y"), std::nullopt);
}

TEST_F(DorrimClients, FrontendStatusMapping) {
    // Only 501 to 504 mean ServiceUnavailable; 500 and 505 on either side fall back to
    // RequestFailed, as do the codes that are not HTTP statuses, 0 and -100.
    const std::vector<std::pair<int, ServiceError>> table = {
        {400, ServiceError::RequestFailed},      {404, ServiceError::RequestFailed},
        {500, ServiceError::RequestFailed},      {505, ServiceError::RequestFailed},
        {0, ServiceError::RequestFailed},        {-100, ServiceError::RequestFailed},
        {429, ServiceError::TooManyRequests},    {401, ServiceError::Unauthorized},
        {403, ServiceError::Unauthorized},       {501, ServiceError::ServiceUnavailable},
        {502, ServiceError::ServiceUnavailable}, {503, ServiceError::ServiceUnavailable},
        {504, ServiceError::ServiceUnavailable},
    };
    for (const auto& [code, expected] : table) {
        SCOPED_TRACE(code);
        // Checks the mapping function by itself first, then the same code through each read that
        // uses it.
        EXPECT_EQ(impl::httpCodeToServiceError(code), expected);
        reply(code);
        EXPECT_EQ(impl::getPendingDorrimInvites(kBase, headers, queue).get().error, expected);
        EXPECT_EQ(impl::getDorrimTrialEligibility(kBase, headers, queue).get().error, expected);
        EXPECT_EQ(impl::getDorrimWorlds(kBase, headers, queue, "").get().error, expected);
        EXPECT_EQ(impl::getDorrimActivePlayers(kBase, headers, queue).get().error, expected);
        // The log is not emptied between rounds, but the text holds both the code and what follows
        // it, so a line from an earlier code cannot satisfy the check.
        EXPECT_TRUE(anyLine("Dorrim API request to " + kBase + "/invites/pending/ failed with http code " +
                            std::to_string(code) + " - boom"));
        // Payments: every failure is 2.
        EXPECT_EQ(impl::getDorrimSubscriptionState(kBase, headers, "s", queue).get().error,
                  ServiceError::RequestFailed);
        EXPECT_TRUE(
            anyLine("getDorrimSubscriptionState request failed with http code " + std::to_string(code) + " - boom"));
        // Invitation actions: every failure is 2.
        EXPECT_EQ(impl::acceptDorrimInvite(kBase, headers, "1", queue).get(), ServiceError::RequestFailed);
        // Without this the 429 round would still read the RequestFailed stored by the 400 round.
        TearDown();
    }
}

TEST_F(DorrimClients, SuccessfulAnswersAndTheirParsing) {
    // The whole body must equal "true" in any letter case. Nothing is trimmed, so a leading space
    // or a final newline makes the answer not eligible, yet it is still a valid answer with no
    // error.
    for (const auto& [body, eligible] : std::vector<std::pair<std::string, bool>>{
             {"true", true}, {"TRUE", true}, {"True", true}, {" true", false}, {"true\n", false}, {"1", false}}) {
        reply(200, body);
        const auto trial = impl::getDorrimTrialEligibility(kBase, headers, queue).get();
        EXPECT_EQ(trial.eligible, eligible) << body;
        EXPECT_EQ(trial.error, ServiceError::None);
        TearDown();
    }
    // Restarts the count after the trial requests, so the two sends checked at the end are the
    // pending read and the subscription read.
    queue->clearSent();
    reply(200, "not json");
    EXPECT_EQ(impl::getPendingDorrimInvites(kBase, headers, queue).get().error, ServiceError::InvalidDorrimResponse);
    EXPECT_EQ(impl::getDorrimSubscriptionState(kBase, headers, "s", queue).get().error,
              ServiceError::InvalidSubscriptionResponse);
    // Both parser failures are cached as successes: answered again without a request.
    reply(200, R"({"invites": []})");
    EXPECT_EQ(impl::getPendingDorrimInvites(kBase, headers, queue).get().error, ServiceError::InvalidDorrimResponse);
    EXPECT_EQ(impl::getDorrimSubscriptionState(kBase, headers, "s", queue).get().error,
              ServiceError::InvalidSubscriptionResponse);
    EXPECT_EQ(queue->sent().size(), 2u);
}

TEST_F(DorrimClients, CachedAnswersAndFailuresSendNothing) {
    reply(503);
    EXPECT_EQ(impl::getDorrimActivePlayers(kBase, headers, queue).get().error, ServiceError::ServiceUnavailable);
    reply(200, R"({"servers": []})");
    // The queue would now succeed, but the stored 503 answers first; the sent count stays at one.
    EXPECT_EQ(impl::getDorrimActivePlayers(kBase, headers, queue).get().error, ServiceError::ServiceUnavailable);
    EXPECT_EQ(queue->sent().size(), 1u);
    // Another user's read of the same address goes out.
    auto other = std::make_shared<ThessenDorrimRequestHeaders>("Bearer OTHER", "2.0");
    // The two header sets differ only in the token, so the cache must tell users apart by more
    // than the address. Otherwise this read would return the first user's 503.
    EXPECT_EQ(impl::getDorrimActivePlayers(kBase, other, queue).get().error, ServiceError::None);
    EXPECT_EQ(queue->sent().size(), 2u);
    EXPECT_EQ(impl::getDorrimActivePlayers(kBase, other, queue).get().error, ServiceError::None);
    EXPECT_EQ(queue->sent().size(), 2u);
}

// A successful action may change what the reads would return, so it empties the success cache; a
// failed one leaves the stored answers usable.
TEST_F(DorrimClients, InvitationActionsClearTheCachesOnSuccessOnly) {
    reply(200, R"({"invites": []})");
    (void)impl::getPendingDorrimInvites(kBase, headers, queue).get();
    reply(500);
    EXPECT_EQ(impl::rejectDorrimInvite(kBase, headers, "1", queue).get(), ServiceError::RequestFailed);
    EXPECT_EQ(impl::dorrimSuccessCache().size(), 1u);
    reply(204);
    EXPECT_EQ(impl::deleteDorrimInvite(kBase, headers, "1", queue).get(), ServiceError::None);
    EXPECT_EQ(impl::dorrimSuccessCache().size(), 0u);
    reply(200, R"({"invites": []})");
    (void)impl::getPendingDorrimInvites(kBase, headers, queue).get();
    // The first read, the failed reject, the delete and the second read. The last would be missing
    // had the delete not emptied the cache.
    EXPECT_EQ(queue->sent().size(), 4u);
}

// Clearing removes only what is stored at that moment. It does not cancel or mark requests under
// way, so their answers are stored when they arrive.
TEST_F(DorrimClients, AReadCompletingAfterAClearStoresItsAnswer) {
    queue->mode = FakeNetQueue::Hold;
    auto players = impl::getDorrimActivePlayers(kBase, headers, queue);
    auto state = impl::getDorrimSubscriptionState(kBase, headers, "s", queue);
    impl::clearDorrimNetworkCaches();
    impl::clearDorrimPaymentsNetworkCache();
    // Set after both reads are already held; completeHeld() then finishes the two of them.
    reply(200, R"({"servers": []})");
    queue->completeHeld();
    EXPECT_EQ(players.get().error, ServiceError::None);
    (void)state.get();
    EXPECT_EQ(impl::dorrimSuccessCache().size(), 1u);
    // The subscription result itself is not checked. A body that fails to parse is stored as a
    // success too, so the count is one either way.
    EXPECT_EQ(impl::dorrimPaymentsSuccessCache().size(), 1u);
    queue->mode = FakeNetQueue::Answer;
    EXPECT_EQ(impl::getDorrimActivePlayers(kBase, headers, queue).get().error, ServiceError::None);
    // Still the two held requests; the repeated players read came from the answer stored after the
    // clear.
    EXPECT_EQ(queue->sent().size(), 2u);
}

TEST_F(DorrimClients, NoQueueAndStoppedQueue) {
    // Never assigned, so locking it yields null, just as it would once the queue had been
    // destroyed.
    std::weak_ptr<FakeNetQueue> gone;
    EXPECT_EQ(impl::acceptDorrimInvite(kBase, headers, "1", gone).get(), ServiceError::RequestNotSent);
    EXPECT_EQ(impl::getDorrimWorlds(kBase, headers, gone, "").get().error, ServiceError::RequestNotSent);
    EXPECT_EQ(impl::getDorrimTrialEligibility(kBase, headers, gone).get().error, ServiceError::RequestNotSent);
    EXPECT_TRUE(anyLine("Unable to access Dorrim Service, no available NetQueue"));
    EXPECT_TRUE(logs.contains("Unable to access Dorrim Service, no available NetQueue", LogCapture::Kind::Breadcrumb));
    EXPECT_EQ(impl::getDorrimSubscriptionState(kBase, headers, "s", gone).get().error, ServiceError::RequestNotSent);
    EXPECT_TRUE(anyLine("Unable to access TundrelServices, no available NetQueue"));
    // A request that could not be sent is not remembered as a failure, so the same read works as
    // soon as a queue exists. The trial read below shows it: refused above, answered now.
    EXPECT_EQ(impl::dorrimFailureCache().size(), 0u);

    // A cached answer is still served without a queue.
    reply(200, "true");
    EXPECT_TRUE(impl::getDorrimTrialEligibility(kBase, headers, queue).get().eligible);
    // This works only because the cache is consulted before the queue is needed.
    EXPECT_TRUE(impl::getDorrimTrialEligibility(kBase, headers, gone).get().eligible);

    // The queue exists but the request fails in transport, which the clients see as code -100.
    // Unlike the missing queue, this gives RequestFailed, not RequestNotSent.
    queue->mode = FakeNetQueue::Transport;
    EXPECT_EQ(impl::getPendingDorrimInvites(kBase, headers, queue).get().error, ServiceError::RequestFailed);
    EXPECT_TRUE(anyLine("failed with http code -100"));
    EXPECT_EQ(impl::getDorrimSubscriptionState(kBase, headers, "s", queue).get().error, ServiceError::RequestFailed);
    EXPECT_EQ(impl::acceptDorrimInvite(kBase, headers, "1", queue).get(), ServiceError::RequestFailed);
}

TEST_F(DorrimClients, PaymentsHeadersAndCache) {
    auto payments = std::make_shared<DorrimPaymentsRequestHeaders>("ORVANE", "2.0", "extra", "Bearer PAY");
    // An empty subscription list inside "result" is enough to parse without an error.
    reply(200, R"({"result": {"subscriptions": []}})");
    EXPECT_EQ(impl::getDorrimSubscriptionState(kBase, payments, "s", queue).get().error, ServiceError::None);
    EXPECT_EQ(queue->sent()[0]->headers.at("X-OrvaneAuth"), "ORVANE");
    EXPECT_EQ(queue->sent()[0]->headers.at("Authorization"), "Bearer PAY");
    reply(401);
    // Served from the stored success, so the 401 now configured is not seen until the cache is
    // cleared below.
    EXPECT_EQ(impl::getDorrimSubscriptionState(kBase, payments, "s", queue).get().error, ServiceError::None);
    EXPECT_EQ(queue->sent().size(), 1u);
    impl::clearDorrimPaymentsNetworkCache();
    // Here 401 gives RequestFailed, where the frontend reads would give Unauthorized. It is also
    // stored, so the good answer set next goes unused and the count ends at two.
    EXPECT_EQ(impl::getDorrimSubscriptionState(kBase, payments, "s", queue).get().error, ServiceError::RequestFailed);
    reply(200, R"({"result": {"subscriptions": []}})");
    EXPECT_EQ(impl::getDorrimSubscriptionState(kBase, payments, "s", queue).get().error, ServiceError::RequestFailed);
    EXPECT_EQ(queue->sent().size(), 2u);
}

}  // namespace
