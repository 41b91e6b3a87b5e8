// The hosted-server answer caches: lifetimes at their exact limits (injected clock), failure
// first, per-user keys, parsing on every hit, clears, and concurrent use.
#include "cardellservices/DorrimCaches.h"
#include "cardellservices/DorrimRequestHeaders.h"

#include "log_capture.h"

#include "net/NetRequest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using io::cardellservices::DorrimActivePlayersResponse;
using io::cardellservices::DorrimInvitesResponse;
using io::cardellservices::DorrimSubscriptionsResponse;
using io::cardellservices::DorrimTrialEligibilityResponse;
using io::cardellservices::DorrimWorldsResponse;
using io::cardellservices::KeshDorrimRequestHeaders;
using io::cardellservices::ServiceError;
using io::cardellservices::ThessenDorrimRequestHeaders;
using orvane::net::NetRequest;
namespace impl = io::cardellservices::impl;

// The smallest body these tests use as a valid invitations answer: no invitations and no error.
const std::string kInvites = R"({"invites": []})";

// Builds a request the way the clients send it, so that makeDorrimCacheKey sees realistic headers.
// A null `headers` gives a request without any user's headers.
std::shared_ptr<NetRequest> request(const std::string& url, const io::cardellservices::DorrimRequestHeaders* headers) {
    auto made = std::make_shared<NetRequest>(NetRequest::GET, url, "");
    made->headers["Content-Type"] = "application/json";
    if (headers) headers->applyTo(made);
    return made;
}

// Replaces the clock of all four caches by one the test moves by hand. Lifetimes can then be
// checked to the nanosecond without sleeping.
class DorrimCaches : public ::testing::Test {
protected:
    void SetUp() override {
        // The lambda reads the member at each call, so assigning to `now` moves time for all the
        // caches at once. It also ties them to this fixture object, which is why TearDown has to
        // take it out again.
        const auto clock = [this] { return now; };
        impl::dorrimSuccessCache().setClockForTesting(clock);
        impl::dorrimFailureCache().setClockForTesting(clock);
        impl::dorrimPaymentsSuccessCache().setClockForTesting(clock);
        impl::dorrimPaymentsFailureCache().setClockForTesting(clock);
    }
    void TearDown() override {
        // The caches live longer than the fixture. A clock left in place would read `now` from a
        // destroyed object in whatever test uses the caches next.
        impl::dorrimSuccessCache().setClockForTesting({});
        impl::dorrimFailureCache().setClockForTesting({});
        impl::dorrimPaymentsSuccessCache().setClockForTesting({});
        impl::dorrimPaymentsFailureCache().setClockForTesting({});
        // Entries would otherwise stay for later tests, many of which use the same key "k".
        impl::clearDorrimNetworkCaches();
        impl::clearDorrimPaymentsNetworkCache();
    }

    testsupport::LogCapture logs;
    // A fixed point instead of the real time, so that results do not depend on when the test runs.
    // It is declared before `now`, which is initialised from it.
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::time_point(1000h);
    std::chrono::steady_clock::time_point now = start;
};

// An entry is still answered at exactly its lifetime and no longer one nanosecond later. Successes
// last 600 s and failures 15 s, in the frontend and payments caches alike.
TEST_F(DorrimCaches, LifetimesHoldUpToTheirLimitInclusive) {
    // Storing and looking up are functions because the four caches hold different types: frontend
    // successes are raw bodies, payments successes parsed responses, failures error codes.
    struct Case {
        const char* name;
        std::function<void()> store;
        std::function<bool()> found;
        std::chrono::seconds lifetime;
    };
    const std::vector<Case> cases = {
        {"frontend success", [] { impl::dorrimSuccessCache().store("k", kInvites); },
         [] { return impl::getCachedDorrimResponse<DorrimInvitesResponse>("k").has_value(); }, 600s},
        {"frontend failure", [] { impl::dorrimFailureCache().store("k", ServiceError::TooManyRequests); },
         [] { return impl::getCachedDorrimResponse<DorrimInvitesResponse>("k").has_value(); }, 15s},
        {"payments success", [] { impl::dorrimPaymentsSuccessCache().store("k", DorrimSubscriptionsResponse{}); },
         [] { return impl::getCachedDorrimSubscriptionState("k").has_value(); }, 600s},
        {"payments failure", [] { impl::dorrimPaymentsFailureCache().store("k", ServiceError::RequestFailed); },
         [] { return impl::getCachedDorrimSubscriptionState("k").has_value(); }, 15s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the caches between cases, which share the key "k". Without it the 600 s success
        // of the first case would still be found when the failure case checks 15 s and 1 ns, and
        // that check would fail.
        TearDown();
        SetUp();
        now = start;
        c.store();
        EXPECT_TRUE(c.found());
        // For the frontend failure this is start + 15 s, where the entry must still be found; the
        // step after it adds 1 ns and must find nothing.
        now = start + c.lifetime;
        EXPECT_TRUE(c.found());
        now = start + c.lifetime + 1ns;
        EXPECT_FALSE(c.found());
    }
}

// With both kinds stored under one key, the failure wins while it is valid, and nothing of the
// success shows through. Storing a failure does not remove the success, which is answered again
// after the failure has run out.
TEST_F(DorrimCaches, AValidFailureIsAnsweredBeforeASuccess) {
    impl::dorrimSuccessCache().store("k", R"({"invites": [{"invitationId": "1"}]})");
    impl::dorrimFailureCache().store("k", ServiceError::Unauthorized);
    const auto cached = impl::getCachedDorrimResponse<DorrimInvitesResponse>("k");
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->error, ServiceError::Unauthorized);
    // The stored success holds one invitation; it must not be mixed into the failure.
    EXPECT_TRUE(cached->invites.empty());

    impl::dorrimPaymentsSuccessCache().store("k", DorrimSubscriptionsResponse{});
    impl::dorrimPaymentsFailureCache().store("k", ServiceError::RequestFailed);
    EXPECT_EQ(impl::getCachedDorrimSubscriptionState("k")->error, ServiceError::RequestFailed);

    // Once the failure is older than 15 s, the success shows again.
    now = start + 16s;
    EXPECT_EQ(impl::getCachedDorrimResponse<DorrimInvitesResponse>("k")->error, ServiceError::None);
    EXPECT_EQ(impl::getCachedDorrimSubscriptionState("k")->error, ServiceError::None);
}

// Expiry is decided at lookup, not by removing entries. At 601 s both are past their limits of 600
// s and 15 s, yet each still counts in its cache's size.
TEST_F(DorrimCaches, ExpiredEntriesStayButAreNotAnswered) {
    impl::dorrimSuccessCache().store("k", kInvites);
    impl::dorrimFailureCache().store("k", ServiceError::RequestFailed);
    now = start + 601s;
    EXPECT_FALSE(impl::getCachedDorrimResponse<DorrimWorldsResponse>("k"));
    EXPECT_EQ(impl::dorrimSuccessCache().size(), 1u);
    EXPECT_EQ(impl::dorrimFailureCache().size(), 1u);
    // With false as second argument, lookup hands out the entry even though it is 1 s too old.
    EXPECT_TRUE(impl::dorrimSuccessCache().lookup("k", false));
    // A store replaces the entry and its time.
    impl::dorrimSuccessCache().store("k", kInvites);
    EXPECT_TRUE(impl::getCachedDorrimResponse<DorrimInvitesResponse>("k"));
    // Still one entry: the store above replaced the expired one under the same key and did not add
    // a second.
    EXPECT_EQ(impl::dorrimSuccessCache().size(), 1u);
}

// The addresses differ only in the case of a letter, in a trailing slash or in the last letter. No
// normalisation may merge them, since each could have a different answer on the server.
TEST_F(DorrimCaches, AddressesDifferingInAnyByteHaveTheirOwnEntries) {
    const ThessenDorrimRequestHeaders headers("TOKEN", "1.0");
    const std::vector<std::string> urls = {"https://h.invalid/worlds/a", "https://h.invalid/worlds/A",
                                           "https://h.invalid/worlds/a/", "https://h.invalid/worlds/b"};
    std::set<std::string> keys;
    for (const auto& url : urls)
        keys.insert(impl::makeDorrimCacheKey(*request(url, &headers)));
    // A set drops duplicates, so four keys for four addresses means that no two are equal.
    EXPECT_EQ(keys.size(), urls.size());
    // The same request gives the same key; the token is not in it.
    const std::string key = impl::makeDorrimCacheKey(*request(urls[0], &headers));
    EXPECT_EQ(key, impl::makeDorrimCacheKey(*request(urls[0], &headers)));
    // The key starts with the plain address and a dash. rfind with position 0 can match only at
    // the very start, so this is a prefix test.
    EXPECT_EQ(key.rfind(urls[0] + "-", 0), 0u);
    EXPECT_EQ(key.find("TOKEN"), std::string::npos);
}

// All requests here go to the same address, so only headers and cookies can keep the users apart.
// A key that left one of them out would hand one user's invitations to another.
TEST_F(DorrimCaches, TwoUsersNeverShareAnAnswer) {
    const std::string url = "https://h.invalid/invites/pending/";
    const ThessenDorrimRequestHeaders alice("Bearer ALICE", "1.0");
    const ThessenDorrimRequestHeaders bob("Bearer BOB", "1.0");
    // The first two arguments are equal and only the third differs, so the key has to depend on
    // that one as well and not just on the token.
    const KeshDorrimRequestHeaders keshAlice("T", "1.0", "alice");
    const KeshDorrimRequestHeaders keshBob("T", "1.0", "bob");
    const std::string aliceKey = impl::makeDorrimCacheKey(*request(url, &alice));
    const std::string bobKey = impl::makeDorrimCacheKey(*request(url, &bob));
    // With equal keys the two stores below would overwrite or hide each other, so the test stops
    // here instead of giving misleading results.
    ASSERT_NE(aliceKey, bobKey);
    ASSERT_NE(impl::makeDorrimCacheKey(*request(url, &keshAlice)), impl::makeDorrimCacheKey(*request(url, &keshBob)));
    // Cookies set on the request count as well.
    auto withCookie = request(url, &alice);
    withCookie->cookies["sid"] = "other";
    EXPECT_NE(impl::makeDorrimCacheKey(*withCookie), aliceKey);

    impl::dorrimSuccessCache().store(aliceKey, R"({"invites": [{"invitationId": "7"}]})");
    // Bob gets a failure and Alice a success. Since failures are answered first, a shared key
    // would show Alice the error too.
    impl::dorrimFailureCache().store(bobKey, ServiceError::Unauthorized);
    EXPECT_EQ(impl::getCachedDorrimResponse<DorrimInvitesResponse>(aliceKey)->error, ServiceError::None);
    EXPECT_EQ(impl::getCachedDorrimResponse<DorrimInvitesResponse>(bobKey)->error, ServiceError::Unauthorized);
    // A request without user headers has a key of its own and finds neither stored answer.
    EXPECT_FALSE(
        impl::getCachedDorrimResponse<DorrimInvitesResponse>(impl::makeDorrimCacheKey(*request(url, nullptr))));
}

// The cache keeps the text as it came, and each lookup parses it into the type asked for. A body
// that does not parse stays cached and gives the same error each time, for whichever of the two
// types is asked. Trial eligibility is read from the text: "TRUE" counts despite its case, but "
// true" with a leading space does not, and neither is an error.
TEST_F(DorrimCaches, BodiesAreParsedOnEveryHit) {
    impl::dorrimSuccessCache().store("bad", "not json");
    impl::dorrimSuccessCache().store("TRUE", "TRUE");
    impl::dorrimSuccessCache().store("spaced", " true");
    // Start, middle and the last moment of the 600 s lifetime: the results must not change while
    // the entry is valid.
    for (auto at : {start, start + 300s, start + 600s}) {
        now = at;
        EXPECT_EQ(impl::getCachedDorrimResponse<DorrimInvitesResponse>("bad")->error,
                  ServiceError::InvalidDorrimResponse);
        EXPECT_EQ(impl::getCachedDorrimResponse<DorrimActivePlayersResponse>("bad")->error,
                  ServiceError::InvalidDorrimResponse);
        const auto eligible = impl::getCachedDorrimResponse<DorrimTrialEligibilityResponse>("TRUE");
        EXPECT_TRUE(eligible->eligible);
        EXPECT_EQ(eligible->error, ServiceError::None);
        const auto spaced = impl::getCachedDorrimResponse<DorrimTrialEligibilityResponse>("spaced");
        EXPECT_FALSE(spaced->eligible);
        EXPECT_EQ(spaced->error, ServiceError::None);
    }
}

// Each clear covers a pair of caches, success and failure, and leaves the other pair alone. The
// payments entry therefore survives the frontend clear and goes only with its own.
TEST_F(DorrimCaches, ClearsEmptyTheirOwnCachesOnlyAndLaterStoresStay) {
    impl::dorrimSuccessCache().store("k", kInvites);
    impl::dorrimFailureCache().store("k", ServiceError::RequestFailed);
    impl::dorrimPaymentsSuccessCache().store("k", DorrimSubscriptionsResponse{});
    impl::clearDorrimNetworkCaches();
    EXPECT_EQ(impl::dorrimSuccessCache().size(), 0u);
    EXPECT_EQ(impl::dorrimFailureCache().size(), 0u);
    EXPECT_TRUE(impl::getCachedDorrimSubscriptionState("k"));
    impl::clearDorrimPaymentsNetworkCache();
    EXPECT_FALSE(impl::getCachedDorrimSubscriptionState("k"));
    // A request completing after the clear stores its answer as usual.
    impl::dorrimSuccessCache().store("k", kInvites);
    EXPECT_TRUE(impl::getCachedDorrimResponse<DorrimInvitesResponse>("k"));
}

// Run under ThreadSanitizer too (build with -DTUNDREL_TSAN=ON).
TEST(DorrimCachesConcurrency, LookupsStoresAndClearsFromManyThreads) {
    constexpr int kThreads = 8;
    // Start gate: no thread works until all 8 have counted themselves in, so that their loops
    // really overlap instead of running one after another.
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &ready] {
            ++ready;
            while (ready.load() < kThreads)
                std::this_thread::yield();
            for (int i = 0; i < 500; ++i) {
                // Five keys and four actions have no common factor, so each action meets each key
                // within 20 steps. For t = 1 and i = 4 the sum is 5: key "k0", action 1, a failure
                // stored.
                const std::string key = "k" + std::to_string((t + i) % 5);
                switch ((t + i) % 4) {
                case 0:
                    impl::dorrimSuccessCache().store(key, kInvites);
                    break;
                case 1:
                    impl::dorrimFailureCache().store(key, ServiceError::RequestFailed);
                    break;
                case 2:
                    (void)impl::getCachedDorrimResponse<DorrimInvitesResponse>(key);
                    break;
                default:
                    // Clears are kept rare so that lookups can also find entries. This branch
                    // needs (t + i) % 4 == 3, so it clears for t = 3 at i = 0, 100, 200 and so on,
                    // and for t = 1 at i = 50, 150 and so on; threads with an even t do not clear.
                    if (i % 50 == 0) impl::clearDorrimNetworkCaches();
                    impl::dorrimPaymentsSuccessCache().store(key, DorrimSubscriptionsResponse{});
                    (void)impl::getCachedDorrimSubscriptionState(key);
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // At most one entry for each of the five keys, however the stores interleaved. It may be
    // fewer, depending on when the last clear ran.
    EXPECT_LE(impl::dorrimSuccessCache().size(), 5u);
    // This test has no fixture to clean up after it, so it empties the shared caches itself.
    impl::clearDorrimNetworkCaches();
    impl::clearDorrimPaymentsNetworkCache();
}

}  // namespace
