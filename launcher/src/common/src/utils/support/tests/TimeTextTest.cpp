/*
 * Runs scanTimeText over tables of accepted and refused texts for both patterns. fieldsOf flattens
 * a result into one line, so a case compares all fields at once and "-" stands for a refusal. In
 * both tables the accepted texts come first and the refused ones follow after a blank line. The
 * last test gives the fraction scan more than a million digits.
 */
#include "utils/support/TimeText.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using util::scanTimeText;
using util::TimePattern;

// "Y-M-D h:m:s .fraction zone" of a text that passed, or "-" for one refused.
std::string fieldsOf(const std::string& text, TimePattern pattern) {
    const std::optional<util::TimeText> t = scanTimeText(text, pattern);
    if (!t) return "-";
    // Numbers print without leading zeros, so "T00:13" shows as "0:13"; the fraction is copied as
    // text and keeps its zeros.
    return std::to_string(t->year) + "-" + std::to_string(t->month) + "-" + std::to_string(t->day) + " " +
           std::to_string(t->hour) + ":" + std::to_string(t->minute) + ":" + std::to_string(t->second) + " ." +
           std::string(t->fraction) + " " + (t->utc ? "Z" : "offset");
}

struct Case {
    // A std::string rather than a plain pointer, so that a case can hold a zero byte in its
    // middle.
    std::string text;
    const char* fields;
};

TEST(TimeText, StoredPatternTable) {
    // The seconds take up to six characters: "204" is read as 204 whole seconds, "5.1234" just
    // fits, and "20.1234" is refused because its seventh character is no zone. Bytes after a
    // complete zone do not matter, which lets "Zabc" and "+0230" pass, but a ':' after the offset
    // hours commits the text to two minute digits, so "+02:" and "+02:0" fail.
    const Case cases[] = {
        {"2023-11-14T22:13:20.123Z", "2023-11-14 22:13:20 .123 Z"},
        {"2023-11-14T22:13:20Z", "2023-11-14 22:13:20 . Z"},
        {"2023-11-14T22:13:20Zabc", "2023-11-14 22:13:20 . Z"},
        {"2023-11-15T00:13:20.123+02:00", "2023-11-15 0:13:20 .123 offset"},
        {"2023-11-14T20:13:20.123-02:00", "2023-11-14 20:13:20 .123 offset"},
        {"2023-11-14T22:13:20+00", "2023-11-14 22:13:20 . offset"},
        {"2023-11-14T22:13:20+0230", "2023-11-14 22:13:20 . offset"},
        {"+2023-1-2T3:4:5Z", "2023-1-2 3:4:5 . Z"},
        {"-44-03-15T12:00:00Z", "-44-3-15 12:0:0 . Z"},
        {"2023-11-14T22:13:.5Z", "2023-11-14 22:13:0 .5 Z"},
        {"2023-11-14T22:13:20.Z", "2023-11-14 22:13:20 . Z"},
        {"2023-11-14T22:13:5.1234Z", "2023-11-14 22:13:5 .1234 Z"},
        // The form only: the reader refuses what does not exist.
        {"2023-02-30T24:60:60Z", "2023-2-30 24:60:60 . Z"},
        {"2023-13-01T00:00:00Z", "2023-13-1 0:0:0 . Z"},
        {"2023-11-14T22:13:204Z", "2023-11-14 22:13:204 . Z"},

        {"2097-11-16T2x", "-"},
        {"2097-11-16T22:13:20", "-"},
        {"2097-11-16T22:13:", "-"},
        {"2097-11-16T22:13:20.1234Z", "-"},
        {"2097-11-16T22:13:20.1.2Z", "-"},
        {"2097-11-16T22:13:20z", "-"},
        {"2097-11-16t22:13:20Z", "-"},
        {"2097-11-16 22:13:20Z", "-"},
        {"2097-11-16T22:13:20 +02:00", "-"},
        {"2097-11-16T22:13:20+", "-"},
        {"2097-11-16T22:13:20+-2", "-"},
        {"2097-11-16T22:13:20++2", "-"},
        {"2097-11-16T22:13:20+02:", "-"},
        {"2097-11-16T22:13:20+02:0", "-"},
        {"2097-11-16T222:13:20Z", "-"},
        {"2097-111-16T22:13:20Z", "-"},
        {"20977-11-16T22:13:20Z", "-"},
        {"+-2097-11-16T22:13:20Z", "-"},
        {"--2097-11-16T22:13:20Z", "-"},
        {" 2097-11-16T22:13:20Z", "-"},
        {std::string("2097-11-16T22:13:20\0Z", 21), "-"},
        {"2097-11-16", "-"},
        {"", "-"},
        {"Z", "-"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fieldsOf(c.text, TimePattern::Stored), c.fields) << c.text;
}

TEST(TimeText, ExactPatternTable) {
    // Fields need their full width here and 'Z' must be the last byte, so a sign, a one-digit
    // month and a trailing blank are each refused. The case with 1000 nines fails at the 'x',
    // where the digit run ends and no 'Z' follows.
    const Case cases[] = {
        {"2024-01-02T03:04:05.123456Z", "2024-1-2 3:4:5 .123456 Z"},
        {"2024-01-02T03:04:05.1234567Z", "2024-1-2 3:4:5 .1234567 Z"},
        {"0000-01-01T00:00:00.000000Z", "0-1-1 0:0:0 .000000 Z"},
        {"2024-13-02T25:04:05.123456Z", "2024-13-2 25:4:5 .123456 Z"},

        {"2024-01-02T03:04:05Z", "-"},
        {"2024-01-02T03:04:05.12345Z", "-"},
        {"2024-01-02T03:04:05.123456", "-"},
        {"2024-01-02T03:04:05.123456+00:00", "-"},
        {"2024-01-02T03:04:05.123456z", "-"},
        {"2024-01-02T03:04:05.123456Z ", "-"},
        {" 2024-01-02T03:04:05.123456Z", "-"},
        {"+2024-01-02T03:04:05.123456Z", "-"},
        {"2024-1-02T03:04:05.123456Z", "-"},
        {"2024-01-02T3:04:05.123456Z", "-"},
        {"2024-01-02T03:04:05.123456" + std::string(1000, '9') + "xZ", "-"},
        {"2024-01-02T03:04:0", "-"},
        {"", "-"},
    };
    // The message is cut to 40 characters so that the case with 1000 nines stays readable when it
    // fails.
    for (const Case& c : cases)
        EXPECT_EQ(fieldsOf(c.text, TimePattern::Exact), c.fields) << c.text.substr(0, 40);
}

// A long fraction is read in one pass, whatever its length.
TEST(TimeText, LongFractionIsOneRun) {
    // Six digits and a million nines make the 1000006 expected below. The text needs a name of its
    // own, because the fraction is a view into it that is read after the scan returns.
    const std::string text = "2024-01-02T03:04:05.123456" + std::string(1000000, '9') + "Z";
    const auto t = scanTimeText(text, TimePattern::Exact);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->fraction.size(), 1000006u);
}

}  // namespace
