// Services, environments, tokens and ready futures.
#include "cardellservices/Environment.h"
#include "cardellservices/ReadyFuture.h"
#include "cardellservices/Service.h"
#include "cardellservices/ServiceError.h"
#include "cardellservices/TDToken.h"
#include "cardellservices/TDTokenResponse.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace {

using namespace io::cardellservices;
using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::system_clock;

// The two stage spellings match in any letter case, but "prod" only in lower case. Blanks,
// prefixes and longer words are refused, so "stag" and "prod " both give Invalid.
TEST(Environment, FromString) {
    struct Case {
        const char* text;
        Environment expected;
    };
    const Case cases[] = {
        {"stage", Environment::Stage},        {"STAGE", Environment::Stage},    {"StAgE", Environment::Stage},
        {"STAGING", Environment::Stage},      {"staging", Environment::Stage},  {"sTaGiNg", Environment::Stage},
        {"prod", Environment::Prod},          {"PROD", Environment::Invalid},   {"Prod", Environment::Invalid},
        {"production", Environment::Invalid}, {"prod ", Environment::Invalid},  {"", Environment::Invalid},
        {"stag", Environment::Invalid},       {"stages", Environment::Invalid}, {" stage", Environment::Invalid},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(environmentFromString(c.text), c.expected) << '"' << c.text << '"';
        // Ties the two functions together: a spelling accepted by one as stage must be accepted by
        // the other, so they have to be changed together.
        EXPECT_EQ(isStageEnvironmentName(c.text), c.expected == Environment::Stage) << '"' << c.text << '"';
    }
}

// Goes through raw numbers to reach values with no enumerator, such as 3 and 0xFFFFFFFF. These
// share the name "invalid" with 0, and none of the three counts as valid.
TEST(Environment, NamesAndValidity) {
    struct Case {
        std::uint32_t value;
        const char* name;
        bool valid;
    };
    const Case cases[] = {{0, "invalid", false},
                          {1, "prod", true},
                          {2, "stage", true},
                          {3, "invalid", false},
                          {0xFFFFFFFFu, "invalid", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(environmentName(static_cast<Environment>(c.value)), c.name) << c.value;
        EXPECT_EQ(isValidEnvironment(static_cast<Environment>(c.value)), c.valid) << c.value;
    }
}

// The names are fixed text, underscores included, and tied to the numbers. Values on both sides of
// 0..5 must give an empty name, so a lookup by index needs a lower bound check as well as an upper
// one.
TEST(Service, DiscoveryNames) {
    struct Case {
        std::int32_t value;
        const char* name;
    };
    const Case cases[] = {{0, "voting"},
                          {1, "auth"},
                          {2, "dorrim_thessen"},
                          {3, "dorrim_kesh"},
                          {4, "dorrimpayments"},
                          {5, "entitlements"},
                          {6, ""},
                          {-1, ""},
                          {INT32_MIN, ""},
                          {INT32_MAX, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(serviceName(static_cast<Service>(c.value)), c.name) << c.value;
}

TEST(Vocabulary, EnumerationsAreReflectedWithTheirValues) {
    EXPECT_EQ(sizeof(Service), 4u);
    EXPECT_EQ(sizeof(Environment), 4u);
    EXPECT_EQ(sizeof(ServiceError), 4u);
    // Signedness decides how out-of-range numbers look: a Service can be -1, while the same bits
    // in an Environment are 0xFFFFFFFF. The tests above use both.
    EXPECT_TRUE(std::is_signed_v<std::underlying_type_t<Service>>);
    EXPECT_TRUE(std::is_unsigned_v<std::underlying_type_t<Environment>>);
    // The static_cast is not checked at run time; it holds only because the reflected type is an
    // enumeration.
    const auto* errors = static_cast<const reflection::EnumTypeInfo*>(reflection::typeOf<ServiceError>()->details);
    // Stops the test on a wrong count, since the loop below indexes up to 14. A new error value
    // means changing this count too.
    ASSERT_EQ(errors->values().size(), 15u);
    // Position and value must agree, so the list has no gaps and is in ascending order.
    for (std::int64_t i = 0; i < 15; ++i)
        EXPECT_EQ(errors->values()[static_cast<std::size_t>(i)].value, i);
    EXPECT_EQ(errors->nameOf(14), "InvalidMarketplaceResponse");
    const auto* services = static_cast<const reflection::EnumTypeInfo*>(reflection::typeOf<Service>()->details);
    EXPECT_EQ(services->nameOf(2), "DorrimThessen");
    const auto* environments = static_cast<const reflection::EnumTypeInfo*>(reflection::typeOf<Environment>()->details);
    EXPECT_EQ(environments->nameOf(2), "Stage");
}

// All rows share one now, passed in, so the time the test takes cannot move the limit. The limit
// itself is outside: exactly 300 s left is not soon, 299999 ms is.
TEST(TDToken, ExpiringSoonBelowThreeHundredSeconds) {
    const system_clock::time_point now = system_clock::now();
    struct Case {
        milliseconds left;
        bool soon;
    };
    const Case cases[] = {{seconds(300), false}, {seconds(299), true}, {milliseconds(299999), true},
                          {seconds(301), false}, {seconds(0), true},   {seconds(-10), true}};
    for (const Case& c : cases) {
        const TDToken token{"t", now + c.left};
        EXPECT_EQ(token.isExpiringSoon(now), c.soon) << c.left.count();
    }
    // These two read the clock themselves, so they stay far from the 300 s limit. The extra
    // parentheses keep the macro from splitting its argument at the comma inside the braces.
    EXPECT_TRUE((TDToken{"t", system_clock::now() - seconds(1)}.isExpiringSoon()));
    EXPECT_FALSE((TDToken{"t", system_clock::now() + seconds(3600)}.isExpiringSoon()));
}

// Expiries as the sign-in answer gives them, down to the ends of the clock: the distance to now
// does not fit the clock's count there, so it is never computed.
TEST(TDToken, ExpiringSoonAtTheEndsOfTheClock) {
    const system_clock::time_point now = system_clock::now();
    struct Case {
        const char* validUntil;
        bool soon;
    };
    // The first and last rows lie within two seconds of the ends of a 64-bit nanosecond clock.
    // Taking today's time from the 1677 value would pass the lower end.
    const Case cases[] = {
        {"1677-09-21T00:12:45.000000Z", true},  {"1700-01-01T00:00:00.000000Z", true},
        {"1969-12-31T23:59:59.000000Z", true},  {"1970-01-01T00:00:00.000000Z", true},
        {"2099-01-01T00:00:00.000000Z", false}, {"2262-04-11T23:47:15.000000Z", false},
    };
    for (const Case& c : cases) {
        const auto response = io::cardellservices::TDTokenResponse::fromRawResponse(
            std::string(R"({"result":{"authorizationHeader":"h","validUntil":")") + c.validUntil + "\"}}");
        ASSERT_TRUE(response.token) << c.validUntil;
        // Checks the parsed time on its own first, so a misread date is not mistaken for a fault
        // in the expiry rule.
        EXPECT_EQ(response.token->validUntil < now, c.soon) << c.validUntil << " not read";
        EXPECT_EQ(response.token->isExpiringSoon(now), c.soon) << c.validUntil;
        EXPECT_EQ(response.token->isExpiringSoon(), c.soon) << c.validUntil;
    }
    EXPECT_TRUE((TDToken{"t", system_clock::time_point::min()}.isExpiringSoon(now)));
    EXPECT_FALSE((TDToken{"t", system_clock::time_point::max()}.isExpiringSoon(now)));
    // With now at the maximum, adding 300 s to it would overflow. In the next line, with now at
    // the minimum, subtracting it from the expiry would. The rule has to give the right answer in
    // both.
    EXPECT_TRUE((TDToken{"t", system_clock::time_point::max()}.isExpiringSoon(system_clock::time_point::max())));
    EXPECT_FALSE((TDToken{"t", system_clock::time_point::max()}.isExpiringSoon(system_clock::time_point::min())));
}

// Negative times show the direction: -1900 ms gives -1, where rounding down would give -2, and
// -999 ms gives 0.
TEST(TDToken, ValidUntilSecondsTruncatesTowardZero) {
    struct Case {
        milliseconds sinceEpoch;
        std::int64_t seconds;
    };
    const Case cases[] = {{milliseconds(1900), 1}, {milliseconds(-1900), -1},
                          {milliseconds(0), 0},    {milliseconds(999), 0},
                          {milliseconds(-999), 0}, {milliseconds(1704164645123), 1704164645}};
    for (const Case& c : cases) {
        const TDToken token{"", system_clock::time_point(c.sinceEpoch)};
        EXPECT_EQ(token.validUntilSeconds(), c.seconds) << c.sinceEpoch.count();
    }
}

// Differs from validUntilSeconds only for times a full second or more before 1970: -1900 ms gives
// 0 here and -1 there.
TEST(TDToken, StoredExpiryIsNeverBefore1970) {
    struct Case {
        milliseconds sinceEpoch;
        std::int64_t seconds;
    };
    // -999 ms would reach 0 by truncation alone; -1000 ms is the first row that needs the lower
    // limit. The large negative value is 1700-01-01, a date the sign-in answer can carry.
    const Case cases[] = {{milliseconds(1900), 1},
                          {milliseconds(0), 0},
                          {milliseconds(-999), 0},
                          {milliseconds(-1000), 0},
                          {milliseconds(-1900), 0},
                          {milliseconds(-8520336000000), 0},
                          {milliseconds(1704164645123), 1704164645}};
    for (const Case& c : cases) {
        const TDToken token{"", system_clock::time_point(c.sinceEpoch)};
        EXPECT_EQ(token.storedExpirySeconds(), c.seconds) << c.sinceEpoch.count();
    }
}

TEST(ReadyFuture, IsReadyAtOnceAndHoldsACopy) {
    std::string text = "value";
    std::future<std::string> future = makeReadyFuture(text);
    // Changed after the future is made and before it is read, so a future that only referred to
    // text would yield "changed".
    text = "changed";
    // wait_for on a future without shared state is undefined, hence the ASSERT.
    ASSERT_TRUE(future.valid());
    // Also rules out a deferred future, which would report deferred instead of ready.
    EXPECT_EQ(future.wait_for(seconds(0)), std::future_status::ready);
    EXPECT_EQ(future.get(), "value");

    auto error = makeReadyFuture(ServiceError::ServiceUriUnavailable);
    EXPECT_EQ(error.wait_for(seconds(0)), std::future_status::ready);
    EXPECT_EQ(error.get(), ServiceError::ServiceUriUnavailable);

    // An empty optional is still a delivered value: the future is ready, and the absence shows
    // only in what get() returns.
    auto none = makeReadyFuture(std::optional<std::string>());
    EXPECT_EQ(none.wait_for(seconds(0)), std::future_status::ready);
    EXPECT_FALSE(none.get().has_value());
}

}  // namespace
