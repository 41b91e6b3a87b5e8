// The whole update check on a temporary work folder, against a local HTTPS server that answers
// for the compiled-in launcher download endpoints inside the harness's private network namespace.
#include "updating/checking/UpdateCheck.h"

#include "LoopbackQueue.h"
#include "launcher_readers.h"
#include "log_capture.h"
#include "net/CurlNetQueue.h"
#include "temp_dir.h"
#include "updating/checking/ManifestDownload.h"
#include "updating/checking/UpdatePreferences.h"

#include <gtest/gtest.h>
#include <json/writer.h>

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>

namespace {

using testsupport::LogCapture;
using testsupport::TempDir;

// checkForUpdates takes no address, so these must be the hosts it was built with. Both lead to the
// test server, and the Host header shows which of them was asked.
const char* const kProdHost = "download.tundrel.invalid";
const char* const kDevHost = "download-dev.tundrel.invalid";
const harness::NamespaceHosts hosts{kProdHost, kDevHost};

// The version is pasted unescaped into the URL and the name, so it must hold nothing that JSON
// would need escaped.
std::string release(const std::string& version) {
    return R"({"manifest": {"sha1": "0123456789abcdef0123456789abcdef01234567", "size": 10,
        "url": "https://u.invalid/)" +
           version + R"(.json"}, "version": {"name": ")" + version + R"("}})";
}

// Core under both variant names, so that the entry is built whichever this system runs.
std::string manifest(const std::string& coreVersion, bool withBootstrap = true) {
    std::string text = "{";
    // The comma belongs to the optional part, which keeps the text valid JSON with and without the
    // bootstrap entry.
    if (withBootstrap) text += R"("bootstrap": )" + release("2.1.3") + ",";
    text += R"("core": )" + release(coreVersion) + R"(, "core6533": )" + release(coreVersion) + "}";
    return text;
}

// The channel counts twice, as the first folder and inside the hashed id, so a request for another
// channel can't match this route.
std::string manifestPath(const std::string& channel) {
    return "/" + channel + "/v2/products/launcher/" + UpdateTools::getManifestId("launcher", "linux", channel) +
           "/linux.json";
}

// Gives one member without outer braces, so that several routes can be joined with a comma;
// serveEndpoints adds the braces.
std::string route(const std::string& channel, const std::string& body) {
    return "\"" + manifestPath(channel) + "\": {\"body\": " + Json::valueToQuotedString(body.c_str()) + "}";
}

class UpdateCheckTest : public harness::LoopbackQueueTest {
protected:
    void SetUp() override {
        LoopbackQueueTest::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be checked here
        // before going on.
        if (IsSkipped()) return;
        // The component folder must exist for the version file paths to come out absolute; the
        // last test shows what happens without it.
        ASSERT_EQ(::mkdir((work / "launcher").c_str(), 0700), 0);
    }

    // The compiled-in endpoints are https on the default port.
    std::unique_ptr<harness::TestServer> serveEndpoints(const std::string& routes) {
        const harness::TestServer::Tls tls = trustedTls();
        return std::make_unique<harness::TestServer>("{" + routes + "}", &tls, harness::kServerLifetimeSeconds, 443);
    }

    // Passes the fixture's own slots as the outputs. GoogleTest makes a new fixture object for
    // each test, so they start out empty unless a test seeds them.
    void check(const std::string& channel) {
        checkForUpdates(queue, testsupport::launcherReaders(), channel, work.path(), work / "launcher", bootstrap,
                        coreVersion, core);
    }

    TempDir work;
    std::optional<UpdateEntry> bootstrap;
    std::string coreVersion;
    std::optional<UpdateEntry> core;
};

TEST_F(UpdateCheckTest, FreshInstallOffersBothComponents) {
    auto server = serveEndpoints(route("release", manifest("3.2.0")));
    ASSERT_TRUE(server->running());
    check("release");
    ASSERT_TRUE(bootstrap.has_value());
    ASSERT_TRUE(core.has_value());
    EXPECT_EQ(bootstrap->version, "2.1.3");
    EXPECT_EQ(core->version, "3.2.0");
    // No version file has been written, so the installed version reads as "unknown" and both
    // components are still offered.
    EXPECT_EQ(coreVersion, "unknown");
    EXPECT_FALSE(core->accessQuery.has_value());
    // The version file paths are compared with the resolved folder, since the temporary path may
    // lead through a symbolic link. With a null buffer realpath allocates the result, hence the
    // copy and the free.
    char* real = ::realpath((work / "launcher").c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    const std::string componentDirectory = real;
    ::free(real);
    ASSERT_TRUE(core->versionFile.has_value());
    ASSERT_TRUE(bootstrap->versionFile.has_value());
    EXPECT_EQ(core->versionFile->string(), componentDirectory + "/.version");
    EXPECT_EQ(bootstrap->versionFile->string(), componentDirectory + "/bootstrap.version");
    ASSERT_TRUE(server->waitForRequests(1));
    // Without a settings file the production host is asked.
    EXPECT_NE(server->requests().at(0).find(std::string("Host: ") + kProdHost), std::string::npos);
}

TEST_F(UpdateCheckTest, InstalledVersionIsReadAsStored) {
    // The line end stays part of the version handed to the caller, so code that compares versions
    // later must expect it.
    work.write("launcher/.version", "3.1.0\n");
    auto server = serveEndpoints(route("release", manifest("3.2.0")));
    check("release");
    EXPECT_EQ(coreVersion, "3.1.0\n");
    EXPECT_TRUE(core.has_value());
}

// A component that the manifest lacks does not hold up the other one: core is filled in and the
// installed version is still read.
TEST_F(UpdateCheckTest, MissingBootstrapLeavesItsSlotEmpty) {
    work.write("launcher/.version", "3.1.0");
    auto server = serveEndpoints(route("release", manifest("3.2.0", false)));
    check("release");
    EXPECT_FALSE(bootstrap.has_value());
    ASSERT_TRUE(core.has_value());
    EXPECT_EQ(core->version, "3.2.0");
    EXPECT_EQ(coreVersion, "3.1.0");
}

TEST_F(UpdateCheckTest, StageEnvironmentAsksTheDevelopmentEndpoint) {
    // The environment selects the host while the channel stays "release". The route is the same
    // for both hosts, so the Host header is what proves the choice.
    work.write("launcher_settings.json", R"({"cardellServicesEnvironment": "STAGE"})");
    auto server = serveEndpoints(route("release", manifest("3.2.0-dev")));
    check("release");
    ASSERT_TRUE(core.has_value());
    EXPECT_EQ(core->version, "3.2.0-dev");
    ASSERT_TRUE(server->waitForRequests(1));
    EXPECT_NE(server->requests().at(0).find(std::string("Host: ") + kDevHost), std::string::npos);
}

TEST_F(UpdateCheckTest, BetaChannelFromTheProfilesFile) {
    work.write("launcher_profiles.json", R"({"settings": {"channel": "beta"}})");
    // Both channels are served with different versions, so asking the wrong one would show up as
    // 3.2.0 rather than as a failed download.
    auto server = serveEndpoints(route("release", manifest("3.2.0")) + "," + route("beta", manifest("4.0.0-beta")));
    std::string channel;
    // The check takes its channel from the caller, so the preference has to be read first and
    // passed on.
    updating::readUpdatePreferences(testsupport::launcherReaders(), work.path(), channel);
    ASSERT_EQ(channel, "beta");
    check(channel);
    ASSERT_TRUE(core.has_value());
    EXPECT_EQ(core->version, "4.0.0-beta");
    ASSERT_TRUE(server->waitForRequests(1));
    EXPECT_NE(server->requests().at(0).find("GET " + manifestPath("beta") + " HTTP/1.1"), std::string::npos);
}

TEST_F(UpdateCheckTest, FailedDownloadLeavesSlotsAndVersionAlone) {
    work.write("launcher/.version", "3.1.0");
    // Only the beta path has a route, so the request for "release" fails.
    auto server = serveEndpoints(route("beta", manifest("4.0.0")));
    LogCapture log;
    // Although 3.1.0 is on disk, the seed must survive: the caller gets an installed version only
    // once the manifest has arrived.
    coreVersion = "caller's";
    check("release");
    EXPECT_FALSE(bootstrap.has_value());
    EXPECT_FALSE(core.has_value());
    EXPECT_EQ(coreVersion, "caller's");
    const auto line = log.find("Unable to download the manifest. Assuming no updates.");
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->level, "Error");
}

TEST_F(UpdateCheckTest, MissingComponentDirectoryIsWarnedAndNamedRelative) {
    auto server = serveEndpoints(route("release", manifest("3.2.0")));
    LogCapture log(LogCapture::CrashReports::On);
    checkForUpdates(queue, testsupport::launcherReaders(), "release", work.path(), work / "nowhere", bootstrap,
                    coreVersion, core);
    const auto crumb = log.find("Unable to determine version file path. Error: ", LogCapture::Kind::Breadcrumb);
    ASSERT_TRUE(crumb.has_value());
    EXPECT_EQ(crumb->level, "Warning");
    ASSERT_TRUE(core.has_value());
    ASSERT_TRUE(core->versionFile.has_value());
    // A folder that can't be resolved does not stop the check. The update is still offered, but
    // its version file is the bare name, which is relative to the current directory of the
    // process.
    EXPECT_EQ(core->versionFile->string(), ".version");
}

}  // namespace
