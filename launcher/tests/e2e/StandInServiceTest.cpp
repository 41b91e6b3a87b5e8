// The stand-in update service (make_releases.py's tree served by test_server.py on the compiled-in
// download endpoint) against the real client code: the update check, a release package read by the
// library's parser, and a file fetched through the download chain of an update run.
#include "LoopbackQueue.h"
#include "application/utils/LauncherPreferenceFileReaders.h"
#include "command.h"
#include "log_capture.h"
#include "net/ChainedNetHandler.h"
#include "net/CurlNetQueue.h"
#include "net/NetRequest.h"
#include "temp_dir.h"
#include "updating/checking/ManifestDownload.h"
#include "updating/checking/UpdateCheck.h"
#include "updating/installation/ReleaseContentsReading.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using orvane::net::ChainedNetHandler;
using orvane::net::NetRequest;
using testsupport::TempDir;

const char* const kHost = "download.tundrel.invalid";
// Constructed with the program's static objects, so the host is already in namespaceHosts() when
// the list is asked for.
const harness::NamespaceHosts hosts{kHost};

// A parse error is recorded as a test failure but does not stop the caller, which then works with
// whatever value was filled in. ASSERT_TRUE is not possible here, as it needs a function returning
// void.
Json::Value readJson(const std::string& text) {
    Json::Value value;
    std::istringstream stream(text);
    std::string errors;
    EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), stream, &value, &errors)) << errors;
    return value;
}

// A test calls serveReleases() first, then check(), and then compares the entries and downloads
// with what make_releases.py reported in built. The requests recorded by the server show what the
// client really sent.
class StandInServiceTest : public harness::LoopbackQueueTest {
protected:
    void SetUp() override {
        LoopbackQueueTest::SetUp();
        // A skip in the base class returns from the base SetUp() alone, so it has to be asked for
        // here before going on.
        if (IsSkipped()) return;
        ASSERT_EQ(::mkdir((work / "launcher").c_str(), 0700), 0);
    }

    // Builds the releases (with make_releases.py's fault options) and serves them on the
    // compiled-in download endpoint.
    void serveReleases(const std::vector<std::string>& faults = {}) {
        std::vector<std::string> command = {"python3",        std::string(TUNDREL_E2E_DIR) + "/make_releases.py",
                                            "--out",          work / "served",
                                            "--bootstrap",    TUNDREL_LAUNCHER_PROGRAM,
                                            "--core",         TUNDREL_CORE_FIXTURE_FULL,
                                            "--core-version", "3.0.0"};
        // The fault options go last, behind the fixed ones; without faults the command is complete
        // as it stands.
        command.insert(command.end(), faults.begin(), faults.end());
        const auto made = testsupport::capture(command);
        ASSERT_EQ(made.status, 0) << made.err;
        // The script prints a JSON description of what it made: the path of the server script, the
        // manifest path, and the paths, hashes and sizes of files and packages. The tests take
        // their expected values from it.
        built = readJson(made.out);
        const harness::TestServer::Tls tls = trustedTls();
        // Port 443 rather than a free one, because the URLs used here name no port and HTTPS then
        // means 443. built["script"] is a path, and the server gets the text of that file.
        server = std::make_unique<harness::TestServer>(TempDir::read(built["script"].asString()), &tls,
                                                       harness::kServerLifetimeSeconds, 443);
        ASSERT_TRUE(server->running());
    }

    // The LZMA body of a file as an update run fetches it: both hashes checked, decompressed
    // while it arrives, retried up to three times.
    std::shared_ptr<NetRequest> fetchCompressed(const std::string& name, const std::string& target) {
        const Json::Value& file = built["files"][name];
        auto handler = std::make_shared<ChainedNetHandler>();
        // Two different hashes: lzma_sha1 belongs to the body as it is sent, sha1 to the bytes
        // after decompression. The order of the calls places each check on its side of the
        // decompression.
        handler->WithShaChecking(file["lzma_sha1"].asString())
            .WithDecompressing()
            .WithShaChecking(file["sha1"].asString())
            .WithRetry(3, {})
            .WithFileSaving(target);
        return fetch(std::string("https://") + kHost + file["lzma_path"].asString(), handler);
    }

    // Counts GET requests for exactly this path. The blank after the path ends the match, so a
    // request for /a.lzma or /a?x is not counted for /a.
    int requestsFor(const std::string& path) const {
        int count = 0;
        for (const std::string& request : server->requests())
            count += request.rfind("GET " + path + " ", 0) == 0 ? 1 : 0;
        return count;
    }

    // Returns after send() has waited for the completion, so callers can read the response
    // straight away. A request that does not finish within that wait is already recorded as a
    // failure.
    std::shared_ptr<NetRequest> fetch(const std::string& url, const std::shared_ptr<ChainedNetHandler>& handler) {
        auto request = std::make_shared<NetRequest>(NetRequest::GET, url, "");
        request->setHandler(handler);
        send(request);
        return request;
    }

    // Runs the real update check on the release channel; the answer lands in bootstrap,
    // coreVersion and core, which the tests read afterwards.
    void check() {
        checkForUpdates(queue, launcherPreferenceFileReaders(), "release", work.path(), work / "launcher", bootstrap,
                        coreVersion, core);
    }

    // Declared first and therefore destroyed last: the folder with the served tree outlives the
    // server.
    TempDir work;
    Json::Value built;
    // Both entries start empty, so has_value() after check() tells whether the check filled them.
    std::optional<UpdateEntry> bootstrap;
    std::optional<UpdateEntry> core;
    std::string coreVersion;
    std::unique_ptr<harness::TestServer> server;
};

TEST_F(StandInServiceTest, UpdateCheckGetsBothEntries) {
    serveReleases();
    check();
    ASSERT_TRUE(bootstrap.has_value());
    ASSERT_TRUE(core.has_value());
    EXPECT_EQ(bootstrap->version, "2.1.3");
    EXPECT_EQ(core->version, "3.0.0");
    EXPECT_EQ(core->componentName, "core6533");
    // Nothing was put into the freshly made launcher folder, so there is no core whose version
    // could be known.
    EXPECT_EQ(coreVersion, "unknown");
    EXPECT_EQ(core->manifestUrl, std::string("https://") + kHost + built["packages"]["core"].asString());
    // Waits for at least one request; the exact count below then also catches a second one. That
    // count is an ASSERT because requests[0] is read next.
    ASSERT_TRUE(server->waitForRequests(1));
    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), 1u);
    // The match runs through the end of the request line, so a query added to the manifest path
    // would fail it.
    EXPECT_EQ(requests[0].rfind("GET " + built["manifest_path"].asString() + " HTTP/1.1\r\n", 0), 0u) << requests[0];
}

TEST_F(StandInServiceTest, ReleasePackageParsesAndItsFileArrivesThroughTheDownloadChain) {
    serveReleases();
    check();
    ASSERT_TRUE(core.has_value());

    // The handler writes into this buffer by reference, so it is declared before the handler and
    // read once fetch() has returned.
    std::vector<unsigned char> bytes;
    auto manifestHandler = std::make_shared<ChainedNetHandler>();
    manifestHandler->WithShaChecking(core->manifestSha1).WithRetry(3, {}).WithBufferWriting(bytes);
    ASSERT_EQ(fetch(core->manifestUrl, manifestHandler)->response.status, NetRequest::Success);
    // Starts after the download, so the captured texts come from parsing the package and not from
    // the network code.
    testsupport::LogCapture log;
    const updating::ReleaseContents contents =
        updating::fromReleasePackageText(std::string(bytes.begin(), bytes.end()), {});
    ASSERT_TRUE(contents.valid);
    // The streamed part is evaluated only when the expectation fails, that is when there is a
    // text, so front() is not called on an empty list.
    EXPECT_TRUE(log.texts().empty()) << log.texts().front();

    const Json::Value& file = built["files"]["liblauncher.so"];
    const auto entry = contents.files.find(orvane::filesystem::path("liblauncher.so"));
    ASSERT_NE(entry, contents.files.end());
    EXPECT_EQ(entry->second.sha1, file["sha1"].asString());
    EXPECT_EQ(entry->second.size, file["size"].asUInt64());
    // Sources are looked up by the hash of the unpacked file, not by its name.
    const auto sources = contents.sources.find(file["sha1"].asString());
    ASSERT_NE(sources, contents.sources.end());
    ASSERT_EQ(sources->second.size(), 2u);

    const std::string target = work / "liblauncher.so";
    const auto request = fetchCompressed("liblauncher.so", target);
    ASSERT_EQ(request->response.status, NetRequest::Success) << request->response.errorText;
    // The release was built with this fixture as its core, so the unpacked download must equal it
    // byte for byte.
    EXPECT_EQ(TempDir::read(target), TempDir::read(TUNDREL_CORE_FIXTURE_FULL));
    // An undamaged body needs no retry.
    EXPECT_EQ(requestsFor(file["lzma_path"].asString()), 1);
}

TEST_F(StandInServiceTest, DamagedBodiesAreRetriedAndAnUnservedPackageFails) {
    // The first two bodies of liblauncher.so are damaged, which leaves the three retries enough
    // room to succeed. The core package is not served at all.
    serveReleases({"--corrupt", "liblauncher.so=2", "--missing-package", "core"});
    check();
    // The missing package does not hinder the check, as the entry comes from the manifest; the
    // failure shows when the package itself is fetched.
    ASSERT_TRUE(core.has_value());

    std::vector<unsigned char> bytes;
    auto packageHandler = std::make_shared<ChainedNetHandler>();
    packageHandler->WithShaChecking(core->manifestSha1).WithRetry(3, {}).WithBufferWriting(bytes);
    const auto package = fetch(core->manifestUrl, packageHandler);
    EXPECT_NE(package->response.status, NetRequest::Success);
    EXPECT_EQ(package->response.responseCode, 404);

    const std::string target = work / "liblauncher.so";
    const auto request = fetchCompressed("liblauncher.so", target);
    ASSERT_EQ(request->response.status, NetRequest::Success) << request->response.errorText;
    // Equality also shows that nothing of the two damaged attempts was left in the target.
    EXPECT_EQ(TempDir::read(target), TempDir::read(TUNDREL_CORE_FIXTURE_FULL));
    // Two damaged bodies and the good one: 2 + 1 = 3 requests.
    EXPECT_EQ(requestsFor(built["files"]["liblauncher.so"]["lzma_path"].asString()), 3);
}

}  // namespace
