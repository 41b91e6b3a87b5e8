/*
 * Pins down what readConfigurationFile returns and logs for valid, missing, malformed and
 * inaccessible files. Each test puts its input in the fixture's folder, calls the function with
 * quiet on or off and takes the captured log lines; some also compare the Sentry breadcrumbs. In
 * these cases quiet hides failures to open a file, but not failures to parse or close it. The
 * fixture swaps the Sentry client and one test swaps the filesystem, so both are put back before
 * the next test runs.
 */
#include "application/utils/FileTools.h"

#include "faulty_filesystem.h"
#include "filesystem/posix_filesystem.h"
#include "fs_test_helpers.h"
#include "log_capture.h"
#include "unprivileged.h"
#include "utils/sentry/Client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

namespace fs = orvane::filesystem;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

class FileTools : public ::testing::Test {
protected:
    // The replaced client is kept for TearDown, because client_ dies with the fixture and must not
    // stay installed after it.
    void SetUp() override { previous_ = sentry::setClientForTesting(&client_); }
    void TearDown() override { sentry::setClientForTesting(previous_); }

    std::vector<sentry::details::SentryBreadCrumb> crumbs() {
        auto event = client_.eventSnapshot();
        return event.breadcrumbs["values"];
    }

    testsupport::LogCapture logs;
    fstest::Folder dir;
    sentry::Client client_{"test"};
    sentry::Client* previous_ = nullptr;
};

TEST_F(FileTools, ValidMissingAndNotRegular) {
    dir.write("settings.json", R"({"environment": "production", "n": [1, 2]})");
    for (bool quiet : {false, true}) {
        Json::Value root;
        EXPECT_EQ(readConfigurationFile(dir.at("settings.json"), quiet, root), ConfigurationFileRead::Read);
        EXPECT_EQ(root["environment"].asString(), "production");
        EXPECT_EQ(root["n"].size(), 2u);
        // A missing file is an ordinary result: it logs nothing even with quiet off, unlike the
        // folder below, which gives one line.
        EXPECT_EQ(readConfigurationFile(dir.at("missing.json"), quiet, root), ConfigurationFileRead::Missing);
    }
    EXPECT_TRUE(logs.take().empty());

    Json::Value root;
    dir.mkdir("folder.json");
    EXPECT_EQ(readConfigurationFile(dir.at("folder.json"), true, root), ConfigurationFileRead::Unreadable);
    EXPECT_TRUE(logs.take().empty());
    EXPECT_EQ(readConfigurationFile(dir.at("folder.json"), false, root), ConfigurationFileRead::Unreadable);
    EXPECT_EQ(logs.take().size(), 1u);
}

TEST_F(FileTools, InvalidJsonIsReportedEvenWhenQuiet) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // The six characters of the first text end before column 7, where a value was due. In the
    // second, column 6 is the 1 that stands in place of the colon. The 5000 brackets nest past the
    // reader's stack limit, which throws instead of returning a parse error, hence the other
    // message prefix.
    const std::vector<Case> cases = {
        // The reader's line ends are escaped in the log line.
        {"{\"a\": ", "Failed to parse configuration file: * Line 1, Column 7\\n"
                     "  Syntax error: value, object or array expected.\\n"},
        {"{\"a\" 1}", "Failed to parse configuration file: * Line 1, Column 6\\n"
                      "  Missing ':' after object member name\\n"},
        {std::string(5000, '['),
         "Failed to parse configuration file (RuntimeError): Exceeded stackLimit in readValue()."},
    };
    for (const Case& c : cases) {
        dir.write("bad.json", c.text);
        Json::Value root;
        EXPECT_EQ(readConfigurationFile(dir.at("bad.json"), true, root), ConfigurationFileRead::NotJson)
            << c.text.substr(0, 10);
        const auto lines = logs.take();
        ASSERT_EQ(lines.size(), 1u) << c.text.substr(0, 10);
        // The first "] " ends the log prefix: close + 1 keeps the bracket for the regex, close + 2
        // starts the message.
        const std::size_t close = lines[0].find("] ");
        ASSERT_NE(close, std::string::npos);
        EXPECT_THAT(lines[0].substr(0, close + 1), MatchesRegex(R"(\[Error: .*: FileTools\.cpp\([0-9]+\)\])"));
        EXPECT_EQ(lines[0].substr(close + 2), c.expected);
        const auto stored = crumbs();
        // The client outlives the single cases, so the newest breadcrumb is the one to compare;
        // its message is the whole log line, prefix included.
        ASSERT_FALSE(stored.empty());
        EXPECT_EQ(stored.back().level, "error");
        EXPECT_EQ(stored.back().category, "update");
        EXPECT_EQ(stored.back().type, "default");
        EXPECT_EQ(stored.back().message, lines[0]);
    }
}

TEST_F(FileTools, UnreadableFileIsReportedUnlessQuiet) {
    // Root may open a file whatever its mode bits say, so mode 0 causes a failure just for an
    // ordinary user.
    RUN_UNPRIVILEGED();
    dir.write("secret.json", "{}");
    ASSERT_EQ(::chmod(dir.native("secret.json").c_str(), 0), 0);
    Json::Value root;
    EXPECT_EQ(readConfigurationFile(dir.at("secret.json"), true, root), ConfigurationFileRead::Unreadable);
    EXPECT_TRUE(logs.take().empty());
    EXPECT_EQ(readConfigurationFile(dir.at("secret.json"), false, root), ConfigurationFileRead::Unreadable);
    const auto lines = logs.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], HasSubstr("] Failed to open configuration file: Permission denied"));
    EXPECT_EQ(crumbs().back().level, "warning");
}

TEST_F(FileTools, UnsearchableDirectoryFailsSilently) {
    RUN_UNPRIVILEGED();
    dir.mkdir("locked");
    dir.write("locked/settings.json", "{}");
    // Without search permission on the directory, the file inside cannot even be examined. The
    // result is Unreadable, not Missing, and no line is logged although quiet is off. The mode is
    // restored at the end, as an ordinary user cannot empty a directory with mode 0.
    ASSERT_EQ(::chmod(dir.native("locked").c_str(), 0), 0);
    Json::Value root;
    EXPECT_EQ(readConfigurationFile(dir.at("locked/settings.json"), false, root), ConfigurationFileRead::Unreadable);
    EXPECT_TRUE(logs.take().empty());
    ::chmod(dir.native("locked").c_str(), 0755);
}

TEST_F(FileTools, CloseFailureIsReportedAndTheContentStillParses) {
    auto* faulty = new fstest::faulty_filesystem;
    faulty->fail_close = true;
    fs::set_filesystem(faulty);
    dir.write("settings.json", R"({"a": 1})");
    Json::Value root;
    const ConfigurationFileRead result = readConfigurationFile(dir.at("settings.json"), true, root);
    // The normal filesystem returns before the checks, since a failed ASSERT_EQ leaves the test at
    // once and would keep the failing one installed.
    fs::set_filesystem(new fs::posix_filesystem);
    EXPECT_EQ(result, ConfigurationFileRead::Read);
    EXPECT_EQ(root["a"].asInt(), 1);
    const auto lines = logs.take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], HasSubstr("] Failed to close configuration file: Input/output error"));
}

}  // namespace
