// The marketplace and voting clients over a queue that completes at once: requests as built,
// bodies, every status mapping, dot segments, no and stopped queues.
#include "cardellservices/Marketplace.h"
#include "cardellservices/Voting.h"

#include "FakeNetQueue.h"
#include "log_capture.h"

#include <gtest/gtest.h>

namespace {

using io::cardellservices::ServiceError;
using nettest::FakeNetQueue;
using orvane::net::NetRequest;
using testsupport::LogCapture;
namespace impl = io::cardellservices::impl;

// Exercises the marketplace and voting functions directly, handing them a base address and a
// queue, so no facade resolves a service first. A test scripts the next answer with reply(), makes
// a call, waits on its future and then compares the error, the recorded request and the log. The
// fixed credentials serve two purposes: they show where each value travels in a request, and they
// can be searched for in the log afterwards.
const std::string kBase = "https://market.invalid";

class MarketplaceVoting : public ::testing::Test {
protected:
    // Derives the transport status from the code: 1 to 399 count as Success, anything else as
    // Failed. So 200 succeeds, while 401, 0 and -100 fail. The error text is set in either case
    // and turns up in the failure messages the tests look for.
    void reply(int code, std::string body = {}) {
        queue->reply = {code > 0 && code < 400 ? NetRequest::Success : NetRequest::Failed, code, std::move(body),
                        "boom"};
    }
    std::future<io::cardellservices::MarketplaceDorrimResponse> check() {
        return impl::checkDorrimSubscription("PURCHASE", "ORVANE", "Bearer AUTH", "profile", kBase, queue);
    }
    // A missing id and an empty one are different requests: without a value the body has no
    // subscriptionId member, with "" it has an empty one.
    std::future<ServiceError> redeem(std::optional<std::string> id = std::nullopt) {
        return impl::redeemDorrimSubscription("PURCHASE", "ORVANE", "Bearer AUTH", "profile", "offer", id, kBase,
                                              queue);
    }

    // Crash reporting is switched on here because some tests look for breadcrumbs as well as log
    // lines.
    LogCapture logs{LogCapture::CrashReports::On};
    std::shared_ptr<FakeNetQueue> queue = std::make_shared<FakeNetQueue>(FakeNetQueue::Answer);
};

TEST_F(MarketplaceVoting, MarketplaceRequestsAsBuilt) {
    // The result is a single object and not an array; the client still returns it as a list of
    // one.
    reply(200, R"({"result": {"bigId": "b", "isTrial": true}})");
    const auto next =
        impl::getNextAvailableDorrimSubscription("PURCHASE", "ORVANE", "Bearer AUTH", "profile", kBase, queue).get();
    EXPECT_EQ(next.error, ServiceError::None);
    ASSERT_EQ(next.result.size(), 1u);
    EXPECT_EQ(next.result[0].bigId, "b");
    (void)check().get();
    ASSERT_EQ(redeem().get(), ServiceError::None);
    // Asserted because the indexes below rely on it. The order is that of the calls: next
    // available, check, redeem.
    ASSERT_EQ(queue->sent().size(), 3u);
    // Compared as a whole map, so a header too many fails just like a missing or wrong one.
    const std::map<std::string, std::string> queryHeaders = {
        {"Content-Type", "application/json"},   {"Authorization", "Bearer AUTH"}, {"x-OrvaneAuth", "ORVANE"},
        {"halvornPurchasingToken", "PURCHASE"}, {"dorrimProfileId", "profile"},   {"applicationType", "Kesh"}};
    const std::vector<std::string> paths = {"nextavailable", "check"};
    for (int i = 0; i < 2; ++i) {
        const NetRequest& sent = *queue->sent()[i];
        EXPECT_EQ(sent.method, NetRequest::GET);
        EXPECT_EQ(sent.url, kBase + "/api/v1.0/subscriptions/dorrim/" + paths[i]);
        EXPECT_EQ(sent.headers, queryHeaders);
        EXPECT_EQ(sent.timeoutMs, 10000);
        EXPECT_TRUE(sent.trackElapsedTime);
        EXPECT_EQ(sent.body, "");
    }
    const NetRequest& redeemed = *queue->sent()[2];
    EXPECT_EQ(redeemed.method, NetRequest::PUT);
    EXPECT_EQ(redeemed.url, kBase + "/api/v1.0/subscriptions/dorrim/redeem");
    // The purchasing token and the profile id are absent here because redeem sends them in the
    // body, unlike the two queries.
    EXPECT_EQ(redeemed.headers,
              (std::map<std::string, std::string>{
                  {"Content-Type", "application/json"}, {"Authorization", "Bearer AUTH"}, {"x-OrvaneAuth", "ORVANE"}}));
    EXPECT_EQ(redeemed.timeoutMs, 0);
    // The members are expected in alphabetical order and without spaces, as the comparison is on
    // the exact text. No subscriptionId appears since redeem() was called without one.
    EXPECT_EQ(redeemed.body, R"({"applicationType":"Kesh","dorrimProfileId":"profile",)"
                             R"("halvornPurchasingToken":"PURCHASE","platformStoreOfferId":"offer"})");
    (void)redeem("").get();
    EXPECT_NE(queue->sent()[3]->body.find(R"("subscriptionId":"")"), std::string::npos);
}

TEST_F(MarketplaceVoting, MarketplaceFailures) {
    // Here 404 is an ordinary failure, whereas reading a voting event treats it as success. The
    // last two codes stand for no usable HTTP status.
    for (const int code : {401, 403, 404, 429, 503, 0, -100}) {
        SCOPED_TRACE(code);
        reply(code);
        EXPECT_EQ(check().get().error, ServiceError::RequestFailed);
        EXPECT_TRUE(
            logs.contains("MarketplaceDorrim request failed with http code " + std::to_string(code) + " - boom"));
        EXPECT_EQ(redeem().get(), ServiceError::RequestFailed);
    }
    // A successful status with an unreadable body has its own error, which separates a bad answer
    // from a failed request.
    reply(200, "not json");
    EXPECT_EQ(check().get().error, ServiceError::InvalidMarketplaceResponse);
    // The scripted reply is still 200 with a bad body, so RequestFailed can come from the queue
    // mode alone.
    queue->mode = FakeNetQueue::Transport;
    EXPECT_EQ(check().get().error, ServiceError::RequestFailed);
    EXPECT_EQ(redeem().get(), ServiceError::RequestFailed);
    // Drops the fixture's queue for the rest of the test; from here on the clients have none to
    // send to, and the test must not use it either.
    queue.reset();
    EXPECT_EQ(check().get().error, ServiceError::RequestNotSent);
    EXPECT_EQ(redeem().get(), ServiceError::RequestNotSent);
    EXPECT_TRUE(logs.contains("Unable to access TundrelServices, no available Netqueue", LogCapture::Kind::Breadcrumb));
    // Goes through everything captured in this test, so the failure paths above are all covered.
    // Neither the purchasing token nor the authorization may appear in a line.
    for (const auto& line : logs.texts()) {
        EXPECT_EQ(line.find("PURCHASE"), std::string::npos) << line;
        EXPECT_EQ(line.find("Bearer AUTH"), std::string::npos) << line;
    }
}

TEST_F(MarketplaceVoting, VotingRequestsAsBuilt) {
    reply(200, R"({"result": ["a", "b"]})");
    // The event id becomes one path segment: the slash turns into %2F, the space into %20 and the
    // question mark into %3F. Unescaped, they would split the path or begin a query.
    const auto event = impl::getBeastpoll("Bearer V", "ev/1 ?", kBase, queue).get();
    EXPECT_EQ(event.error, ServiceError::None);
    EXPECT_EQ(event.result, (std::vector<std::string>{"a", "b"}));
    // An empty event id and an empty list of votes are both accepted and sent, giving an address
    // that ends in a slash and an empty JSON array.
    EXPECT_EQ(impl::voteBeastpoll("Bearer V", "", {}, kBase, queue).get(), ServiceError::None);
    EXPECT_EQ(impl::voteBeastpoll("Bearer V", "e", {"x", "y"}, kBase, queue).get(), ServiceError::None);
    ASSERT_EQ(queue->sent().size(), 3u);
    EXPECT_EQ(queue->sent()[0]->method, NetRequest::GET);
    EXPECT_EQ(queue->sent()[0]->url, kBase + "/api/v1.0/voting/ev%2F1%20%3F");
    EXPECT_EQ(queue->sent()[1]->method, NetRequest::POST);
    EXPECT_EQ(queue->sent()[1]->url, kBase + "/api/v1.0/voting/");
    EXPECT_EQ(queue->sent()[1]->body, R"({"votes":[]})");
    EXPECT_EQ(queue->sent()[2]->body, R"({"votes":["x","y"]})");
    // Reading and voting share headers and timeout, unlike the marketplace, where redeem expects a
    // timeout of 0.
    for (const auto& sent : queue->sent()) {
        EXPECT_EQ(sent->headers, (std::map<std::string, std::string>{{"Content-Type", "application/json"},
                                                                     {"Authorization", "Bearer V"}}));
        EXPECT_EQ(sent->timeoutMs, 10000);
        EXPECT_TRUE(sent->trackElapsedTime);
    }
}

TEST_F(MarketplaceVoting, VotingStatusMapping) {
    // Lists the outcome of reading an event. A 404 means no error and an empty result, a 400 has
    // an error of its own, and the rest are plain failures. Voting maps all six codes to
    // RequestFailed.
    const std::vector<std::pair<int, ServiceError>> table = {
        {400, ServiceError::InvalidBeastpollEvent}, {404, ServiceError::None},
        {401, ServiceError::RequestFailed},         {429, ServiceError::RequestFailed},
        {503, ServiceError::RequestFailed},         {0, ServiceError::RequestFailed}};
    for (const auto& [code, expected] : table) {
        SCOPED_TRACE(code);
        reply(code);
        const auto event = impl::getBeastpoll("Bearer V", "e", kBase, queue).get();
        EXPECT_EQ(event.error, expected);
        EXPECT_TRUE(event.result.empty());
        EXPECT_EQ(impl::voteBeastpoll("Bearer V", "e", {"x"}, kBase, queue).get(), ServiceError::RequestFailed);
    }
    // The 400 round makes both a read and a vote, so a count of one shows that the vote does not
    // log this message too.
    EXPECT_EQ(logs.count("Invalid Beastpoll event id"), 1u);
    EXPECT_FALSE(logs.contains("http code 404"));
    EXPECT_TRUE(logs.contains("GetBeastpoll request failed with http code 429 - boom"));
    reply(200, "[");
    EXPECT_EQ(impl::getBeastpoll("Bearer V", "e", kBase, queue).get().error, ServiceError::InvalidBeastpollResponse);

    // Dots are not changed by percent-encoding, and "." or ".." as a path segment can be resolved
    // away into a different path, so such ids are refused.
    EXPECT_EQ(impl::getBeastpoll("Bearer V", "..", kBase, queue).get().error, ServiceError::RequestNotSent);
    EXPECT_EQ(impl::voteBeastpoll("Bearer V", ".", {}, kBase, queue).get(), ServiceError::RequestNotSent);
    // Counted after the refused calls. The increase of one below shows that the request failing in
    // transport was still handed to the queue.
    const auto sentBefore = queue->sent().size();
    queue->mode = FakeNetQueue::Transport;
    EXPECT_EQ(impl::getBeastpoll("Bearer V", "e", kBase, queue).get().error, ServiceError::RequestFailed);
    EXPECT_TRUE(logs.contains("GetBeastpoll request failed with http code -100"));
    EXPECT_EQ(queue->sent().size(), sentBefore + 1);
    // A default weak pointer is already expired, which acts like a queue that has been destroyed.
    std::weak_ptr<FakeNetQueue> gone;
    EXPECT_EQ(impl::getBeastpoll("Bearer V", "e", kBase, gone).get().error, ServiceError::RequestNotSent);
    EXPECT_EQ(impl::voteBeastpoll("Bearer V", "e", {}, kBase, gone).get(), ServiceError::RequestNotSent);
    // The two messages differ in the capital Q, and both have to be present after the read and the
    // vote without a queue.
    EXPECT_TRUE(logs.contains("Unable to access TundrelServices, no available NetQueue", LogCapture::Kind::Breadcrumb));
    EXPECT_TRUE(logs.contains("Unable to access TundrelServices, no available Netqueue", LogCapture::Kind::Breadcrumb));
}

}  // namespace
