#include <gtest/gtest.h>

#include "utils/logging/PathSanitizer.h"
#include "utils/logging/SecretReplacer.h"
#include "utils/logging/StringSanitizer.h"

namespace {

using orvane::filesystem::path;

TEST(ReplaceAll, ReplacesLeftToRightWithoutOverlapOrRescan) {
    struct Case {
        std::string text, from, to, expected;
    } cases[] = {
        {"aaa", "aa", "b", "ba"}, {"abcabc", "b", "XbX", "aXbXcaXbXc"},  // the inserted text is not searched again
        {"", "a", "b", ""},       {"abc", "", "x", "abc"},
        {"abc", "abc", "", ""},   {"xabx", "ab", "abab", "xababx"},
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        util::replaceAll(text, c.from, c.to);
        EXPECT_EQ(text, c.expected) << "text: " << c.text << ", from: " << c.from;
    }
}

TEST(ReplaceSecrets, PriorityOrderAndNoSecretLeftOutsideAPlaceholder) {
    struct Case {
        std::vector<util::SecretEntry> entries;  // in priority order
        std::string text, expected;
    } cases[] = {
        {{{"user:abcd1234:hunter22", "[U]"}, {"abcd1234", "[A]"}}, "user:abcd1234:hunter22 abcd1234", "[U] [A]"},
        {{{"...ff", "..."}, {"abcd", "..."}}, "abcdff", "..."},
        {{{"..xx", "..."}}, "..xxxx", "...."},
        {{{"x...", "..."}, {"abcd", "..."}}, "xabcd", "..."},
        {{{"...x", "..."}}, "...xxxxxxxx", "..."},
        {{{"ab]c", "[ab]"}}, "ab]cc", "[[ab]"},  // "[ab]" + "c" held it again
        {{{"zebra-crossing", "<zebra>"}, {"zebra", "Z"}}, "zebra-crossing", "<Z>"},
        {{{"loopy", "[loopy]"}}, "loopy", "[loopy]"},  // chosen to contain it: kept
        {{{"aa", "aaa"}}, "aaaa", "..."},              // never settles
        {{}, "text", "text"},
        {{{"", "x"}}, "text", "text"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(util::replaceSecrets(c.text, c.entries), c.expected) << "text: " << c.text;
}

// Each test uses its own secrets: the sanitizer is one table for the whole process.
TEST(StringSanitizer, ReplacesRegisteredSecretsAndKeepsOtherText) {
    auto s = util::StringSanitizer::getInstance().lock();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->sanitize("nothing registered here"), "nothing registered here");
    EXPECT_EQ(s->sanitize(""), "");

    s->add("");
    s->add("s3cr3t-one");
    EXPECT_EQ(s->sanitize("x s3cr3t-one y s3cr3t-one"), "x ... y ...");

    s->add("s3cr3t-two", "[FIRST]");
    s->add("s3cr3t-two", "[SECOND]");
    EXPECT_EQ(s->sanitize("s3cr3t-two"), "[SECOND]");
}

TEST(StringSanitizer, LongerSecretsFirstThenByteWiseGreater) {
    auto s = util::StringSanitizer::getInstance().lock();
    ASSERT_TRUE(s);
    // A secret containing a shorter one is replaced whole; the shorter still goes on its own.
    s->add("token-1234567-long", "[LONG]");
    s->add("1234567", "[SHORT]");
    EXPECT_EQ(s->sanitize("a token-1234567-long b 1234567"), "a [LONG] b [SHORT]");

    // Equal length, overlapping in the text: the byte-wise greater one wins.
    s->add("qwxy", "[QW]");
    s->add("qwqw", "[QQ]");
    EXPECT_EQ(s->sanitize("qwqwxy"), "qw[QW]");  // "qwxy" > "qwqw"
    // Bytes compare unsigned: 0x80 is greater than 'Z'.
    s->add("Z\x80", "[LO]");
    s->add("\x80Z", "[HI]");
    EXPECT_EQ(s->sanitize("\x80Z\x80"), "[HI]\x80");

    // A shorter secret inside a longer secret's placeholder is replaced there too.
    s->add("zebra-crossing", "<zebra>");
    s->add("zebra", "Z");
    EXPECT_EQ(s->sanitize("zebra-crossing"), "<Z>");

    // A placeholder that contains its own secret does not loop.
    s->add("loopy", "[loopy]");
    EXPECT_EQ(s->sanitize("loopy loopy"), "[loopy] [loopy]");
}

TEST(PathSanitizer, ShortensEveryPathToItsLastComponent) {
    auto& p = util::PathSanitizer::getInstance();
    struct Case {
        path input;
        std::string expected;
    } cases[] = {
        {path("/home/user/.local/share/launcher_log.txt"), "/.../launcher_log.txt"},
        {path("logs/launcher_log.txt"), "/.../launcher_log.txt"},
        {path("launcher_log.txt"), "/.../launcher_log.txt"},
        {path("/"), "/"},
        {path(), ""},
        {path("/a/b/.."), "/.../.."},
        {path::from_portable_string("/C/x/y"), "/.../y"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(p.sanitize(c.input), c.expected) << "input: " << c.input.portable_string();
}

TEST(PathSanitizer, RegisteredPrefixesMoreComponentsFirst) {
    util::PathSanitizer p;  // a private table: the process-wide one stays without prefixes
    p.add(path("/opt/game"), "<GAME>");
    p.add(path("/opt"), "<OPT>");
    EXPECT_EQ(p.sanitize(path("/opt/game/bin/run")), "<GAME>/bin/run");
    EXPECT_EQ(p.sanitize(path("/opt/other/file")), "<OPT>/other/file");
    EXPECT_EQ(p.sanitize(path("/opt/game")), "<GAME>");
    EXPECT_EQ(p.sanitize(path("/srv/file")), "/.../file");
    p.add(path("/opt"), "<OPT2>");
    EXPECT_EQ(p.sanitize(path("/opt/x")), "<OPT2>/x");
}

}  // namespace
