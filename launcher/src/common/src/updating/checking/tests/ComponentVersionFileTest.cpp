/*
 * Reads small version files from a temporary folder and checks what lands in the caller's string.
 * readCoreVersion fills in "unknown" when there is no file and also reports the path it looked at,
 * while readComponentVersionFile returns false and leaves the string as it was. The log tests then
 * pin how a file that is absent, or is really a folder, gets reported.
 */
#include "updating/checking/ComponentVersionFile.h"

#include "log_capture.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using testsupport::LogCapture;

namespace {

struct VersionCase {
    const char* name;
    std::optional<std::string> content;  // ".version"; absent when not written
    std::string expected;
};

class CoreVersionTest : public ::testing::TestWithParam<VersionCase> {};
// GoogleTest's messages name a case, never dump its bytes.
void PrintTo(const VersionCase& c, std::ostream* os) {
    *os << c.name;
}

TEST_P(CoreVersionTest, ReadsAsStored) {
    testsupport::TempDir dir;
    if (GetParam().content) dir.write(".version", *GetParam().content);
    // The seed equals none of the expected values, so a call that left the string alone would fail
    // in the missing-file case too.
    std::string version = "caller's";
    orvane::filesystem::path file;
    updating::readCoreVersion(dir.path(), version, file);
    EXPECT_EQ(version, GetParam().expected);
    EXPECT_EQ(file.string(), dir / ".version");
}

// Bytes come back untrimmed, up to 127 of them: the 200-byte case of 127 'a' and 73 'b' yields
// just the run of 'a'. An empty file gives an empty string, not "unknown", so empty and missing
// stay distinguishable.
INSTANTIATE_TEST_SUITE_P(
    Files, CoreVersionTest,
    ::testing::Values(VersionCase{"missing", std::nullopt, "unknown"}, VersionCase{"plain", "3.1.4", "3.1.4"},
                      VersionCase{"lineEndKept", "3.1.4\n", "3.1.4\n"}, VersionCase{"spacesKept", " 3.1.4 ", " 3.1.4 "},
                      VersionCase{"empty", "", ""},
                      VersionCase{"exactly127", std::string(127, 'v'), std::string(127, 'v')},
                      VersionCase{"long", std::string(127, 'a') + std::string(73, 'b'), std::string(127, 'a')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ComponentVersionFile, MissingFileIsAnInfoBreadcrumb) {
    testsupport::TempDir dir;
    LogCapture log(LogCapture::CrashReports::On);
    std::string version = "kept";
    EXPECT_FALSE(updating::readComponentVersionFile(dir / "bootstrap.version", version));
    EXPECT_EQ(version, "kept");
    const auto crumb = log.find("Error opening: ", LogCapture::Kind::Breadcrumb);
    ASSERT_TRUE(crumb.has_value());
    EXPECT_EQ(crumb->level, "Info");
    EXPECT_EQ(crumb->category, "update");
    EXPECT_NE(crumb->text.find(", Error message: "), std::string::npos);
}

TEST(ComponentVersionFile, FolderIsAReadFailure) {
    testsupport::TempDir dir;
    LogCapture log;
    std::string version = "kept";
    EXPECT_FALSE(updating::readComponentVersionFile(dir.path(), version));
    EXPECT_EQ(version, "kept");
    // Depending on how it is opened, a folder fails on the open or on the first read, so either
    // message will do.
    EXPECT_TRUE(log.contains("Error reading component version from: ") || log.contains("Error opening: "));
}

}  // namespace
