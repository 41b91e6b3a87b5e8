/*
 * Runs the reader on real files in temporary folders and checks both its result and what it
 * logged. A table covers missing, malformed and valid contents; the separate tests cover the
 * parsed document, a folder in place of the file, and the size limit from both sides. Where the
 * log is checked, the capture starts after the file is in place and before the read.
 */
#include "application/utils/settings/LauncherSettingsFile.h"

#include "log_capture.h"
#include "temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using ::testing::StartsWith;
using testsupport::LogCapture;
using testsupport::TempDir;

struct Case {
    const char* name;
    std::optional<std::string> content;  // none: no file
    bool result;
    std::string record;  // the one Error record's start, as logged (line breaks escaped); empty when none
};

// Most failing rows pin only the start of the record, since the parser's own wording follows it.
// The two array and object rows show that a valid document without a locale is still a success
// here; judging the content is left to the caller.
const Case kCases[] = {
    {"missing", std::nullopt, false, "Failed to determine configuration file size: No such file or directory"},
    {"empty", "", false,
     "Failed to parse configuration file: * Line 1, Column 1\\n  Syntax error: value, object or array expected."},
    {"comment", "// note\n{\"locale\": \"de-DE\"}", false, "Failed to parse configuration file: "},
    {"duplicate key", R"({"locale": "de-DE", "locale": "fr-FR"})", false, "Failed to parse configuration file: "},
    {"trailing text", R"({"locale": "de-DE"} x)", false, "Failed to parse configuration file: "},
    {"trailing comma", R"({"locale": "de-DE",})", false, "Failed to parse configuration file: "},
    {"bare string", R"("de-DE")", false, "Failed to parse configuration file: "},
    {"bare number", "5", false, "Failed to parse configuration file: "},
    {"array", R"(["locale", "de-DE"])", true, ""},
    {"object", R"({"cardellServicesEnvironment": "stage"})", true, ""},
    {"locale", R"({"locale": "de-DE"})", true, ""},
    {"byte-order mark", "\xEF\xBB\xBF{\"locale\": \"de-DE\"}", true, ""},
};

TEST(LauncherSettingsFile, Cases) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.content) dir.write("launcher_settings.json", *c.content);
        LogCapture log;
        Json::Value root;
        EXPECT_EQ(readLauncherSettingsFile(dir.path(), root), c.result);
        const auto records = log.records();
        if (c.record.empty()) {
            EXPECT_TRUE(records.empty());
            // A row that succeeds has no record, so it must not reach records[0] below.
            continue;
        }
        // ASSERT, because the next lines index the first record; when it fails, the remaining rows
        // are not run.
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].level, "Error");
        EXPECT_THAT(records[0].text, StartsWith(c.record));
    }
}

// Checks that root is filled with nested values too, not only that the call returns true.
TEST(LauncherSettingsFile, TheParsedDocumentIsHandedBack) {
    TempDir dir;
    dir.write("launcher_settings.json", R"({"locale": "de-DE", "other": [1, 2]})");
    Json::Value root;
    ASSERT_TRUE(readLauncherSettingsFile(dir.path(), root));
    EXPECT_EQ(root["locale"].asString(), "de-DE");
    EXPECT_EQ(root["other"].size(), 2u);
}

// A folder of that name reports size all-ones without an error: it must be a size failure,
// never a read of that many bytes.
TEST(LauncherSettingsFile, AFolderIsASizeFailure) {
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "launcher_settings.json").c_str(), 0755), 0);
    LogCapture log;
    Json::Value root;
    EXPECT_FALSE(readLauncherSettingsFile(dir.path(), root));
    // Comparing the whole list also proves that the failure logs exactly one record.
    EXPECT_EQ(log.texts(), std::vector<std::string>{"Failed to determine configuration file size: Is a directory"});
}

TEST(LauncherSettingsFile, AnOversizedFileIsNotLoaded) {
    TempDir dir;
    dir.write("launcher_settings.json", "{}");
    // truncate extends the two-byte file to 16,777,217 bytes, one above the limit, without the
    // test having to write that much.
    ASSERT_EQ(::truncate((dir / "launcher_settings.json").c_str(), (16 << 20) + 1), 0);
    LogCapture log;
    Json::Value root;
    EXPECT_FALSE(readLauncherSettingsFile(dir.path(), root));
    EXPECT_EQ(log.texts(), std::vector<std::string>{"Failed to determine configuration file size: File too large"});
}

TEST(LauncherSettingsFile, AFileBelowTheLimitIsRead) {
    TempDir dir;
    // 2 + 16,777,214 bytes make exactly the limit of 16,777,216, which passes because only a
    // larger size is refused. Blanks after the object do not count as trailing text.
    dir.write("launcher_settings.json", "{}" + std::string((16 << 20) - 2, ' '));
    Json::Value root;
    EXPECT_TRUE(readLauncherSettingsFile(dir.path(), root));
}

}  // namespace
