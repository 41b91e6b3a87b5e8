/*
 * Checks parseSemanticVersion with two tables, one of texts it must read and one of texts it must
 * refuse. Each row has its own LogCapture, so the records of one text are not counted against the
 * next. Accepted rows compare the parsed numbers and demand a silent log; refused rows demand an
 * empty result and one exact error record.
 */
#include "updating/shared/SemanticVersioning.h"

#include "log_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testsupport::LogCapture;

TEST(ParseSemanticVersion, AcceptedTexts) {
    struct Case {
        const char* text;
        int major, minor, patch;
        std::size_t prerelease;
    };
    // Parts left out read as 0, so "2" gives 2.0.0. A fourth number is no error: it becomes the
    // first prerelease identifier. 2147483647 is the largest value of a 32-bit int.
    const Case cases[] = {
        {"2.29", 2, 29, 0, 0},      {"2", 2, 0, 0, 0},       {"2.31.9000", 2, 31, 9000, 0},
        {"1.2.3-beta", 1, 2, 3, 1}, {"1.2.3.4", 1, 2, 3, 1}, {"2147483647.0.0", 2147483647, 0, 0, 0},
    };
    for (const Case& c : cases) {
        LogCapture log(LogCapture::CrashReports::On);
        const auto version = parseSemanticVersion(c.text);
        ASSERT_TRUE(version.has_value()) << c.text;
        EXPECT_EQ(version->major, c.major) << c.text;
        EXPECT_EQ(version->minor, c.minor) << c.text;
        EXPECT_EQ(version->patch, c.patch) << c.text;
        EXPECT_EQ(version->prerelease.size(), c.prerelease) << c.text;
        EXPECT_TRUE(log.records().empty()) << c.text;
    }
    // The ASSERT in the loop leaves the test when a text gives no value, so these dereferences are
    // reached only after both texts have parsed.
    EXPECT_EQ(parseSemanticVersion("1.2.3-beta")->prerelease[0].second, SemVersion::alnum);
    EXPECT_EQ(parseSemanticVersion("1.2.3.4")->prerelease[0], std::make_pair(std::string("4"), SemVersion::num));
}

// Refused texts give no value and one Error breadcrumb in "parsing"; nothing is thrown, also for
// numbers beyond the int range.
TEST(ParseSemanticVersion, RefusedTexts) {
    struct Case {
        std::string text;
        std::string record;
    };
    // 2147483648 is one past the 32-bit int range, and 4294967296 is 2^32, which would pass as 0
    // if it were cut to 32 bits.
    const Case cases[] = {
        {"", "Unable to parse empty version string"},
        {"01.2.3", "Unable to parse version string (01.2.3): leading 0 not allowed"},
        {"v1.2.3", "Unable to parse version string (v1.2.3): invalid character encountered: v"},
        {" 1.2.3", "Unable to parse version string ( 1.2.3): invalid character encountered:  "},
        {"1..2", "Unable to parse version string (1..2): stoi"},
        {"99999999999", "Unable to parse version string (99999999999): stoi"},
        {"1.2147483648.0", "Unable to parse version string (1.2147483648.0): stoi"},
        {"4294967296.0.0", "Unable to parse version string (4294967296.0.0): stoi"},
    };
    for (const Case& c : cases) {
        LogCapture log(LogCapture::CrashReports::On);
        std::optional<SemVersion::Version> version;
        EXPECT_NO_THROW(version = parseSemanticVersion(c.text)) << c.text;
        EXPECT_FALSE(version.has_value()) << c.text;
        const auto crumbs = log.texts(LogCapture::Kind::Breadcrumb);
        ASSERT_EQ(crumbs.size(), 1u) << c.text;
        EXPECT_EQ(crumbs[0], c.record);
        const auto crumb = log.find(c.record, LogCapture::Kind::Breadcrumb);
        EXPECT_EQ(crumb->level, "Error");
        EXPECT_EQ(crumb->category, "parsing");
        EXPECT_EQ(log.count(c.record, LogCapture::Kind::Line), 1u) << c.text;
    }
}

}  // namespace
