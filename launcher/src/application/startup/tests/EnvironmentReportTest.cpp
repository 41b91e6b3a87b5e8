/*
 * Checks the wording, order and category of the start-up report, and that proxy values stay out of
 * it. The fixture gives each test its own home and work directory, and the tests read the result
 * back from a LogCapture. The proxy cases write to the global proxyConfiguration, so they put it
 * back to empty before checking anything.
 */
#include "application/startup/EnvironmentReport.h"

#include "log_capture.h"
#include "scoped_env.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using testsupport::LogCapture;

// Must stay in step with logEnvironmentInfo, including the space that ends each label.
const std::vector<std::string> kLabels = {"Native Launcher Version: ",
                                          "Operating System: ",
                                          "Application Data directory: ",
                                          "Executable Path: ",
                                          "App Directory dir: ",
                                          "Game data directory: ",
                                          "Launcher dir: ",
                                          "Update dir: ",
                                          "TmpDir dir: ",
                                          "StagingDir dir: "};

class EnvironmentReport : public ::testing::Test {
protected:
    // Runs before the test body, so Settings is built there with the temporary HOME already in
    // place.
    void SetUp() override { ::setenv("HOME", home.path().c_str(), 1); }
    testsupport::ScopedEnv env{"HOME"};
    testsupport::TempDir home;
    testsupport::TempDir work;
    // Has to follow work, because members are initialized in declaration order and this one reads
    // its path.
    std::vector<std::string> args{"--workDir", work.path()};
};

// The same text can be recorded as a breadcrumb and as a plain log line, so a count over all
// records would be too high.
std::vector<LogCapture::Record> configCrumbs(const LogCapture& log) {
    std::vector<LogCapture::Record> crumbs;
    for (const auto& record : log.records()) {
        if (record.kind == LogCapture::Kind::Breadcrumb && record.category == "config") crumbs.push_back(record);
    }
    return crumbs;
}

TEST_F(EnvironmentReport, WritesTheTenLinesInOrderAsConfigBreadcrumbs) {
    // Built before the capture starts, so the records come from the report alone.
    const Settings settings(args);
    LogCapture log(LogCapture::CrashReports::On);
    logEnvironmentInfo(settings);
    const auto crumbs = configCrumbs(log);
    // ASSERT and not EXPECT, because the loop below indexes crumbs by label.
    ASSERT_EQ(crumbs.size(), kLabels.size());  // no proxy line follows on Linux
    for (std::size_t i = 0; i < kLabels.size(); ++i) {
        EXPECT_EQ(crumbs[i].level, "Info");
        // rfind with position 0 can match only at the start, which makes it a prefix test.
        EXPECT_EQ(crumbs[i].text.rfind(kLabels[i], 0), 0u) << crumbs[i].text;
    }
    EXPECT_EQ(crumbs[0].text, std::string("Native Launcher Version: ") + TUNDREL_TEST_BOOTSTRAP_VERSION);
    EXPECT_EQ(crumbs[1].text, "Operating System: Linux");
    EXPECT_EQ(log.count("Operating System: Linux"), 1u);  // the attached line as well
}

TEST_F(EnvironmentReport, EmptyDirectoryIsTheBareLabel) {
    Settings settings(args);
    // An empty path adds nothing to the line, so the whole text is the label with its final space.
    settings.tmpDir = orvane::filesystem::path();
    LogCapture log;
    logEnvironmentInfo(settings);
    EXPECT_EQ(log.count("TmpDir dir: "), 1u);
}

TEST_F(EnvironmentReport, MakeSettingsReportsTheBuiltSettings) {
    LogCapture log;
    std::optional<Settings> settings;
    makeSettings(settings, args);
    EXPECT_EQ(log.count("Operating System: Linux"), 1u);
    // Stops the test here if no object was built, as the next line dereferences it.
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->isStartDirectoryValid());
}

struct ProxyCase {
    const char* name;
    ProxyConfiguration configuration;
    // The exact lines expected, in order, with nothing before, between or after them.
    std::vector<std::string> lines;
};

class ProxyReport : public ::testing::TestWithParam<ProxyCase> {};
// GoogleTest's messages name a case, never dump its bytes.
void PrintTo(const ProxyCase& c, std::ostream* os) {
    *os << c.name;
}

TEST_P(ProxyReport, NamesWhatIsUsedButNeverTheValue) {
    proxyConfiguration = GetParam().configuration;
    LogCapture log;
    logProxyConfiguration();
    // Reset before the checks, so that a failing case leaves nothing behind for later tests in the
    // same process.
    proxyConfiguration = ProxyConfiguration{};
    const auto lines = log.texts();
    EXPECT_EQ(lines, GetParam().lines);
    // Each non-empty value in the table contains "secret", so finding it in a line would mean that
    // a value was logged.
    for (const auto& line : lines)
        EXPECT_EQ(line.find("secret"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProxyReport,
    ::testing::Values(ProxyCase{"Empty", {}, {}},
                      ProxyCase{"BypassOnly", {"", "", "secret.example"}, {"A Proxy bypass list is used "}},
                      ProxyCase{"All",
                                {"http://secret/pac", "secret:3128", "secret.example"},
                                {"Auto configured proxy is used", "Specified proxy is used",
                                 "A Proxy bypass list is used "}}),
    [](const ::testing::TestParamInfo<ProxyCase>& info) { return std::string(info.param.name); });

// Holds in a shared process only because the proxy cases above restore the empty record.
TEST(ProcessConstants, ProxyRecordStartsEmpty) {
    EXPECT_TRUE(proxyConfiguration.autoConfigUrl.empty());
    EXPECT_TRUE(proxyConfiguration.proxyServer.empty());
    EXPECT_TRUE(proxyConfiguration.bypassList.empty());
}

}  // namespace
