/*
 * Pins the text helpers on their edges: bytes above 0x7F, embedded zero bytes, empty input and
 * runs of blanks. Folding and comparison are tested apart because they treat high bytes
 * differently, and CaseInsensitiveLess is tried both directly and as the order of a map.
 */
#include "utils/support/StringUtils.h"

#include <gtest/gtest.h>

#include <map>

using util::CaseInsensitiveLess;

TEST(StringUtils, CaseFolding) {
    // The literal is split because a hex escape swallows every hex digit after it, and 'B' is one.
    // The result has one '*' for each byte, not for each character.
    EXPECT_EQ(util::toLower("\xC3\x84"
                            "B"),
              "**b");
    EXPECT_EQ(util::toLower("MiXeD-09_z"), "mixed-09_z");
    EXPECT_EQ(util::toUpper("abc"), "ABC");
    EXPECT_EQ(util::toUpper("\xFF"
                            "a"),
              "*A");
    // The length 3 keeps the zero byte and the 'B' behind it; a plain literal would end after 'A'.
    EXPECT_EQ(util::toLower(std::string("A\0B", 3)), std::string("a\0b", 3));
    EXPECT_EQ(util::toLower(""), "");
}

TEST(StringUtils, Iequals) {
    EXPECT_TRUE(util::iequals("STAGE", "stage"));
    EXPECT_FALSE(util::iequals("stage", "stages"));
    EXPECT_TRUE(util::iequals("", ""));
    // Bytes above 0x7F are compared, not replaced.
    EXPECT_TRUE(util::iequals("\xC3\x84", "\xC3\x84"));
    // These are the UTF-8 forms of one letter in upper and lower case; they stay unequal because
    // only ASCII letters fold.
    EXPECT_FALSE(util::iequals("\xC3\x84", "\xC3\xA4"));
    EXPECT_TRUE(util::CaseInsensitiveEqual{}("True", "tRUE"));
}

TEST(StringUtils, CaseInsensitiveLessOrder) {
    const CaseInsensitiveLess less;
    EXPECT_FALSE(less("Name", "name"));
    EXPECT_FALSE(less("name", "Name"));
    // Decided at the third byte, where 'c' (99) is below the folded 'd' (100).
    EXPECT_TRUE(less("abc", "ABD"));
    EXPECT_FALSE(less("ABD", "abc"));
    EXPECT_TRUE(less("ab", "abc"));
    EXPECT_FALSE(less("abc", "ab"));
    // 0x80 counts as -128, below 'a' at 97.
    EXPECT_TRUE(less("\x80", "a"));
    // 0xFF counts as -1, below 1, so the first byte decides and the greater length does not
    // matter.
    EXPECT_TRUE(less("\xFFzzz", "\x01"));
    EXPECT_FALSE(less("", ""));
    EXPECT_TRUE(less("", "a"));

    // As a map order: equivalent keys collapse, and lookups ignore case.
    std::map<std::string, int, CaseInsensitiveLess> fields{{"UserName", 1}, {"username", 2}, {"id", 3}};
    EXPECT_EQ(fields.size(), 2u);
    // The string_view works as a key without building a std::string because the comparator
    // declares is_transparent. The value is 1 since "username" found an equivalent key already
    // present and was dropped.
    EXPECT_EQ(fields.find(std::string_view("USERNAME"))->second, 1);
}

TEST(StringUtils, StartsWith) {
    EXPECT_TRUE(util::startsWith("launcher", ""));
    EXPECT_TRUE(util::startsWith("", ""));
    EXPECT_TRUE(util::startsWith("launcher", "laun"));
    EXPECT_TRUE(util::startsWith("launcher", "launcher"));
    EXPECT_FALSE(util::startsWith("laun", "launcher"));
    EXPECT_FALSE(util::startsWith("launcher", "Laun"));
}

TEST(StringUtils, Trim) {
    EXPECT_EQ(util::trim(" \tinner text\n"), "inner text");
    EXPECT_EQ(util::trim("   "), "");
    EXPECT_EQ(util::trim(""), "");
    EXPECT_EQ(util::trim("\v\f\rx\r"), "x");
    EXPECT_EQ(util::trim("none"), "none");
}

TEST(StringUtils, Bytes) {
    const std::string text("a\0\xFF", 3);
    const auto bytes = util::toBytes(text);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x61, 0x00, 0xFF}));
    EXPECT_EQ(util::fromBytes(bytes), text);
}

TEST(StringUtils, SplitQuoted) {
    using Pieces = std::vector<std::string>;
    // Outside quotes, n blanks give n + 1 pieces: "a b " has two blanks and gives three. Tabs and
    // line feeds do not split.
    const std::pair<std::string, Pieces> cases[] = {
        {"", {""}},
        {"a b ", {"a", "b", ""}},
        {"a  b", {"a", "", "b"}},
        {"--dir \"my games/x\" -v", {"--dir", "\"my games/x\"", "-v"}},
        {"a\tb\nc", {"a\tb\nc"}},
        {"\"open quote stays", {"\"open quote stays"}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(util::splitQuoted(text), expected) << "input: '" << text << "'";
}
