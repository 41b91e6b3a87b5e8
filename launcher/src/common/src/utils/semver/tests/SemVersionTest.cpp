/*
 * Pins down how version texts are parsed, ordered and printed back. The helpers turn text into
 * versions first, so an ordering check also depends on its texts being accepted. The table loops
 * stream the input text into the failure message and use non-fatal checks, so one bad row does not
 * hide the rows after it.
 */
#include "utils/semver/SemVersion.h"

#include <gtest/gtest.h>

namespace {

using SemVersion::Parse_error;
using SemVersion::Parsed_version;

// A new parser serves each call, and Parse_error passes through to the caller, which the
// malformed-text test relies on.
Parsed_version parse(const std::string& text) {
    return SemVersion::Semver200_parser().parse(text);
}

// Hands back the comparator's raw result; the tests expect exactly -1, 0 or 1, not just the right
// sign.
int compare(const std::string& left, const std::string& right) {
    return SemVersion::Semver200_comparator::compare(parse(left), parse(right));
}

TEST(SemVersionParse, AcceptedTexts) {
    struct Case {
        std::string text;
        Parsed_version expected;
    };
    using SemVersion::alnum;
    using SemVersion::num;
    const Case cases[] = {
        {"1.2.3", {1, 2, 3, {}, {}}},
        {"7", {7, 0, 0, {}, {}}},
        {"2.29", {2, 29, 0, {}, {}}},
        {"0.0.0", {0, 0, 0, {}, {}}},
        {"2147483647.0.1", {2147483647, 0, 1, {}, {}}},
        {"1.2.3-alpha.1+build.5", {1, 2, 3, {{"alpha", alnum}, {"1", num}}, {"build", "5"}}},
        {"1.2.3-alpha+b", {1, 2, 3, {{"alpha", alnum}}, {"b"}}},
        {"1.2.3-alpha+b.c", {1, 2, 3, {{"alpha", alnum}}, {"b", "c"}}},
        {"1.2.3+01", {1, 2, 3, {}, {"01"}}},
        {"1.2.3-0.x-y--z.0a", {1, 2, 3, {{"0", num}, {"x-y--z", alnum}, {"0a", alnum}}, {}}},
        {"1.2.3.4", {1, 2, 3, {{"4", num}}, {}}},
        {"1.2.3-4", {1, 2, 3, {{"4", num}}, {}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse(c.text), c.expected) << c.text;
}

TEST(SemVersionParse, MalformedTextsRaiseParseErrorOnly) {
    struct Case {
        std::string text;
        std::string message;
    };
    // Messages are matched exactly, so rewording one breaks its rows. The "stoi" rows have a
    // number that is missing or above 2147483647. After the third number a dot opens an
    // identifier, hence "1.2.3." reports an empty identifier while "1.2." fails as a number. A
    // dash is refused before all three numbers are there, as in "7-beta".
    const Case cases[] = {
        {"01.2.3", "leading 0 not allowed"},
        {"1.02.3", "leading 0 not allowed"},
        {"1.2.00", "leading 0 not allowed"},
        {"1.2.3-01", "numeric identifiers cannot have leading 0"},
        {"1.2.3-a.00", "numeric identifiers cannot have leading 0"},
        {"1.2.3-", "version identifier cannot be empty"},
        {"1.2.3+", "version identifier cannot be empty"},
        {"1.2.3-a..b", "version identifier cannot be empty"},
        {"1.2.3-+b", "version identifier cannot be empty"},
        {"1.2.3.", "version identifier cannot be empty"},
        {"1.2.3+a..b", "version identifier cannot be empty"},
        {"v1.2.3", "invalid character encountered: v"},
        {"1.2.3-a_b", "invalid character encountered: _"},
        {"1.2.3+b+c", "invalid character encountered: +"},
        {"7-beta", "invalid character encountered: -"},
        {"2.29-beta", "invalid character encountered: -"},
        {" 1.2.3", "invalid character encountered:  "},
        {"1.2.3-\xC3\xA9", "invalid character encountered: \xC3"},
        {"", "stoi"},
        {"1.", "stoi"},
        {"1..2", "stoi"},
        {".1.2", "stoi"},
        {"1.2.", "stoi"},
        {"2147483648.0.0", "stoi"},
        {"1.99999999999999999999.0", "stoi"},
        {"1.2.4294967296", "stoi"},
    };
    for (const auto& c : cases) {
        try {
            parse(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const Parse_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.text;
        } catch (...) {
            // Turns a stray exception type, such as std::out_of_range from a number conversion,
            // into a failure of this row, and the loop goes on.
            ADD_FAILURE() << "another exception for: " << c.text;
        }
    }
}

TEST(SemVersionCompare, PrecedenceChain) {
    // Strictly ascending, so a new entry must go in at its place. "beta.2" before "beta.11" needs
    // digits compared as numbers, and "2.0.0-0" lies below its release yet above "1.1.0".
    const char* chain[] = {"1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                           "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0",
                           "1.0.1",        "1.1.0",         "2.0.0-0",          "2.0.0"};
    const size_t n = std::size(chain);
    // Tries each pair in both directions and each entry against itself: i = 4, j = 5 expects -1,
    // the swapped pair 1, and i = j gives 0.
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            EXPECT_EQ(compare(chain[i], chain[j]), i < j ? -1 : i > j ? 1 : 0) << chain[i] << " vs " << chain[j];
}

TEST(SemVersionCompare, Details) {
    EXPECT_EQ(compare("1.0.0+a", "1.0.0+b"), 0);
    EXPECT_EQ(compare("1.0.0-x+a", "1.0.0-x"), 0);
    // The fourth part counts as a prerelease, so it lowers the version instead of raising it.
    EXPECT_EQ(compare("1.2.3.4", "1.2.3"), -1);
    EXPECT_EQ(compare("2.36", "2.29"), 1);
    EXPECT_EQ(compare("2.29", "2.29.0"), 0);
    EXPECT_EQ(compare("10.0.0", "9.0.0"), 1);
    EXPECT_EQ(compare("1.0.0-B", "1.0.0-a"), -1);  // ASCII order
    EXPECT_EQ(compare("1.0.0-1", "1.0.0-a"), -1);  // numeric below alphanumeric
    EXPECT_EQ(compare("1.0.0-a1", "1.0.0-a"), 1);
}

// Identifiers beyond every integer type compare by value without throwing.
TEST(SemVersionCompare, LongNumericIdentifiers) {
    const std::string huge = "1.0.0-99999999999999999999999999";
    EXPECT_NO_THROW(parse(huge));
    // 9223372036854775807 is the largest signed 64-bit value, so here one side fits an integer and
    // the other does not.
    EXPECT_EQ(compare(huge, "1.0.0-9223372036854775807"), 1);
    EXPECT_EQ(compare("1.0.0-9223372036854775807", huge), -1);
    EXPECT_EQ(compare(huge, huge), 0);
    EXPECT_EQ(compare("1.0.0-99999999999999999999999998", huge), -1);
    // The longer number starts with 1, so plain text order would put it below the nines.
    EXPECT_EQ(compare("1.0.0-100000000000000000000000000", huge), 1);
    EXPECT_EQ(compare(huge, "1.0.0-a"), -1);
}

TEST(SemVersionTypes, VersionIsTheParsedVersion) {
    static_assert(std::is_same_v<SemVersion::Version, SemVersion::Parsed_version>);
    static_assert(std::is_base_of_v<std::runtime_error, Parse_error>);
    EXPECT_EQ(int(SemVersion::alnum), 0);
    EXPECT_EQ(int(SemVersion::num), 1);
}

TEST(SemVersionPrint, CanonicalTextParsesToTheSameVersion) {
    // The identifier of "1.2.3.--" is "--"; printed behind the separating dash it makes three
    // dashes in a row.
    const std::pair<const char*, const char*> cases[] = {
        {"1.2.3", "1.2.3"},
        {"7", "7.0.0"},
        {"2.29", "2.29.0"},
        {"1.2.3.4", "1.2.3-4"},
        {"1.2.3-alpha.1+build.05", "1.2.3-alpha.1+build.05"},
        {"1.2.3+b", "1.2.3+b"},
        {"1.2.3.--", "1.2.3---"},
        {"0.0.0-0a.x-y", "0.0.0-0a.x-y"},
    };
    for (const auto& [text, canonical] : cases) {
        const Parsed_version version = parse(text);
        EXPECT_EQ(SemVersion::toString(version), canonical) << text;
        EXPECT_EQ(parse(SemVersion::toString(version)), version) << text;
    }
}

}  // namespace
