/*
 * Pins down which timestamp texts are accepted, how instants are printed and how they compare with
 * the current time. Parsing runs over two tables, and a text that is refused must also count as
 * lying in the past. Formatting is checked against fixed instants and by feeding the printed text
 * back to the parser. Tests that depend on the running clock take readings around the call or
 * leave a margin, so they need no fake clock.
 */
#include "utils/support/Timestamp.h"

#include <gtest/gtest.h>

#include <date/date.h>

#include <chrono>

using namespace std::chrono;
using util::MillisecondTimePoint;

namespace {

MillisecondTimePoint ms(long long count) {
    return MillisecondTimePoint(milliseconds(count));
}

// One row of the parse table: expectedMs is the count since the epoch, or nullopt when the text
// must be refused.
struct ParseCase {
    const char* text;
    std::optional<long long> expectedMs;
};

// Leaves the next 64 KiB of stack below the caller holding bytes that read as NaN.
[[gnu::noinline]] void fillStackWithNan() {
    // Nothing reads the array, so volatile is what keeps the stores from being optimised away. The
    // function must not be inlined, or the bytes would not lie where the next call puts its frame.
    volatile unsigned char bytes[65536];
    for (auto& byte : bytes)
        byte = 0x7f;
}

}  // namespace

TEST(Timestamp, ParseTable) {
    // An offset is subtracted to reach UTC: 00:13:20 on the 15th at +02:00 is 22:13:20 on the
    // 14th. Text after a complete zone is ignored, as "Zabc" shows, while February 29 passes only
    // in a leap year.
    const ParseCase cases[] = {
        {"2023-11-14T22:13:20.123Z", 1700000000123},
        {"2023-11-14T22:13:20Z", 1700000000000},
        {"2023-11-15T00:13:20.123+02:00", 1700000000123},
        {"2023-11-14T20:13:20.123-02:00", 1700000000123},
        {"2023-11-14T22:13:20+00", 1700000000000},
        {"2023-11-14T22:13:20Zabc", 1700000000000},
        {"1970-01-01T00:00:00Z", 0},
        {"2024-02-29T00:00:00Z", 1709164800000},
        {"2023-11-14T22:13:20z", std::nullopt},
        {"2023-11-14t22:13:20Z", std::nullopt},
        {"2023-02-29T00:00:00Z", std::nullopt},
        {"2023-11-14T24:00:00Z", std::nullopt},
        {"2023-11-14T22:60:00Z", std::nullopt},
        {"2023-13-01T00:00:00Z", std::nullopt},
        {"2023-11-14", std::nullopt},
        {"", std::nullopt},
        {"garbage", std::nullopt},
        // A digit after the seconds is no offset: this must never read as "+4 hours".
        {"2023-11-14T22:13:20.1234Z", std::nullopt},
        {"2023-11-14T22:13:20 +02:00", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parsed = util::parseTimestamp(c.text);
        if (!c.expectedMs) {
            // The streamed part is evaluated only when the expectation fails, that is when parsed
            // holds a value, so the dereference is never reached on nullopt.
            EXPECT_FALSE(parsed.has_value()) << c.text << " parsed to " << parsed->time_since_epoch().count();
            EXPECT_TRUE(util::isTimestampInPast(c.text)) << c.text;
        } else {
            // ASSERT leaves the test here, because the next line dereferences parsed.
            ASSERT_TRUE(parsed.has_value()) << c.text;
            EXPECT_EQ(parsed->time_since_epoch().count(), *c.expectedMs) << c.text;
        }
    }
}

// Texts that break off or go wrong inside a field. The date library would read the seconds of
// such a text into a value it never set; the stack is filled with a NaN pattern first, so that
// reading one shows under the sanitizers.
TEST(Timestamp, MalformedTextsAreRefusedBeforeTheDateLibraryReadsThem) {
    // The year 2097 lies ahead of the clock, so a text wrongly accepted as that date would not be
    // in the past and would fail the second check as well.
    const char* const cases[] = {
        "2097-11-16T2x",
        "2097-11-16T",
        "2097-11-16T22",
        "2097-11-16T22:",
        "2097-11-16T22:13",
        "2097-11-16T22:13:",
        "2097-11-16T22:13:x0Z",
        "2097-11-16T22:13:20",
        "2097-11-16T22:13:20.123",
        "2097-11-16T22:13:20.123x",
        "2097-11-16T22:13:20.123+",
        "2097-11-16T22:13:20.123+x",
        "2097-11-16T22:13:20.123+02:",
        "2097-11-16T22:13:20.123+02:0",
        "2097-11-16T22:13:20.123+-2",
        "2097-11-16T22:13:20.123++02",
        "2097-11-16T22:13:20.1.2Z",
        "2097-11-16T22:13:20.123456Z",
        "2097-11-16T22:133:20Z",
        "2097-11-16T222:13:20Z",
        "2097-11-16 22:13:20Z",
        "2097-11-166T22:13:20Z",
        "2097-111-16T22:13:20Z",
        "20977-11-16T22:13:20Z",
        "+-2097-11-16T22:13:20Z",
        "2097--11-16T22:13:20Z",
        "-",
        "T",
        ":",
    };
    for (const char* text : cases) {
        // Repeated for each text, since the calls of the previous round overwrite the pattern.
        fillStackWithNan();
        EXPECT_FALSE(util::parseTimestamp(text)) << text;
        EXPECT_TRUE(util::isTimestampInPast(text)) << text;
    }
}

TEST(Timestamp, FormatForms) {
    EXPECT_EQ(util::formatTimestamp(ms(1700000000123)), "2023-11-14T22:13:20.123Z");
    EXPECT_EQ(util::formatTimestamp(ms(1700000000000)), "2023-11-14T22:13:20.000Z");
    EXPECT_EQ(util::formatTimestamp(ms(0)), "1970-01-01T00:00:00.000Z");

    // One nanosecond short of the next second: the fraction is dropped, not rounded, so the text
    // shows :20 and not :21. Building the time point from nanoseconds compiles only where
    // system_clock counts that finely.
    const system_clock::time_point precise = system_clock::time_point(nanoseconds(1700000000999999999LL));
    EXPECT_EQ(util::formatTimestampSeconds(precise), "2023-11-14T22:13:20Z");
    // Before the epoch the second form floors toward minus infinity.
    EXPECT_EQ(util::formatTimestampSeconds(system_clock::time_point(milliseconds(-1))), "1969-12-31T23:59:59Z");
}

TEST(Timestamp, FormattedTextParsesBack) {
    // 1 must print as .001 for the round trip to hold, and the last value is the final millisecond
    // of 2099.
    for (long long count : {0LL, 1LL, 999LL, 1700000000123LL, 4102444799999LL}) {
        const auto text = util::formatTimestamp(ms(count));
        const auto parsed = util::parseTimestamp(text);
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_EQ(parsed->time_since_epoch().count(), count) << text;
    }
}

TEST(Timestamp, CurrentForms) {
    // The text keeps only milliseconds, so the bounds are floored too. With before at 10.7 ms and
    // the text at 10 ms, an unfloored bound would fail.
    const auto before = date::floor<milliseconds>(system_clock::now());
    const auto millisText = util::formatCurrentTimestamp();
    const auto secondsText = util::formatCurrentTimestampSeconds();
    const auto after = date::floor<milliseconds>(system_clock::now());

    ASSERT_EQ(millisText.size(), std::string("2023-11-14T22:13:20.123Z").size()) << millisText;
    ASSERT_EQ(secondsText.size(), std::string("2023-11-14T22:13:20Z").size()) << secondsText;
    const auto parsed = util::parseTimestamp(millisText);
    ASSERT_TRUE(parsed);
    EXPECT_LE(before, *parsed);
    EXPECT_LE(*parsed, after);
}

TEST(Timestamp, FromNowAddsOffset) {
    const milliseconds twoDays(172800000);
    // time_point_cast truncates toward zero, which equals flooring for instants after the epoch.
    const auto before = time_point_cast<milliseconds>(system_clock::now());
    const auto text = util::formatTimestampFromNow(twoDays);
    const auto after = time_point_cast<milliseconds>(system_clock::now());

    ASSERT_EQ(text.size(), std::string("2023-11-14T22:13:20.123Z").size()) << text;
    const auto parsed = util::parseTimestamp(text);
    ASSERT_TRUE(parsed) << text;
    EXPECT_LE(before + twoDays, *parsed);
    EXPECT_LE(*parsed, after + twoDays);
}

TEST(Timestamp, InPast) {
    EXPECT_FALSE(util::isTimestampInPast(util::formatTimestampFromNow(hours(1))));
    EXPECT_TRUE(util::isTimestampInPast(util::formatTimestampFromNow(-seconds(1))));
    EXPECT_TRUE(util::isTimestampInPast("1970-01-01T00:00:00Z"));
    // A 64-bit nanosecond count ends in the year 2262, so this date must be compared in a coarser
    // unit; an overflow could turn it into a past one.
    EXPECT_FALSE(util::isTimestampInPast("9999-12-31T23:59:59Z"));
    EXPECT_TRUE(util::isTimestampInPast(""));
}

TEST(Timestamp, ClockConversionRoundTrip) {
    const auto steady = steady_clock::now() + seconds(30);
    const auto system = util::steadyToSystemTime(steady);
    // The epoch of steady_clock is unspecified, so only the distance from now can be compared. The
    // clocks are read at separate moments, hence the tolerance of one second.
    const auto expected = system_clock::now() + seconds(30);
    EXPECT_LT(std::chrono::abs(system - expected), seconds(1));

    const auto back = util::systemToSteadyTime(system);
    EXPECT_LT(std::chrono::abs(back - steady), seconds(1));
}
