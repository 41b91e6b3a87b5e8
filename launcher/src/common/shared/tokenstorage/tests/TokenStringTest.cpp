// The token string: what the storage writes and how it reads a stored string back.
#include "TokenString.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace std::string_literals;

const std::string kMarker = "8E184B2C-7E2D-4517-A905-623B1BE84B57";
// What the expiry field holds when there is none. As a signed number it is -1, so that one second
// cannot be stored as an expiry, while -2 can.
const std::string kNone = "ffffffffffffffff";

// One stored string and what parsing it should give. When parses is false the token is null, and
// value and expiry are not looked at.
struct ParseCase {
    const char* name;
    std::string stored;
    bool parses;
    std::string value;
    std::optional<std::int64_t> expiry;  // seconds; empty: no expiry
};

class ParseStoredToken : public testing::TestWithParam<ParseCase> {};
// GoogleTest's messages name a case, never dump its bytes.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

TEST_P(ParseStoredToken, ReadsTheTokenOrNothing) {
    const ParseCase& c = GetParam();
    const io::STSToken token = io::parseStoredToken(c.stored);
    // Has to stop the test on a mismatch, since the lines below dereference the token.
    ASSERT_EQ(token != nullptr, c.parses);
    if (!token) return;
    EXPECT_EQ(token->value, c.value);
    // Also an ASSERT, so that expirySeconds is called only on a token that has an expiry.
    ASSERT_EQ(token->expiry.has_value(), c.expiry.has_value());
    if (c.expiry) {
        EXPECT_EQ(io::expirySeconds(*token), *c.expiry);
    }
}

// Number fields have a fixed width but are read leniently. " 1zzzzzz" skips the space, reads 1 and
// stops at z, so it is version 1. "0x00000000000010" fills the sixteen places with a prefix and
// fourteen digits and gives 16. A field without a leading digit, such as "zz000001", fails.
// "fffffffffffffffe" is -2, a real expiry before the epoch. "7fffffffffffffff" is a number, but
// too large for the clock, so nothing is returned. The s suffix keeps the bytes after the NUL in
// the value.
INSTANTIATE_TEST_SUITE_P(
    Format, ParseStoredToken,
    testing::Values(
        ParseCase{"Unmarked", "plain-legacy-secret", true, "plain-legacy-secret", std::nullopt},
        ParseCase{"MarkedEmptyValue", kMarker + "00000001" + kNone, true, "", std::nullopt},
        ParseCase{"MarkedWithExpiry", kMarker + "00000001" + "0000000065f0a3b1" + "tok|en", true, "tok|en", 0x65f0a3b1},
        ParseCase{"EpochExpiry", kMarker + "00000001" + std::string(16, '0') + "v", true, "v", 0},
        ParseCase{"NegativeExpiry", kMarker + "00000001" + "fffffffffffffffe" + "v", true, "v", -2},
        ParseCase{"VersionTwo", kMarker + "00000002" + kNone + "v", false, "", std::nullopt},
        ParseCase{"VersionNegative", kMarker + "-0000001" + kNone + "v", false, "", std::nullopt},
        ParseCase{"ShortVersion", kMarker + "0000001", false, "", std::nullopt},
        ParseCase{"ShortExpiry", kMarker + "00000001" + "ffffffff", false, "", std::nullopt},
        ParseCase{"NoVersionDigit", kMarker + "zz000001" + kNone + "v", false, "", std::nullopt},
        ParseCase{"NoExpiryDigit", kMarker + "00000001" + "x000000000000000" + "v", false, "", std::nullopt},
        ParseCase{"VersionStopsAtNonDigit", kMarker + " 1zzzzzz" + kNone + "v", true, "v", std::nullopt},
        ParseCase{"ExpiryPrefixed", kMarker + "00000001" + "0x00000000000010" + "v", true, "v", 16},
        ParseCase{"MarkerLater", "x" + kMarker + "00000001" + kNone + "v", true,
                  "x" + kMarker + "00000001" + kNone + "v", std::nullopt},
        ParseCase{"MarkedVersionZero", kMarker + "00000000" + "further text", true, "further text", std::nullopt},
        ParseCase{"ExpiryBeyondClock", kMarker + "00000001" + "7fffffffffffffff" + "v", false, "", std::nullopt},
        ParseCase{"ValueWithNul", kMarker + "00000001" + kNone + "a\0b"s, true, "a\0b"s, std::nullopt},
        ParseCase{"Empty", "", false, "", std::nullopt}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST(SerializeToken, WritesMarkerVersionExpiryAndValue) {
    // No expiry is written as sixteen f digits, so the value begins at a fixed offset with or
    // without one.
    io::STSTokenData none{std::nullopt, "secret-value"};
    EXPECT_EQ(io::serializeToken(none), kMarker + "00000001" + kNone + "secret-value");

    // A default time_point is the epoch; it is written as zeros and stays distinct from no expiry.
    io::STSTokenData epoch{std::chrono::system_clock::time_point{}, "v"};
    EXPECT_EQ(io::serializeToken(epoch), kMarker + "00000001" + std::string(16, '0') + "v");

    // Sub-second parts are cut: 1.9 s after the epoch is written as 1.
    io::STSTokenData fraction{std::chrono::system_clock::time_point{std::chrono::milliseconds(1900)}, "v"};
    EXPECT_EQ(io::serializeToken(fraction), kMarker + "00000001" + "0000000000000001" + "v");
}

TEST(SerializeToken, RoundTripKeepsValueAndWholeSeconds) {
    // The extra 750 ms must be lost on the way: 1900000000.75 s comes back as 1900000000.
    const auto expiry =
        std::chrono::system_clock::time_point{std::chrono::seconds(1900000000)} + std::chrono::milliseconds(750);
    // The byte 0xff is not valid UTF-8 text; the value has to pass through byte for byte.
    const io::STSTokenData token{expiry, "tok\xffvalue"};
    const io::STSToken back = io::parseStoredToken(io::serializeToken(token));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->value, token.value);
    EXPECT_EQ(io::expirySeconds(*back), 1900000000);
}

// The step brings a string one version forward. A legacy string gets the no-expiry field put in
// front, the layout that version 1 has after its version digits; a version 1 string needs no
// change.
TEST(UpgradeInputStep, LegacyGainsNoExpiryAndMarkedStaysUnchanged) {
    EXPECT_EQ(io::upgradeInputStep(io::STSTokenVersion::Legacy, "abc"), kNone + "abc");
    EXPECT_EQ(io::upgradeInputStep(io::STSTokenVersion::Marked, "abc"), "abc");
}

TEST(IsTokenExpired, AtOrAfterTheExpiryOnly) {
    // Taken before the checks, so the clock inside isTokenExpired is normally at or past it. That
    // tests the inclusive edge without waiting, and one hour ahead leaves ample room for the
    // opposite case.
    const auto now = std::chrono::system_clock::now();
    EXPECT_FALSE(io::isTokenExpired({std::nullopt, "v"}));
    EXPECT_TRUE(io::isTokenExpired({now, "v"}));
    EXPECT_TRUE(io::isTokenExpired({now - std::chrono::seconds(1), "v"}));
    EXPECT_FALSE(io::isTokenExpired({now + std::chrono::hours(1), "v"}));
}

}  // namespace
