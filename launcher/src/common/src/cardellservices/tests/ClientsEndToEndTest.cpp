// The hosted-server, payments, marketplace and voting clients through the real request queue
// against the HTTPS test service: what arrives (method, path, headers, body) and the time-out.
#include "cardellservices/DorrimCaches.h"
#include "cardellservices/DorrimFrontend.h"
#include "cardellservices/DorrimPayments.h"
#include "cardellservices/Marketplace.h"
#include "cardellservices/Voting.h"

#include "ServiceServer.h"
#include "log_capture.h"

#include "utils/reflection/Json.h"

#include <gtest/gtest.h>

namespace {

using io::cardellservices::DorrimPaymentsRequestHeaders;
using io::cardellservices::ServiceError;
using io::cardellservices::ThessenDorrimRequestHeaders;
using servicetest::answer;
using servicetest::countRequests;
using servicetest::requestBody;
using servicetest::requestHeader;
using servicetest::script;
namespace impl = io::cardellservices::impl;

// The clients take their base address as an argument, so these tests point them at the test origin
// directly and need no discovery answer in their scripts.
const std::string kBase = servicetest::kAuthOrigin;

class ClientsEndToEnd : public servicetest::ServiceTest {
protected:
    // Answers are cached outside the fixture, keyed by address and headers. The tests share base
    // address and tokens, so an answer left behind could satisfy a later call and its request
    // would not reach the server.
    void TearDown() override {
        impl::clearDorrimNetworkCaches();
        impl::clearDorrimPaymentsNetworkCache();
        ServiceTest::TearDown();
    }
    // Being a member, it captures from before the test body starts, so the checks that no token
    // was logged cover everything the test does.
    testsupport::LogCapture logs;
    std::shared_ptr<ThessenDorrimRequestHeaders> thessen =
        std::make_shared<ThessenDorrimRequestHeaders>("Bearer FRONT-TOKEN", "3.1");
};

// One read and one action through the same header object. The action is answered with 204 and an
// empty body, which has to count as success since there is nothing to parse.
TEST_F(ClientsEndToEnd, FrontendReadAndInvitationAction) {
    auto server = serveServices(
        script({{"/invites/pending/", answer(R"({"invites": []})")}, {"/invites/accept/inv-1", answer("", 204)}}));
    EXPECT_EQ(impl::getPendingDorrimInvites(kBase, thessen, weakQueue()).get().error, ServiceError::None);
    EXPECT_EQ(impl::acceptDorrimInvite(kBase, thessen, "inv-1", weakQueue()).get(), ServiceError::None);
    // Makes sure the server has both requests on record before their counts, headers and bodies
    // are read below.
    ASSERT_TRUE(server->waitForRequests(2));
    // Read and action must send the same headers, and neither sends a body, the PUT included.
    // Content-Type is set all the same.
    for (const std::string start : {"GET /invites/pending/", "PUT /invites/accept/inv-1"}) {
        SCOPED_TRACE(start);
        ASSERT_EQ(countRequests(*server, start), 1);
        EXPECT_EQ(requestHeader(*server, start, "Content-Type"), "application/json");
        EXPECT_EQ(requestHeader(*server, start, "Authorization"), "Bearer FRONT-TOKEN");
        // The version passed to the header object, "3.1", is appended to the launcher's name
        // without a separator.
        EXPECT_EQ(requestHeader(*server, start, "Client-Version"), "TundrelLauncher3.1");
        EXPECT_EQ(requestBody(*server, start), "");
    }
    EXPECT_FALSE(logs.contains("FRONT-TOKEN"));
}

// Two failures that must stay distinguishable: a status from the server (429 gives
// TooManyRequests) and no answer at all.
TEST_F(ClientsEndToEnd, FrontendStatusAndTimeOut) {
    Json::Value slow = answer("true");
    // Must stay well above the client's 10 s limit; 15 leaves 5 s of margin, so a slow machine
    // does not turn the time-out into an answer.
    slow["delay"] = 15;
    auto server = serveServices(script({{"/trial/", slow}, {"/worlds/", answer("", 429)}}));
    EXPECT_EQ(impl::getDorrimWorlds(kBase, thessen, weakQueue(), "").get().error, ServiceError::TooManyRequests);
    // Ended by the 10 s time-out, well before the answer would come.
    const auto trial = impl::getDorrimTrialEligibility(kBase, thessen, weakQueue()).get();
    EXPECT_EQ(trial.error, ServiceError::RequestFailed);
    // The delayed body is "true", so a client that waited for it would report the user as
    // eligible.
    EXPECT_FALSE(trial.eligible);
    // No status line arrived before the time-out, so the logged code is 0 and not an HTTP status.
    EXPECT_TRUE(logs.contains("Dorrim API request to " + kBase + "/trial/ failed with http code 0"));
}

// Payments requests carry two separate tokens, one in X-OrvaneAuth and one in Authorization. The
// different values would show a swap of the two.
TEST_F(ClientsEndToEnd, PaymentsSubscriptionState) {
    auto server = serveServices(
        script({{"/api/v1.0/kesh/public/subscriptions/sub-1", answer(R"({"result": {"subscriptions": []}})")}}));
    auto headers = std::make_shared<DorrimPaymentsRequestHeaders>("ORVANE-T", "3.1", "x", "Bearer PAY-T");
    EXPECT_EQ(impl::getDorrimSubscriptionState(kBase, headers, "sub-1", weakQueue()).get().error, ServiceError::None);
    ASSERT_TRUE(server->waitForRequests(1));
    const std::string start = "GET /api/v1.0/kesh/public/subscriptions/sub-1";
    ASSERT_EQ(countRequests(*server, start), 1);
    EXPECT_EQ(requestHeader(*server, start, "Content-Type"), "application/json");
    EXPECT_EQ(requestHeader(*server, start, "X-OrvaneAuth"), "ORVANE-T");
    EXPECT_EQ(requestHeader(*server, start, "Authorization"), "Bearer PAY-T");
}

// The purchase token travels differently in the two calls: as a header in the check, inside the
// JSON body in the redeem. The test pins both places and that the token does not reach the log.
TEST_F(ClientsEndToEnd, MarketplaceCheckAndRedeem) {
    // The redeem is refused with 401 on purpose. The request still arrives and can be inspected,
    // and the error shows that this client reports a 401 as the general RequestFailed.
    auto server = serveServices(
        script({{"/api/v1.0/subscriptions/dorrim/check", answer(R"({"result": {"bigId": "B1", "isTrial": false}})")},
                {"/api/v1.0/subscriptions/dorrim/redeem", answer("", 401)}}));
    const auto checked =
        impl::checkDorrimSubscription("PURCHASE-T", "ORVANE-T", "Bearer M", "prof", kBase, weakQueue()).get();
    ASSERT_EQ(checked.error, ServiceError::None);
    // The scripted "result" is a single object, not an array; it has to come out as a list of one.
    ASSERT_EQ(checked.result.size(), 1u);
    EXPECT_EQ(checked.result[0].bigId, "B1");
    EXPECT_EQ(impl::redeemDorrimSubscription("PURCHASE-T", "ORVANE-T", "Bearer M", "prof", "offer", std::string("s1"),
                                             kBase, weakQueue())
                  .get(),
              ServiceError::RequestFailed);
    ASSERT_TRUE(server->waitForRequests(2));
    const std::string check = "GET /api/v1.0/subscriptions/dorrim/check";
    EXPECT_EQ(requestHeader(*server, check, "halvornPurchasingToken"), "PURCHASE-T");
    EXPECT_EQ(requestHeader(*server, check, "x-OrvaneAuth"), "ORVANE-T");
    EXPECT_EQ(requestHeader(*server, check, "Authorization"), "Bearer M");
    EXPECT_EQ(requestHeader(*server, check, "dorrimProfileId"), "prof");
    EXPECT_EQ(requestHeader(*server, check, "applicationType"), "Kesh");
    const std::string redeem = "PUT /api/v1.0/subscriptions/dorrim/redeem";
    ASSERT_EQ(countRequests(*server, redeem), 1);
    // The token belongs in the body here, so the header used by the check must be absent, not
    // merely empty.
    EXPECT_EQ(requestHeader(*server, redeem, "halvornPurchasingToken"), std::nullopt);
    // Compares the exact text: keys in alphabetical order and no white space. Changing the field
    // names or the JSON writer's settings breaks this check.
    EXPECT_EQ(requestBody(*server, redeem),
              R"({"applicationType":"Kesh","dorrimProfileId":"prof","halvornPurchasingToken":"PURCHASE-T",)"
              R"("platformStoreOfferId":"offer","subscriptionId":"s1"})");
    EXPECT_FALSE(logs.contains("PURCHASE-T"));
}

// Reading an event and voting on it use the same path and differ only in the method. The script is
// keyed on the path, so the vote gets the event's body back as well and must still count as
// success.
TEST_F(ClientsEndToEnd, VotingEventAndVote) {
    auto server = serveServices(script({{"/api/v1.0/voting/ev-1", answer(R"({"result": ["a", "b"]})")}}));
    const auto event = impl::getBeastpoll("Bearer V", "ev-1", kBase, weakQueue()).get();
    EXPECT_EQ(event.error, ServiceError::None);
    EXPECT_EQ(event.result, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(impl::voteBeastpoll("Bearer V", "ev-1", {"a"}, kBase, weakQueue()).get(), ServiceError::None);
    ASSERT_TRUE(server->waitForRequests(2));
    const std::string vote = "POST /api/v1.0/voting/ev-1";
    ASSERT_EQ(countRequests(*server, vote), 1);
    EXPECT_EQ(requestHeader(*server, vote, "Authorization"), "Bearer V");
    EXPECT_EQ(requestHeader(*server, vote, "Content-Type"), "application/json");
    EXPECT_EQ(requestBody(*server, vote), R"({"votes":["a"]})");
    // Counted apart from the vote: the GET and the POST on this path must each have arrived once.
    EXPECT_EQ(countRequests(*server, "GET /api/v1.0/voting/ev-1"), 1);
}

}  // namespace
