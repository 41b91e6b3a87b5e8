/*
 * Reads the launcher's JSON files from a temporary folder and checks the update channel, the
 * services environment and the active account id taken from them. The channel is looked for in the
 * profiles file, then in the settings file, and falls back to "release";
 * readChannelFromPreferencesFile does the lookup in a single file and says how it went. Files that
 * are absent, broken or of the wrong shape lead to a default value, and the log tests pin which of
 * these cases are reported.
 */
#include "updating/checking/UpdatePreferences.h"

#include "launcher_readers.h"
#include "log_capture.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using io::cardellservices::Environment;
using testsupport::LogCapture;

namespace {

struct ChannelCase {
    const char* name;
    std::optional<std::string> profiles;  // "launcher_profiles.json", absent when not written
    std::optional<std::string> settings;  // "launcher_settings.json"
    std::string expected;
    bool reported;  // "Failed to read update preferences, but continuing..." sent as an event
};

class ChannelTest : public ::testing::TestWithParam<ChannelCase> {};
// GoogleTest's messages name a case, never dump its bytes.
void PrintTo(const ChannelCase& c, std::ostream* os) {
    *os << c.name;
}

TEST_P(ChannelTest, ProfilesThenSettingsThenRelease) {
    const ChannelCase& c = GetParam();
    testsupport::TempDir dir;
    if (c.profiles) dir.write("launcher_profiles.json", *c.profiles);
    if (c.settings) dir.write("launcher_settings.json", *c.settings);
    LogCapture log(LogCapture::CrashReports::On);
    // The seed must always be replaced, even when no file names a channel, because "release" is
    // then written.
    std::string channel = "caller's";
    updating::readUpdatePreferences(testsupport::launcherReaders(), dir.path(), channel);
    EXPECT_EQ(channel, c.expected);
    // Comparing with the flag checks both directions: the event must be there when expected and
    // absent otherwise.
    EXPECT_EQ(log.contains("Failed to read update preferences, but continuing with what was parsed.",
                           LogCapture::Kind::Event),
              c.reported);
}

// The profiles file counts only with the channel inside its "settings" object: a top-level "beta"
// there is passed over and "alpha" from the settings file wins. Values that are not strings, such
// as 5 and 7, are ignored. Falling through from profiles to settings sends no event; that happens
// only when neither yields a channel and "release" is used.
INSTANTIATE_TEST_SUITE_P(
    Files, ChannelTest,
    ::testing::Values(
        ChannelCase{"profilesBeta", R"({"settings": {"channel": "beta"}})", std::nullopt, "beta", false},
        ChannelCase{"profilesWinOverSettings", R"({"settings": {"channel": "beta"}})", R"({"channel": "alpha"})",
                    "beta", false},
        ChannelCase{"noFiles", std::nullopt, std::nullopt, "release", true},
        ChannelCase{"settingsWithoutChannel", std::nullopt, R"({"locale": "en"})", "release", true},
        ChannelCase{"settingsChannel", std::nullopt, R"({"channel": "beta"})", "beta", false},
        ChannelCase{"profilesWithoutSettingsObject", R"({"channel": "beta"})", R"({"channel": "alpha"})", "alpha",
                    false},
        ChannelCase{"profilesNotJson", "{not json", std::nullopt, "release", true},
        ChannelCase{"profilesSettingsNotObject", R"({"settings": "beta"})", std::nullopt, "release", true},
        ChannelCase{"numericChannel", R"({"settings": {"channel": 5}})", R"({"channel": 7})", "release", true},
        ChannelCase{"profilesArray", R"([1, 2])", R"({"channel": "alpha"})", "alpha", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpdatePreferences, MissingFilesLogInOrder) {
    testsupport::TempDir dir;
    dir.write("launcher_settings.json", R"({"locale": "en"})");
    LogCapture log(LogCapture::CrashReports::On);
    std::string channel;
    updating::readUpdatePreferences(testsupport::launcherReaders(), dir.path(), channel);
    EXPECT_EQ(channel, "release");
    const std::vector<std::string> expected{
        "Failed to read update preferences from ",
        "Using update preferences at path: ", "Unable to find 'channel' key in settings.",
        "Failed to read update preferences, but continuing with what was parsed."};
    // Moves on only when the next expected text turns up, so other lines may come in between but a
    // wrong order leaves it short of four. Breadcrumbs and events are left out, as they may repeat
    // the text of a line.
    std::size_t next = 0;
    for (const auto& record : log.records()) {
        if (record.kind != LogCapture::Kind::Line) continue;
        if (next < expected.size() && record.text.find(expected[next]) != std::string::npos) ++next;
    }
    EXPECT_EQ(next, expected.size());
    const auto report = log.find("Failed to read update preferences, but continuing", LogCapture::Kind::Line);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->level, "Warning");
    // Several lines are written on the way, but the whole read may send only one event.
    std::size_t events = 0;
    for (const auto& record : log.records())
        events += record.kind == LogCapture::Kind::Event;
    EXPECT_EQ(events, 1u);
}

TEST(UpdatePreferences, ProfilesChannelLogsNothing) {
    testsupport::TempDir dir;
    dir.write("launcher_profiles.json", R"({"settings": {"channel": "beta"}})");
    LogCapture log(LogCapture::CrashReports::On);
    std::string channel;
    updating::readUpdatePreferences(testsupport::launcherReaders(), dir.path(), channel);
    EXPECT_EQ(channel, "beta");
    // No record of any kind is allowed when the first file has the channel, so the line "Using
    // update preferences at path: " belongs to the settings step alone.
    EXPECT_TRUE(log.records().empty());
}

struct FileCase {
    const char* name;
    std::optional<std::string> content;
    // True looks for "channel" inside the "settings" object, false at the top level.
    bool nested;
    // 1 when a channel string was found, 0 when the file is there but yields none, 2 when the file
    // is missing.
    int result;
    std::string channel;
};

class ChannelFileTest : public ::testing::TestWithParam<FileCase> {};
// GoogleTest's messages name a case, never dump its bytes.
void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}

TEST_P(ChannelFileTest, ResultAndChannel) {
    const FileCase& c = GetParam();
    testsupport::TempDir dir;
    if (c.content) dir.write("p.json", *c.content);
    // Shows whether the output was touched: it may change only together with result 1.
    std::string channel = "untouched";
    EXPECT_EQ(
        updating::readChannelFromPreferencesFile(testsupport::launcherReaders(), dir / "p.json", c.nested, channel),
        c.result);
    EXPECT_EQ(channel, c.channel);
}

// An empty string counts as found, so it returns 1 and overwrites the output, while null returns 0
// and leaves it alone. An empty file is treated like broken JSON, not like a missing one.
INSTANTIATE_TEST_SUITE_P(Files, ChannelFileTest,
                         ::testing::Values(FileCase{"missing", std::nullopt, true, 2, "untouched"},
                                           FileCase{"nested", R"({"settings": {"channel": "beta"}})", true, 1, "beta"},
                                           FileCase{"topLevel", R"({"channel": "beta"})", false, 1, "beta"},
                                           FileCase{"topLevelWhenNested", R"({"channel": "beta"})", true, 0,
                                                    "untouched"},
                                           FileCase{"nullChannel", R"({"channel": null})", false, 0, "untouched"},
                                           FileCase{"emptyChannel", R"({"channel": ""})", false, 1, ""},
                                           FileCase{"notJson", "channel=beta", false, 0, "untouched"},
                                           FileCase{"emptyFile", "", false, 0, "untouched"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct EnvironmentCase {
    const char* name;
    std::optional<std::string> settings;
    Environment expected;
};

class EnvironmentTest : public ::testing::TestWithParam<EnvironmentCase> {};
// GoogleTest's messages name a case, never dump its bytes.
void PrintTo(const EnvironmentCase& c, std::ostream* os) {
    *os << c.name;
}

TEST_P(EnvironmentTest, FromSettingsFile) {
    testsupport::TempDir dir;
    if (GetParam().settings) dir.write("launcher_settings.json", *GetParam().settings);
    EXPECT_EQ(updating::readServicesEnvironment(testsupport::launcherReaders(), dir.path()), GetParam().expected);
}

// Case does not matter but the whole word does: "Staging" and "STAGE" select Stage, while "stages"
// does not. Anything else, be it a number, an empty text, broken JSON or an array around the right
// word, comes out as Prod.
INSTANTIATE_TEST_SUITE_P(
    Files, EnvironmentTest,
    ::testing::Values(EnvironmentCase{"missing", std::nullopt, Environment::Prod},
                      EnvironmentCase{"stagingMixedCase", R"({"cardellServicesEnvironment": "Staging"})",
                                      Environment::Stage},
                      EnvironmentCase{"stage", R"({"cardellServicesEnvironment": "STAGE"})", Environment::Stage},
                      EnvironmentCase{"prod", R"({"cardellServicesEnvironment": "prod"})", Environment::Prod},
                      EnvironmentCase{"prodCapitals", R"({"cardellServicesEnvironment": "PROD"})", Environment::Prod},
                      EnvironmentCase{"number", R"({"cardellServicesEnvironment": 2})", Environment::Prod},
                      EnvironmentCase{"empty", R"({"cardellServicesEnvironment": ""})", Environment::Prod},
                      EnvironmentCase{"longerWord", R"({"cardellServicesEnvironment": "stages"})", Environment::Prod},
                      EnvironmentCase{"notJson", "{", Environment::Prod},
                      EnvironmentCase{"array", R"(["STAGE"])", Environment::Prod}),
    [](const auto& info) { return std::string(info.param.name); });

struct AccountCase {
    const char* name;
    std::optional<std::string> accounts;
    std::string expected;
    const char* logged;  // the Warning written, "" for none
};

class AccountTest : public ::testing::TestWithParam<AccountCase> {};
// GoogleTest's messages name a case, never dump its bytes.
void PrintTo(const AccountCase& c, std::ostream* os) {
    *os << c.name;
}

TEST_P(AccountTest, ActiveAccountLocalId) {
    const AccountCase& c = GetParam();
    testsupport::TempDir dir;
    if (c.accounts) dir.write("launcher_accounts.json", *c.accounts);
    LogCapture log;
    EXPECT_EQ(updating::readActiveAccountLocalId(testsupport::launcherReaders(), dir.path()), c.expected);
    // With no warning expected, the else branch rules out any line with "Unable to", the words
    // that all the expected warnings begin with.
    if (*c.logged) {
        const auto line = log.find(c.logged);
        ASSERT_TRUE(line.has_value()) << c.logged;
        EXPECT_EQ(line->level, "Warning");
        // The warning has to name the file, not just the kind of failure.
        EXPECT_NE(line->text.find("launcher_accounts.json"), std::string::npos);
    } else {
        EXPECT_FALSE(log.contains("Unable to"));
    }
}

// Plain values are turned into text, so 12345 gives "12345" and true gives "true". For null, an
// array or an object the key does exist, so the id is empty without a warning. The three warnings
// separate a missing file, broken JSON and a missing key; a top-level array is valid JSON and
// therefore counts as the last.
INSTANTIATE_TEST_SUITE_P(
    Files, AccountTest,
    ::testing::Values(AccountCase{"text", R"({"activeAccountLocalId": "abc-1"})", "abc-1", ""},
                      AccountCase{"number", R"({"activeAccountLocalId": 12345})", "12345", ""},
                      AccountCase{"boolean", R"({"activeAccountLocalId": true})", "true", ""},
                      AccountCase{"null", R"({"activeAccountLocalId": null})", "", ""},
                      AccountCase{"array", R"({"activeAccountLocalId": [1]})", "", ""},
                      AccountCase{"object", R"({"activeAccountLocalId": {"a": 1}})", "", ""},
                      AccountCase{"missingFile", std::nullopt, "", "Unable to find accounts file at "},
                      AccountCase{"notJson", "{", "", "Unable to get active account id from "},
                      AccountCase{"missingKey", R"({"accounts": {}})", "",
                                  "Unable to find key 'activeAccountLocalId' in "},
                      AccountCase{"topLevelArray", R"([1])", "", "Unable to find key 'activeAccountLocalId' in "}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
