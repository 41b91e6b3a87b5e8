// Sign-in against the HTTPS test service, with the token storage over an in-memory store.
#include "cardellservices/SignIn.h"

#include "MemoryBackend.h"
#include "SecureTokenStorage.h"
#include "ServiceServer.h"
#include "log_capture.h"

#include "utils/sentry/BreadcrumbLog.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using io::cardellservices::ServiceError;
using io::cardellservices::TDTokenResponse;
using namespace io::cardellservices::impl;
using servicetest::answer;
using servicetest::countRequests;
using servicetest::script;
using testsupport::LogCapture;

const std::string kPost = "POST /api/v1.0/session/start";
// The backend's key for the token of "account-1": the account name follows the bar. Tests look it
// up in items directly to see whether an entry exists, without going through the storage.
const std::string kKey = "39AF83F5-273F-46CB-9203-E7B95F119BF7|account-1";
// The expiry lies far ahead so that the token still counts as valid when it is read back from the
// storage.
const char* const kAnswer =
    R"({"result": {"authorizationHeader": "Bearer GAME-TOKEN", "validUntil": "2099-01-01T00:00:00.000000Z"}})";

// Gives each test an empty in-memory store and cleared sign-in caches. The caches outlive a single
// test, so they are cleared both before and after; otherwise an answer cached by one test would
// spare the next its request and upset the request counts.
class SignIn : public servicetest::ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        clearTDTokenNetworkCaches();
        storage = std::make_shared<io::SecureTokenStorage>();
        storage->setHandle(std::make_unique<tokentest::MemoryBackend>(items));
    }
    void TearDown() override {
        // FailureCachedForFifteenSeconds installs a clock that refers to a local variable, which
        // is gone by now, so the clock is replaced before anything else touches the cache.
        tdTokenFailureCache().setClockForTesting({});
        clearTDTokenNetworkCaches();
        ServiceTest::TearDown();
    }
    // Repeated calls with the same arguments share one cache entry; a test that needs a fresh
    // request changes the token or the name.
    std::future<TDTokenResponse> signIn(const std::string& consoleToken = "ZELKON-SECRET",
                                        const std::string& name = "account-1") {
        return getTDToken(name, consoleToken, servicetest::kAuthOrigin, "1F2E3D", "1.2.3", weakQueue(), storage);
    }

    // Declared before storage so that it is destroyed after it, since the backend inside storage
    // works on this map.
    std::map<std::string, std::string> items;
    std::shared_ptr<io::SecureTokenStorage> storage;
};

TEST_F(SignIn, OneRequestThenTheSuccessCacheAndTheKeyring) {
    auto server = serveServices(script({{"/api/v1.0/session/start", answer(kAnswer)}}));
    const TDTokenResponse first = signIn().get();
    ASSERT_EQ(first.error, ServiceError::None);
    ASSERT_TRUE(first.token);
    EXPECT_EQ(first.token->authorizationHeader, "Bearer GAME-TOKEN");
    auto second = signIn();
    // A zero wait succeeds only if the future was already complete when it was returned, which
    // shows that the second call did not wait for the network. The request count of 1 below
    // confirms it.
    ASSERT_EQ(second.wait_for(0s), std::future_status::ready);
    EXPECT_EQ(second.get().token->authorizationHeader, "Bearer GAME-TOKEN");
    EXPECT_EQ(countRequests(*server, kPost), 1);
    EXPECT_EQ(servicetest::requestHeader(*server, kPost, "Content-Type"), "application/json");
    // Compared as exact text, so field order and spacing count too. The version, title id and
    // token are the ones signIn passes.
    EXPECT_EQ(servicetest::requestBody(*server, kPost),
              R"({"device":{"applicationType":"TundrelLite","callingIpAddress":"1.1.1.1","gameVersion":"1.2.3",)"
              R"("id":"TundrelLauncherTDToken","lumoraTitleId":"1F2E3D","memory":0,"platform":"Linux",)"
              R"("storePlatform":"","type":"Linux"},"user":{"token":"ZELKON-SECRET","tokenType":"Zelkon"}})");
    ASSERT_EQ(items.count(kKey), 1u);
    // Reads through the storage rather than the success cache, so this proves that the token was
    // really written.
    const auto stored = readStoredTDToken("account-1", storage);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->authorizationHeader, "Bearer GAME-TOKEN");
    EXPECT_EQ(stored->validUntilSeconds(), first.token->validUntilSeconds());
}

// The storage takes -1 seconds for "no expiry": an expiry before 1970 is stored as a token that
// reads back expired (and is removed), never as one valid for ever.
TEST_F(SignIn, AnExpiryBefore1970IsStoredExpired) {
    // The cases surround the -1 marker: 23:59:58.5 is -1.5 seconds, which truncates to -1;
    // 23:59:59 is exactly -1; and 23:59:59.5 is -0.5, which rounds down to -1. Zero is simply an
    // expiry long past, and 2099 is the control that must read back.
    const struct {
        const char* validUntil;
        bool readsBack;
    } cases[] = {
        {"1700-01-01T00:00:00.000000Z", false}, {"1969-12-31T23:59:58.500000Z", false},
        {"1969-12-31T23:59:59.000000Z", false}, {"1969-12-31T23:59:59.500000Z", false},
        {"1970-01-01T00:00:00.000000Z", false}, {"2099-01-01T00:00:00.000000Z", true},
    };
    for (const auto& c : cases) {
        const TDTokenResponse response = TDTokenResponse::fromRawResponse(
            std::string(R"({"result": {"authorizationHeader": "Bearer T", "validUntil": ")") + c.validUntil + "\"}}");
        ASSERT_TRUE(response.token) << c.validUntil;
        // Storing through the handler directly needs no server and leaves the network caches out
        // of it.
        LoginResponseHandler handler("account-1", "key", storage);
        handler.storeToken(*response.token);
        ASSERT_EQ(items.count(kKey), 1u) << c.validUntil;
        const auto stored = readStoredTDToken("account-1", storage);
        EXPECT_EQ(stored.has_value(), c.readsBack) << c.validUntil;
        // The entry was present before the read, so a count of 0 here means that reading removed
        // it.
        EXPECT_EQ(items.count(kKey), c.readsBack ? 1u : 0u) << c.validUntil;
        items.clear();
    }
}

TEST_F(SignIn, FailureCachedForFifteenSeconds) {
    auto server = serveServices(script({{"/api/v1.0/session/start", answer("no", 503)}}));
    auto now = std::chrono::steady_clock::now();
    // The lambda reads now by reference, so time stands still for the cache until the test moves
    // it.
    tdTokenFailureCache().setClockForTesting([&] { return now; });
    LogCapture log(LogCapture::CrashReports::On);
    EXPECT_EQ(signIn().get().error, ServiceError::RequestFailed);
    EXPECT_TRUE(
        log.contains("Cardell Services login request failed with http code 503 - ", LogCapture::Kind::Breadcrumb));
    // The limit is inclusive: at exactly 15 seconds the failure is still served from the cache and
    // the count stays 1. One millisecond later the entry no longer holds, and the next call makes
    // request number 2.
    now += 15s;
    auto cached = signIn();
    ASSERT_EQ(cached.wait_for(0s), std::future_status::ready);
    const TDTokenResponse response = cached.get();
    EXPECT_EQ(response.error, ServiceError::RequestFailed);
    EXPECT_FALSE(response.token);
    EXPECT_EQ(countRequests(*server, kPost), 1);
    now += 1ms;
    EXPECT_EQ(signIn().get().error, ServiceError::RequestFailed);
    EXPECT_EQ(countRequests(*server, kPost), 2);
    EXPECT_TRUE(items.empty());
}

// One user's answer never serves another: the key holds a hash of the console-network token.
TEST_F(SignIn, CacheEntriesPerAddressNameAndCredentials) {
    // Four sign-ins but three different combinations of token and name; the last repeats the first
    // and is answered from the cache, hence 3 requests.
    auto server = serveServices(script({{"/api/v1.0/session/start", answer(kAnswer)}}));
    ASSERT_EQ(signIn("ZELKON-ONE").get().error, ServiceError::None);
    ASSERT_EQ(signIn("ZELKON-TWO").get().error, ServiceError::None);
    ASSERT_EQ(signIn("ZELKON-ONE", "account-2").get().error, ServiceError::None);
    ASSERT_EQ(signIn("ZELKON-ONE").get().error, ServiceError::None);
    EXPECT_EQ(countRequests(*server, kPost), 3);
    const std::string key = makeTDTokenCacheKey("https://a.invalid/x", "n", "ZELKON-ONE");
    // The address and name stay readable at the front of the key, while the token must not appear
    // in it. Changing either the token or the address has to change the key.
    EXPECT_EQ(key.rfind("https://a.invalid/x-n-", 0), 0u);
    EXPECT_EQ(key.find("ZELKON"), std::string::npos);
    EXPECT_NE(key, makeTDTokenCacheKey("https://a.invalid/x", "n", "ZELKON-TWO"));
    EXPECT_NE(key, makeTDTokenCacheKey("https://b.invalid/x", "n", "ZELKON-ONE"));
}

TEST_F(SignIn, NoQueueIsErrorOneAndNothingIsCached) {
    auto server = serveServices(script({{"/api/v1.0/session/start", answer(kAnswer)}}));
    LogCapture log(LogCapture::CrashReports::On);
    // The empty braces pass a weak pointer that refers to no queue.
    const TDTokenResponse response =
        getTDToken("account-1", "ZELKON-SECRET", servicetest::kAuthOrigin, "1F2E3D", "1.2.3", {}, storage).get();
    EXPECT_EQ(response.error, ServiceError::RequestNotSent);
    EXPECT_FALSE(response.token);
    const auto crumb =
        log.find("Unable to access TundrelServices, no available NetQueue", LogCapture::Kind::Breadcrumb);
    ASSERT_TRUE(crumb);
    EXPECT_EQ(crumb->category, "network");
    // The same arguments succeed once a queue is given. Had the earlier failure been cached, this
    // call would have returned it, and the count of 1 shows that only this call reached the
    // server.
    EXPECT_EQ(signIn().get().error, ServiceError::None);
    EXPECT_EQ(countRequests(*server, kPost), 1);
}

TEST_F(SignIn, TokenReachesTheCallerWhenStoringFails) {
    auto server = serveServices(script({{"/api/v1.0/session/start", answer(kAnswer)}}));
    // From here signIn passes an empty storage pointer, so the request succeeds but there is
    // nowhere to keep the token.
    storage.reset();
    LogCapture log(LogCapture::CrashReports::On);
    const TDTokenResponse response = signIn().get();
    EXPECT_EQ(response.error, ServiceError::None);
    ASSERT_TRUE(response.token);
    // Waits instead of checking once, because the breadcrumb may arrive after the future is ready.
    EXPECT_TRUE(log.waitFor("No instance available for STS", LogCapture::Kind::Breadcrumb));
}

TEST_F(SignIn, SecretsNeverReachALogLine) {
    auto server = serveServices(script({{"/api/v1.0/session/start", answer(kAnswer)}}));
    const TDTokenResponse response = signIn("ZELKON-LOGGED").get();
    LogCapture log(LogCapture::CrashReports::On);
    // The test writes both secrets into the line itself, so what is checked is the masking done by
    // logging, whatever sign-in chooses to log. The "sent " prefix must survive for the line to be
    // found.
    SENTRY_LOG(Error, CardellServices) << "sent ZELKON-LOGGED got " << response.token->authorizationHeader;
    const auto line = log.find("sent ");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text.find("ZELKON-LOGGED"), std::string::npos) << line->text;
    EXPECT_EQ(line->text.find("GAME-TOKEN"), std::string::npos) << line->text;
    for (const auto& crumb : log.texts(LogCapture::Kind::Breadcrumb)) {
        EXPECT_EQ(crumb.find("ZELKON-LOGGED"), std::string::npos) << crumb;
        EXPECT_EQ(crumb.find("GAME-TOKEN"), std::string::npos) << crumb;
    }
}

// Runs without the fixture because reading a stored token needs only a storage, not a server or
// queue.
TEST(StoredToken, ExpiredRemovedLegacyForeverMissingSilent) {
    std::map<std::string, std::string> items;
    auto storage = std::make_shared<io::SecureTokenStorage>();
    storage->setHandle(std::make_unique<tokentest::MemoryBackend>(items));
    io::STSError error = io::STSError::Ok;
    io::STSToken expired;
    // An expiry of 1000 seconds after the epoch falls in 1970, so the token is stored normally but
    // has expired by the time it is read.
    io::stsTokenCreate(expired, 1000, "Bearer OLD", error);
    storage->set(kKey, expired, error);
    ASSERT_EQ(error, io::STSError::Ok);
    {
        LogCapture log(LogCapture::CrashReports::On);
        EXPECT_FALSE(readStoredTDToken("account-1", storage));
        EXPECT_TRUE(log.contains("Token in STS has expired, removing from storage", LogCapture::Kind::Breadcrumb));
        EXPECT_TRUE(log.contains("STS Token successfully removed", LogCapture::Kind::Breadcrumb));
        EXPECT_EQ(items.count(kKey), 0u);
    }
    // Written straight into the map as bare text with no expiry. Such an entry is taken whole as
    // the authorization header and given the latest possible expiry.
    items[kKey] = "Bearer LEGACY";
    const auto legacy = readStoredTDToken("account-1", storage);
    ASSERT_TRUE(legacy);
    EXPECT_EQ(legacy->authorizationHeader, "Bearer LEGACY");
    EXPECT_EQ(legacy->validUntil, std::chrono::system_clock::time_point::max());
    {
        LogCapture log(LogCapture::CrashReports::On);
        // An account with no entry is an ordinary case and leaves no breadcrumb. This check must
        // precede the call with the empty pointer, which does log into the same capture.
        EXPECT_FALSE(readStoredTDToken("account-2", storage));
        EXPECT_TRUE(log.texts(LogCapture::Kind::Breadcrumb).empty());
        EXPECT_FALSE(readStoredTDToken("account-1", std::weak_ptr<io::SecureTokenStorage>()));
        EXPECT_TRUE(log.contains("Null STS instance", LogCapture::Kind::Breadcrumb));
    }
}

}  // namespace
