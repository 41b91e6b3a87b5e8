// The build-information request against the HTTPS test service, with and without the cache.
#include "cardellservices/BrokardClient.h"
#include "cardellservices/BrokardResponseCache.h"

#include "ServiceServer.h"
#include "log_capture.h"
#include "temp_dir.h"

#include "utils/logging/LogMessage.h"
#include "utils/reflection/Json.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using io::cardellservices::BrokardResponse;
using io::cardellservices::Environment;
using io::cardellservices::ServiceError;
using io::cardellservices::TDToken;
using io::cardellservices::impl::BrokardResponseCache;
using io::cardellservices::impl::getBrokardResponse;
using servicetest::answer;
using servicetest::countRequests;
using servicetest::script;
using testsupport::LogCapture;

// The request line as the test server records it, used to pick this call out of its log. An
// address base ending in a slash gives "POST //api/v1/build/launcher", which this text does not
// match.
const std::string kPost = "POST /api/v1/build/launcher";

std::string buildAnswer(const std::string& buildName, bool withAccessQuery) {
    return R"({"result": {"buildName": ")" + buildName + R"(", "downloadUrl": "https://cdn.tundrel.invalid/c")" +
           (withAccessQuery ? R"(, "sas": "?sv=1&sig=ACCESSSIG")" : "") + "}}";
}

TDToken token(const std::string& header = "Bearer TOKEN-ABC") {
    return {header, {}};
}

// A test scripts the HTTPS server, calls getBrokardResponse on the fixture's queue, waits with
// get(), then checks the answer, the requests the server counted and, after useCache, the cache
// file in dir. Without useCache there is no cache instance, so answers are not stored.
class BrokardClient : public servicetest::ServiceTest {
protected:
    // The cache instance is static and would outlive the test, still pointing into this test's
    // folder and making the next initialize a no-op.
    void TearDown() override {
        BrokardResponseCache::reset();
        ServiceTest::TearDown();
    }
    // The cache keeps its real clock here; 48 hours is long enough that no entry expires during a
    // test.
    void useCache() {
        BrokardResponseCache::initialize(orvane::filesystem::path(dir.path()), Environment::Prod,
                                         std::chrono::hours(48));
    }
    // The same answer is given whatever channel is posted, so a test can ask for one name and be
    // answered with another. The caller must hold the returned server for as long as requests are
    // made.
    std::unique_ptr<harness::TestServer> serveBuild(const std::string& buildName, int status = 200,
                                                    bool withAccessQuery = true) {
        return serveServices(
            script({{"/api/v1/build/launcher", answer(buildAnswer(buildName, withAccessQuery), status)}}));
    }
    testsupport::TempDir dir;
};

TEST_F(BrokardClient, PostsTheChannelAndKeepsAnAccessQueryOutOfTheCache) {
    auto server = serveBuild("beta");
    useCache();
    const BrokardResponse response = getBrokardResponse(token(), "beta", servicetest::kAuthOrigin, weakQueue()).get();
    EXPECT_EQ(response.error, ServiceError::None);
    EXPECT_EQ(response.buildName, "beta");
    EXPECT_EQ(response.downloadUrl, "https://cdn.tundrel.invalid/c/beta");
    EXPECT_EQ(response.sas, "sv=1&sig=ACCESSSIG");
    ASSERT_EQ(countRequests(*server, kPost), 1);
    EXPECT_EQ(servicetest::requestHeader(*server, kPost, "Content-Type"), "application/json");
    EXPECT_EQ(servicetest::requestHeader(*server, kPost, "Authorization"), "Bearer TOKEN-ABC");
    reflection::json::ErrorContext context([] { return std::string("test"); });
    const Json::Value sent = reflection::json::parseJson(servicetest::requestBody(*server, kPost), context);
    ASSERT_TRUE(sent.isObject());
    // Comparing the whole list of names, not just the value, makes any extra field in the body
    // fail the test.
    EXPECT_EQ(sent.getMemberNames(), std::vector<std::string>{"build"});
    EXPECT_EQ(sent["build"].getMemberNames(), std::vector<std::string>{"name"});
    EXPECT_EQ(sent["build"]["name"], "beta");

    // An answer carrying an access query is not cached: the next call asks again, and the
    // secret never reaches the cache file.
    auto again = getBrokardResponse(token(), "beta", servicetest::kAuthOrigin, weakQueue());
    EXPECT_EQ(again.get().sas, "sv=1&sig=ACCESSSIG");
    EXPECT_EQ(countRequests(*server, kPost), 2);
    // If no file was written, the stream yields an empty text and the check below still holds.
    std::ifstream file(dir / "updateSourceCache.json");
    const std::string text((std::istreambuf_iterator<char>(file)), {});
    EXPECT_EQ(text.find("ACCESSSIG"), std::string::npos);
}

TEST_F(BrokardClient, WithoutCacheEveryCallAsks) {
    auto server = serveBuild("release");
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(getBrokardResponse(token(), "release", servicetest::kAuthOrigin, weakQueue()).get().error,
                  ServiceError::None);
    EXPECT_EQ(countRequests(*server, kPost), 2);
}

TEST_F(BrokardClient, StoredUnderTheAnswersBuildName) {
    // No access query here, because an answer carrying one would not be stored under any name.
    auto server = serveBuild("beta", 200, false);
    useCache();
    EXPECT_EQ(getBrokardResponse(token(), "alpha", servicetest::kAuthOrigin, weakQueue()).get().buildName, "beta");
    EXPECT_FALSE(BrokardResponseCache::getCachedResponse("alpha"));
    EXPECT_TRUE(BrokardResponseCache::getCachedResponse("beta"));
    // Without this reset, the assignment below would start the second server while the first is
    // still running, since the right side is built before the old one is destroyed.
    server.reset();
    server = serveBuild("Release", 200, false);
    EXPECT_EQ(getBrokardResponse(token(), "Release", servicetest::kAuthOrigin, weakQueue()).get().error,
              ServiceError::None);
    // Names are matched by case: "Release" is answered successfully but is not a name the cache
    // accepts.
    EXPECT_FALSE(BrokardResponseCache::getCachedResponse("Release"));
}

TEST_F(BrokardClient, FailedTransferIsErrorTwoAndNotCached) {
    // The body is a complete, valid answer; the status alone must make the request fail, so none
    // of its fields may show up in the response.
    auto server = serveBuild("release", 500);
    useCache();
    LogCapture log;
    const BrokardResponse response =
        getBrokardResponse(token(), "release", servicetest::kAuthOrigin, weakQueue()).get();
    EXPECT_EQ(response.error, ServiceError::RequestFailed);
    EXPECT_EQ(response.buildName, "");
    EXPECT_EQ(response.downloadUrl, std::nullopt);
    EXPECT_TRUE(log.contains("request failed with http code 500 - "));
    EXPECT_FALSE(std::ifstream(dir / "updateSourceCache.json").good());
}

TEST_F(BrokardClient, NoQueueIsErrorOne) {
    LogCapture log(LogCapture::CrashReports::On);
    // An empty weak queue cannot be locked, so nothing is sent, yet the future still delivers. The
    // response names the channel asked for, unlike a failed transfer, where the name is empty.
    const BrokardResponse response = getBrokardResponse(token(), "beta", servicetest::kAuthOrigin, {}).get();
    EXPECT_EQ(response.error, ServiceError::RequestNotSent);
    EXPECT_EQ(response.buildName, "beta");
    const auto crumb =
        log.find("Unable to access TundrelServices, no available NetQueue", LogCapture::Kind::Breadcrumb);
    ASSERT_TRUE(crumb);
    EXPECT_EQ(crumb->category, "network");
}

TEST_F(BrokardClient, EmptyTokenSendsNoAuthorizationAndTheAddressIsNotNormalised) {
    // The test server folds the leading slashes of a path; the request line is recorded as sent.
    auto server = serveBuild("beta");
    EXPECT_EQ(
        getBrokardResponse(token(""), "beta", std::string(servicetest::kAuthOrigin) + "/", weakQueue()).get().error,
        ServiceError::None);
    ASSERT_EQ(countRequests(*server, "POST //api/v1/build/launcher"), 1);
    // nullopt means the header is absent, not sent with an empty value.
    EXPECT_EQ(servicetest::requestHeader(*server, "POST //api/v1/build/launcher", "Authorization"), std::nullopt);
}

// A damaged entry must not stand in for the answer: the service is asked.
TEST_F(BrokardClient, DamagedCacheEntryAsksTheService) {
    auto server = serveBuild("release");
    useCache();
    // The file and the expiry are good and only the inner text "{" is broken, so the entry is
    // found and unexpired but cannot be parsed.
    dir.write(
        "updateSourceCache.json",
        R"({"version": 1, "cacheMap": {"release": {"rawResponse": "{", "validUntil": "2099-01-01T00:00:00.000Z"}}})");
    const BrokardResponse response =
        getBrokardResponse(token(), "release", servicetest::kAuthOrigin, weakQueue()).get();
    EXPECT_EQ(response.error, ServiceError::None);
    // The damaged entry holds no access query, so this value can only have come from the service.
    EXPECT_EQ(response.sas, "sv=1&sig=ACCESSSIG");
    EXPECT_EQ(countRequests(*server, kPost), 1);
}

TEST_F(BrokardClient, TokenAndAccessQueryNeverReachALogLine) {
    auto server = serveBuild("beta");
    const BrokardResponse response = getBrokardResponse(token(), "beta", servicetest::kAuthOrigin, weakQueue()).get();
    ASSERT_TRUE(response.sas);
    // Capturing starts after the request, so the single line counted below is the one written
    // here.
    LogCapture log(LogCapture::CrashReports::On);
    // Both secrets are put into the line on purpose; the logger has to take them out before the
    // text is recorded.
    LOGGING_LOG(Error) << "answer " << *response.sas << " for " << token().authorizationHeader;
    ASSERT_EQ(log.texts().size(), 1u);
    EXPECT_EQ(log.texts()[0].find("ACCESSSIG"), std::string::npos) << log.texts()[0];
    EXPECT_EQ(log.texts()[0].find("TOKEN-ABC"), std::string::npos) << log.texts()[0];
}

}  // namespace
