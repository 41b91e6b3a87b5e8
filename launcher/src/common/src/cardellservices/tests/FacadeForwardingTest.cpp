// The facade's hosted-server, marketplace, payments and voting calls: argument checks, the
// service each resolves, forwarding to the builders and the cache clearing.
#include "cardellservices/CardellService.h"
#include "cardellservices/DorrimCaches.h"
#include "cardellservices/ServiceSettings.h"

#include "FakeNetQueue.h"
#include "log_capture.h"

#include <gtest/gtest.h>

namespace {

using io::cardellservices::CardellService;
using io::cardellservices::DorrimPaymentsRequestHeaders;
using io::cardellservices::Environment;
using io::cardellservices::KeshDorrimRequestHeaders;
using io::cardellservices::Service;
using io::cardellservices::ServiceError;
using io::cardellservices::ThessenDorrimRequestHeaders;
using nettest::FakeNetQueue;
using orvane::net::NetRequest;
namespace impl = io::cardellservices::impl;
namespace settings = io::cardellservices::settings;

// Calls the facade through its public methods and judges each call by the future it returns, the
// request the fake queue recorded and the captured log. The voting and marketplace addresses are
// cached up front under Prod, while the hosted-server and payments addresses come from the
// settings constants. The queue answers with an empty JSON object, so tests that look at addresses
// discard the parsed result. The success caches are reached through free functions and not through
// the facade, so tear-down clears them to let the next test start with none filled.
class FacadeForwarding : public ::testing::Test {
protected:
    void SetUp() override {
        facade->cacheServiceUri(Service::Voting, Environment::Prod, "https://vote.invalid");
        facade->cacheServiceUri(Service::Entitlements, Environment::Prod, "https://market.invalid");
        queue->reply.body = "{}";
    }
    void TearDown() override { facade->clearNetworkCaches(); }
    // Gives an empty string when nothing was sent, so a call that never reached the queue shows up
    // as a failed comparison instead of a read from an empty list.
    std::string lastUrl() const { return queue->sent().empty() ? "" : queue->sent().back()->url; }

    // Declared before the queue so that it is already capturing when the queue is built; the
    // queue's set-up line is therefore part of the captured text.
    testsupport::LogCapture logs;
    std::shared_ptr<FakeNetQueue> queue = std::make_shared<FakeNetQueue>(FakeNetQueue::Answer);
    // Has to follow the queue, which its initializer uses. The token storage is an expired weak
    // pointer, as these calls take their credentials as arguments.
    std::shared_ptr<CardellService> facade =
        std::make_shared<CardellService>(queue, std::weak_ptr<io::SecureTokenStorage>(), Environment::Prod);
    // The header type selects the hosted service: the same call goes to the Thessen address with
    // this object and to the Kesh address with the next one.
    std::shared_ptr<ThessenDorrimRequestHeaders> thessen = std::make_shared<ThessenDorrimRequestHeaders>("T", "1");
    std::shared_ptr<KeshDorrimRequestHeaders> kesh = std::make_shared<KeshDorrimRequestHeaders>("T", "1", "u");
};

TEST_F(FacadeForwarding, MissingArgumentsAnswerOneUnsentAndUnlogged) {
    // Taken as a baseline because the log is not empty at this point; comparing with zero would
    // fail even if the rejected calls logged nothing.
    const std::size_t linesBefore = logs.texts().size();  // the queue's own set-up line
    EXPECT_EQ(facade->getPendingDorrimInvites(nullptr).get().error, ServiceError::RequestNotSent);
    EXPECT_EQ(facade->acceptDorrimInvite(nullptr, "1").get(), ServiceError::RequestNotSent);
    EXPECT_EQ(facade->getDorrimWorlds(nullptr, "").get().error, ServiceError::RequestNotSent);
    EXPECT_EQ(facade->getDorrimSubscriptionState(nullptr, "s").get().error, ServiceError::RequestNotSent);
    // Blanks one argument per round and keeps the other three valid, so a check left out for a
    // single position is noticed. With empty = 2 the calls receive "p", "o", "" and "i".
    for (int empty = 0; empty < 4; ++empty) {
        std::vector<std::string> texts = {"p", "o", "a", "i"};
        texts[empty].clear();
        EXPECT_EQ(facade->checkDorrimSubscription(texts[0], texts[1], texts[2], texts[3]).get().error,
                  ServiceError::RequestNotSent);
        EXPECT_EQ(facade->getNextAvailableDorrimSubscription(texts[0], texts[1], texts[2], texts[3]).get().error,
                  ServiceError::RequestNotSent);
        EXPECT_EQ(facade->redeemDorrimSubscription(texts[0], texts[1], texts[2], texts[3], "", "").get(),
                  ServiceError::RequestNotSent);
    }
    // Must stand before the final redeem call, which passes the argument checks and does send a
    // request.
    EXPECT_TRUE(queue->sent().empty());
    EXPECT_EQ(logs.texts().size(), linesBefore);
    // The store offer id and the subscription id are not tested.
    EXPECT_EQ(facade->redeemDorrimSubscription("p", "o", "a", "i", "", "").get(), ServiceError::None);
}

TEST_F(FacadeForwarding, EachCallReachesItsServiceAndBuilder) {
    // The expected addresses are built from the same settings constants, so these checks pin the
    // choice of service and the path, not the host text.
    const std::string thessenBase = settings::dorrimThessenProd;
    const std::string keshBase = settings::dorrimKeshProd;
    (void)facade->getPendingDorrimInvites(thessen).get();
    // The calls in this test have different addresses, so a call that sent nothing would leave the
    // previous address in place and fail its comparison.
    EXPECT_EQ(lastUrl(), thessenBase + "/invites/pending/");
    (void)facade->getPendingDorrimInvites(kesh).get();
    EXPECT_EQ(lastUrl(), keshBase + "/invites/pending/");
    (void)facade->acceptDorrimInvite(thessen, "a").get();
    EXPECT_EQ(lastUrl(), thessenBase + "/invites/accept/a");
    (void)facade->rejectDorrimInvite(kesh, "r").get();
    EXPECT_EQ(lastUrl(), keshBase + "/invites/reject/r");
    (void)facade->deleteDorrimInvite(kesh, "d").get();
    EXPECT_EQ(lastUrl(), keshBase + "/invites/d");
    (void)facade->getDorrimTrialEligibility(kesh).get();
    EXPECT_EQ(lastUrl(), keshBase + "/trial/");
    (void)facade->getDorrimActivePlayers(kesh).get();
    EXPECT_EQ(lastUrl(), keshBase + "/activities/live/players/");
    (void)facade->getDorrimWorlds(thessen, "w").get();
    EXPECT_EQ(lastUrl(), thessenBase + "/worlds/w");
    (void)facade->getDorrimSubscriptionState(std::make_shared<DorrimPaymentsRequestHeaders>("T", "1", "x", "A"), "s")
        .get();
    EXPECT_EQ(lastUrl(), std::string(settings::dorrimPaymentsProd) + "/api/v1.0/kesh/public/subscriptions/s");
    (void)facade->checkDorrimSubscription("p", "o", "a", "i").get();
    EXPECT_EQ(lastUrl(), "https://market.invalid/api/v1.0/subscriptions/dorrim/check");
    // The four arguments are plain strings, so swapping two of them would still compile. Their
    // different values show which header each one ends up in.
    EXPECT_EQ(queue->sent().back()->headers.at("halvornPurchasingToken"), "p");
    EXPECT_EQ(queue->sent().back()->headers.at("x-OrvaneAuth"), "o");
    EXPECT_EQ(queue->sent().back()->headers.at("Authorization"), "a");
    EXPECT_EQ(queue->sent().back()->headers.at("dorrimProfileId"), "i");
    (void)facade->getNextAvailableDorrimSubscription("p", "o", "a", "i").get();
    EXPECT_EQ(lastUrl(), "https://market.invalid/api/v1.0/subscriptions/dorrim/nextavailable");
    (void)facade->redeemDorrimSubscription("p", "o", "a", "i", "offer", std::nullopt).get();
    EXPECT_EQ(lastUrl(), "https://market.invalid/api/v1.0/subscriptions/dorrim/redeem");
    (void)facade->getBeastpoll("Bearer V", "e1").get();
    // The empty JSON object is not a valid voting answer, which is why the result of the read is
    // dropped and just its request is examined.
    EXPECT_EQ(lastUrl(), "https://vote.invalid/api/v1.0/voting/e1");
    EXPECT_EQ(queue->sent().back()->headers.at("Authorization"), "Bearer V");
    impl::Beastpolls votes;
    votes.votes = {"x"};
    // Here the event comes before the authorization, the reverse of getBeastpoll. The new values
    // "e2" and "Bearer W" keep the previous request from satisfying the checks. The vote succeeds
    // although the reply body holds no result.
    EXPECT_EQ(facade->vote(votes, "e2", "Bearer W").get(), ServiceError::None);
    EXPECT_EQ(lastUrl(), "https://vote.invalid/api/v1.0/voting/e2");
    EXPECT_EQ(queue->sent().back()->headers.at("Authorization"), "Bearer W");
    EXPECT_EQ(queue->sent().back()->body, R"({"votes":["x"]})");
}

TEST_F(FacadeForwarding, NoAddressIsFiveWithTheCallsMessage) {
    // Shares the fixture's queue, so the check for an empty queue also covers this second facade.
    // The addresses cached in set-up are filed under Prod and do not help it.
    auto invalid =
        std::make_shared<CardellService>(queue, std::weak_ptr<io::SecureTokenStorage>(), Environment::Invalid);
    EXPECT_EQ(invalid->getDorrimTrialEligibility(thessen).get().error, ServiceError::ServiceUriUnavailable);
    EXPECT_EQ(invalid->deleteDorrimInvite(kesh, "1").get(), ServiceError::ServiceUriUnavailable);
    EXPECT_TRUE(queue->sent().empty());
    // The number in the message is the value of the environment, 0 for Invalid. The text differs
    // between hosted-server, payments and voting calls, so each is looked up on its own.
    EXPECT_TRUE(logs.contains("Unable to get frontend service URI for environment: 0"));
    EXPECT_EQ(
        invalid->getDorrimSubscriptionState(std::make_shared<DorrimPaymentsRequestHeaders>("T", "1", "x", "A"), "s")
            .get()
            .error,
        ServiceError::ServiceUriUnavailable);
    EXPECT_TRUE(logs.contains("Unable to get dorrim subscription service URI for environment: 0"));
    EXPECT_EQ(invalid->getBeastpoll("a", "e").get().error, ServiceError::ServiceUriUnavailable);
    EXPECT_TRUE(logs.contains("Unable to get voting service URI for environment: 0"));
    EXPECT_EQ(invalid->checkDorrimSubscription("p", "o", "a", "i").get().error, ServiceError::ServiceUriUnavailable);
}

TEST_F(FacadeForwarding, ClearNetworkCachesEmptiesTheHostedServerCaches) {
    (void)facade->getDorrimActivePlayers(kesh).get();
    (void)facade->getDorrimSubscriptionState(std::make_shared<DorrimPaymentsRequestHeaders>("T", "1", "x", "A"), "s")
        .get();
    // Asserted before clearing, since a later size of zero proves nothing unless both caches were
    // filled. The exact count of one relies on earlier tests having cleared them in tear-down.
    ASSERT_EQ(impl::dorrimSuccessCache().size(), 1u);
    ASSERT_EQ(impl::dorrimPaymentsSuccessCache().size(), 1u);
    facade->clearNetworkCaches();
    EXPECT_EQ(impl::dorrimSuccessCache().size(), 0u);
    EXPECT_EQ(impl::dorrimPaymentsSuccessCache().size(), 0u);
}

}  // namespace
