// The sign-in expiry form, read the same way under any time zone of the machine.
#include "cardellservices/Iso8601Timestamp.h"
#include "cardellservices/TDTokenResponse.h"

#include "scoped_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

using io::cardellservices::parseIso8601Timestamp;
using std::chrono::system_clock;

// TZ set to `zone` (and the C library told) for the scope; the previous value put back after.
class ScopedTimeZone {
public:
    // The saved copy of TZ must be taken before setenv, or the test's own zone would be the one
    // put back. tzset makes the C library read the variable again.
    explicit ScopedTimeZone(const char* zone) {
        env_.emplace(std::initializer_list<const char*>{"TZ"});
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // Resets env_ by hand because members are destroyed only after the destructor body. Left to
    // that, tzset would run while TZ still held the test's zone.
    ~ScopedTimeZone() {
        env_.reset();
        ::tzset();
    }

private:
    std::optional<testsupport::ScopedEnv> env_;
};

// Nanoseconds since the epoch, or -1 for no value.
long long parsed(const std::string& text) {
    // The -1 for "no value" is also the count of the instant one nanosecond before 1970, so no row
    // can expect that instant.
    const auto t = parseIso8601Timestamp(text);
    return t ? static_cast<long long>(
                   std::chrono::duration_cast<std::chrono::nanoseconds>(t->time_since_epoch()).count())
             : -1;
}

constexpr long long kSecond = 1000000000LL;
constexpr long long k20240102 = 1704164645LL * kSecond;  // 2024-01-02T03:04:05Z

struct Case {
    std::string text;
    long long nanoseconds;  // -1: no value
};

std::vector<Case> cases() {
    return {
        {"2024-01-02T03:04:05.123456Z", k20240102 + 123456000},
        {"2024-01-02T03:04:05.1234567Z", k20240102 + 123456000},
        {"2024-01-02T03:04:05.000000Z", k20240102},
        {"2024-01-02T03:04:05.999999999999Z", k20240102 + 999999000},
        {"2024-01-02T03:04:05.123456" + std::string(1000000, '9') + "Z", k20240102 + 123456000},
        {"2024-02-29T00:00:00.000000Z", 1709164800LL * kSecond},
        {"1969-12-31T23:59:59.500000Z", -kSecond / 2},
        {"2262-04-11T23:47:15.000000Z", 9223372035LL * kSecond},
        {"2024-01-02T03:04:05Z", -1},
        {"2024-01-02T03:04:05.123Z", -1},
        {"2024-01-02T03:04:05.12345Z", -1},
        {"2024-01-02T03:04:05.123456+00:00", -1},
        {"2024-01-02T03:04:05.123456z", -1},
        {" 2024-01-02T03:04:05.123456Z", -1},
        {"2024-01-02T03:04:05.123456Z ", -1},
        {"2024-01-02t03:04:05.123456Z", -1},
        {"2024-01-02T03:04:05.123456" + std::string(1000, '9') + "xZ", -1},
        {"2024-13-02T03:04:05.123456Z", -1},
        {"2024-00-02T03:04:05.123456Z", -1},
        {"2023-02-29T03:04:05.123456Z", -1},
        {"2024-01-32T03:04:05.123456Z", -1},
        {"2024-01-02T25:04:05.123456Z", -1},
        {"2024-01-02T03:60:05.123456Z", -1},
        {"2024-01-02T03:04:60.123456Z", -1},
        {"2262-04-11T23:47:17.000000Z", -1},
        {"9999-12-31T23:59:59.999999Z", -1},
        {"0000-01-01T00:00:00.000000Z", -1},
        {"", -1},
        {"Z", -1},
    };
}

class TimestampInZone : public ::testing::TestWithParam<const char*> {};

TEST_P(TimestampInZone, ReadsAsUtc) {
    ScopedTimeZone zone(GetParam());
    // The failure message shows only the first 40 characters, since one of the texts is a million
    // digits long.
    for (const Case& c : cases())
        EXPECT_EQ(parsed(c.text), c.nanoseconds) << c.text.substr(0, 40);
}

TEST_P(TimestampInZone, TokenExpiry) {
    ScopedTimeZone zone(GetParam());
    using io::cardellservices::TDTokenResponse;
    const auto exact = TDTokenResponse::fromRawResponse(
        R"({"result":{"authorizationHeader":"h","validUntil":"2024-01-02T03:04:05.123456Z"}})");
    // Has to be an ASSERT: the lines below dereference the token.
    ASSERT_TRUE(exact.token);
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::nanoseconds>(exact.token->validUntil.time_since_epoch()).count(),
              k20240102 + 123456000);
    // The whole seconds drop the .123456 that the nanosecond count above keeps.
    EXPECT_EQ(exact.token->validUntilSeconds(), 1704164645);
}

// Both named zones are off UTC by a broken hour: in January Chatham is 13:45 ahead and St. John's
// 3:30 behind. Reading the text as local time would therefore move the result, and a whole-hour
// correction could not hide it.
INSTANTIATE_TEST_SUITE_P(Zones, TimestampInZone, ::testing::Values("UTC", "Pacific/Chatham", "America/St_Johns"));

}  // namespace
