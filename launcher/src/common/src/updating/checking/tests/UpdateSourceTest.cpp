/*
 * Pins down how a channel name or a service answer becomes a container key, meaning a url with an
 * optional access query. One table covers the key built from channel and environment alone. The
 * other hands already completed futures to containerKeyFromResponse_async and compares both the
 * key and the log. In the failures tested here (service error, absent or refused address,
 * exception, broken promise) get() is expected to return the fallback key instead of throwing.
 */
#include "updating/checking/UpdateSource.h"

#include "log_capture.h"
#include "utils/logging/LogMessage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

using io::cardellservices::BrokardResponse;
using io::cardellservices::Environment;
using io::cardellservices::ServiceError;
using testsupport::LogCapture;
using UpdateTools::ContainerKey;

namespace {

// Neither base ends in a slash: the expected urls add it, so an empty channel still gives the base
// followed by "/".
const std::string kProd = "https://download.tundrel.invalid";
const std::string kDev = "https://download-dev.tundrel.invalid";

struct FallbackCase {
    const char* name;
    Environment environment;
    std::string channel;
    std::string expected;
};

class FallbackKeyTest : public ::testing::TestWithParam<FallbackCase> {};
// GoogleTest's messages name a case, never dump its bytes.
void PrintTo(const FallbackCase& c, std::ostream* os) {
    *os << c.name;
}

// The key built without the service carries no access query at all, which is different from an
// empty one.
TEST_P(FallbackKeyTest, BaseSlashEncodedChannel) {
    const ContainerKey key = UpdateTools::makeFallbackContainerKey(GetParam().channel, GetParam().environment);
    EXPECT_EQ(key.url, GetParam().expected);
    EXPECT_FALSE(key.accessQuery.has_value());
}

// Letters, digits, '-', '.', '_' and '~' stay, other bytes become %XX one at a time: "a?b=1#c"
// gives "a%3Fb%3D1%23c", and the two bytes C3 A9 give "%C3%A9". A channel of just ".." has its
// dots encoded as well, while in "../admin" only the slash is, which leaves the single segment
// "..%2Fadmin". The case names become part of the test names, so they must be unique and purely
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Channels, FallbackKeyTest,
    ::testing::Values(FallbackCase{"prod", Environment::Prod, "release", kProd + "/release"},
                      FallbackCase{"stage", Environment::Stage, "beta", kDev + "/beta"},
                      FallbackCase{"invalidIsProd", Environment::Invalid, "release", kProd + "/release"},
                      FallbackCase{"emptyChannel", Environment::Prod, "", kProd + "/"},
                      FallbackCase{"dotsAndDashesKept", Environment::Prod, "beta-1.2_x~", kProd + "/beta-1.2_x~"},
                      FallbackCase{"slashEncoded", Environment::Prod, "../admin", kProd + "/..%2Fadmin"},
                      FallbackCase{"dotSegmentEncoded", Environment::Prod, "..", kProd + "/%2E%2E"},
                      FallbackCase{"queryAndFragmentEncoded", Environment::Prod, "a?b=1#c", kProd + "/a%3Fb%3D1%23c"},
                      FallbackCase{"controlAndSpaceEncoded", Environment::Prod, "a b\r\n", kProd + "/a%20b%0D%0A"},
                      FallbackCase{"highBytesEncoded", Environment::Prod, "\xC3\xA9", kProd + "/%C3%A9"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpdateSource, WithoutTokenTheFallbackIsReadyAtOnce) {
    io::cardellservices::CardellServiceCore service({}, {}, Environment::Stage);
    auto key = UpdateTools::getContainerKeyForChannel_async("beta", std::nullopt, service);
    // A zero wait tells a finished future from a pending or deferred one, so a lazily computed
    // fallback would fail here.
    ASSERT_EQ(key.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    const ContainerKey value = key.get();
    EXPECT_EQ(value.url, kDev + "/beta");
    EXPECT_FALSE(value.accessQuery.has_value());
}

TEST(UpdateSource, FacadeWithoutServiceAddressGivesTheFallback) {
    // No queue: the auth service address cannot be found, so the facade answers error 5.
    io::cardellservices::CardellServiceCore service({}, {}, Environment::Prod);
    // The capture has to exist before the call, since the warning is written while the key is
    // being worked out.
    LogCapture log;
    const io::cardellservices::TDToken token{"Bearer t", std::chrono::system_clock::now() + std::chrono::hours(1)};
    const ContainerKey key = UpdateTools::getContainerKeyForChannel_async("release", token, service).get();
    EXPECT_EQ(key.url, kProd + "/release");
    EXPECT_FALSE(key.accessQuery.has_value());
    // The 5 is ServiceError::ServiceUriUnavailable printed as a number; the serviceAddressMissing
    // row below expects the same text.
    EXPECT_TRUE(log.contains("Failed to get valid Brokard response: 5. Using fallback url."));
}

struct AnswerCase {
    const char* name;
    std::optional<BrokardResponse> response;  // absent: the future holds an exception
    std::string url;
    // Absent and empty are different expectations: an answer with an empty access query keeps it
    // as "", one without any gives nullopt.
    std::optional<std::string> accessQuery;
    const char* warning;  // "" for none
};

// Builds an answer for a table row. The build name is a fixed text that no expectation looks at,
// so a row differs only in error, address and access query.
BrokardResponse answer(ServiceError error, std::optional<std::string> url, std::optional<std::string> sas) {
    BrokardResponse response;
    response.buildName = "ignored";
    response.downloadUrl = std::move(url);
    response.sas = std::move(sas);
    response.error = error;
    return response;
}

const char* const kRefusedAddress =
    "Brokard response names an address that is not an accepted https address. Using fallback url.";

class AnswerTest : public ::testing::TestWithParam<AnswerCase> {};
// GoogleTest's messages name a case, never dump its bytes.
void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

// The promise is settled before its future is handed over, so get() has no other thread to wait
// for and the outcome depends on the row alone.
TEST_P(AnswerTest, KeyFromAnswer) {
    const AnswerCase& c = GetParam();
    std::promise<BrokardResponse> promise;
    if (c.response)
        promise.set_value(*c.response);
    else
        promise.set_exception(std::make_exception_ptr(std::runtime_error("transfer vanished")));
    LogCapture log;
    const ContainerKey fallback{"https://fallback.invalid/release", std::nullopt};
    const ContainerKey key = UpdateTools::containerKeyFromResponse_async(promise.get_future(), fallback).get();
    EXPECT_EQ(key.url, c.url);
    EXPECT_EQ(key.accessQuery, c.accessQuery);
    // Looks at the first character: for "" that is the terminating zero, so the row expects
    // silence.
    if (*c.warning) {
        const auto line = log.find(c.warning);
        ASSERT_TRUE(line.has_value()) << c.warning;
        EXPECT_EQ(line->level, "Warning");
    } else {
        // Each warning in the table contains "fallback url", so this one search rules out all of
        // them.
        EXPECT_FALSE(log.contains("fallback url"));
    }
}

// Rows that fall back still carry an access query where they have an answer, to show that it is
// dropped together with the address: "s=4" must not end up on the fallback url. The
// serviceAddressMissing row has a usable https address too, so the error alone decides. An absent
// address falls back, whereas a present but empty one is passed on with its query and without a
// warning.
INSTANTIATE_TEST_SUITE_P(
    Answers, AnswerTest,
    ::testing::Values(AnswerCase{"serviceAddressMissing",
                                 answer(ServiceError::ServiceUriUnavailable, "https://c.invalid/x", "s=1"),
                                 "https://fallback.invalid/release", std::nullopt,
                                 "Failed to get valid Brokard response: 5. Using fallback url."},
                      AnswerCase{"noAddress", answer(ServiceError::None, std::nullopt, "s=2"),
                                 "https://fallback.invalid/release", std::nullopt,
                                 "Brokard response doesn't have a valid URL. Using fallback url."},
                      AnswerCase{"emptyAddress", answer(ServiceError::None, "", "s=3"), "", "s=3", ""},
                      AnswerCase{"emptyAccessQuery", answer(ServiceError::None, "https://c.invalid/empty-sas", ""),
                                 "https://c.invalid/empty-sas", "", ""},
                      AnswerCase{"noAccessQuery", answer(ServiceError::None, "https://c.invalid/no-sas", std::nullopt),
                                 "https://c.invalid/no-sas", std::nullopt, ""},
                      AnswerCase{"full", answer(ServiceError::None, "https://c.invalid/full", "sv=1&sig=abc"),
                                 "https://c.invalid/full", "sv=1&sig=abc", ""},
                      AnswerCase{"plainHttpAddress", answer(ServiceError::None, "http://c.invalid/x", "s=4"),
                                 "https://fallback.invalid/release", std::nullopt, kRefusedAddress},
                      AnswerCase{"lineBreakInAddress", answer(ServiceError::None, "https://c.invalid/\r\nX: 1", "s=5"),
                                 "https://fallback.invalid/release", std::nullopt, kRefusedAddress},
                      AnswerCase{"exceptionInFuture", std::nullopt, "https://fallback.invalid/release", std::nullopt,
                                 "Brokard request failed: transfer vanished. Using fallback url."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpdateSource, AnswerSecretsNeverReachTheLog) {
    std::promise<BrokardResponse> promise;
    promise.set_value(answer(ServiceError::None, "https://container.invalid/secret-box-41", "sig=very-secret-41"));
    const ContainerKey key =
        UpdateTools::containerKeyFromResponse_async(promise.get_future(), ContainerKey{"https://f.invalid", {}}).get();
    // Capturing starts after the key has been obtained, and the test writes the line itself. The
    // placeholders can therefore only come from something the call left behind for later log
    // lines. The "/v2?" between them must survive, which shows that just the two values are
    // replaced and not the whole text.
    LogCapture log;
    LOGGING_LOG(Info) << "container " << key.url << "/v2?" << *key.accessQuery;
    const auto line = log.find("container ");
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->text, "container [SECURE_BUILD_URL]/v2?[SASTOKEN]");
}

TEST(UpdateSource, BrokenPromiseGivesTheFallback) {
    std::future<BrokardResponse> orphan;
    {
        // Leaving this scope destroys the promise unanswered, which stores a broken_promise error
        // in the future. Its get() then throws std::future_error, and the code under test has to
        // turn that into the fallback.
        std::promise<BrokardResponse> promise;
        orphan = promise.get_future();
    }
    const ContainerKey fallback{"https://fallback.invalid/release", std::nullopt};
    EXPECT_EQ(UpdateTools::containerKeyFromResponse_async(std::move(orphan), fallback).get().url, fallback.url);
}

}  // namespace

namespace {

// A key with nothing stored must give an empty optional, not an exception or an empty token.
TEST(UpdateSource, NoStoredTokenForAnUnknownKey) {
    EXPECT_FALSE(UpdateTools::readStoredToken("no-such-account-5e1f", Environment::Prod).has_value());
}

}  // namespace
