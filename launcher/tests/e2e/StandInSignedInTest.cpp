// The stand-in service's signed-in road against the real client code: with a sign-in token stored
// in a real keyring, the update check asks discovery and the build-information service, and both
// entries come from the container that the answer names, carrying its access query. Runs inside the
// harness's namespace and a private keyring session (see CMakeLists.txt); skips elsewhere.
#include "LoopbackQueue.h"
#include "SecureTokenStorage.h"
#include "application/utils/LauncherPreferenceFileReaders.h"
#include "cardellservices/BrokardResponseCache.h"
#include "command.h"
#include "net/CurlNetQueue.h"
#include "temp_dir.h"
#include "updating/checking/ManifestDownload.h"
#include "updating/checking/UpdateCheck.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace {

using testsupport::TempDir;

// Given to make_releases.py as the query to hand out, then expected back in both entries and in
// the manifest request.
const char* const kAccessQuery = "sig=STAND-IN-SAS";
// Stored with its "Bearer " prefix, so the stored text is the complete Authorization value that
// the test expects.
const char* const kToken = "Bearer STAND-IN-TOKEN";

// The value of a request's header line "name:" (blanks after the colon dropped); empty without one.
std::string headerValue(const std::string& request, const std::string& name) {
    // The line break in front ties the match to the start of a header line, so neither the request
    // line nor the tail of a longer header name can match. Upper and lower case count.
    const std::size_t start = request.find("\r\n" + name + ":");
    if (start == std::string::npos) return {};
    // Skips the name and the three characters around it, the line break and the colon: "\r\nHost:"
    // is 4 + 3 = 7 long.
    std::size_t value = start + name.size() + 3;
    while (value < request.size() && request[value] == ' ')
        ++value;
    return request.substr(value, request.find("\r\n", value) - value);
}

// SetUp() prepares everything the signed-in check depends on: the active account, the releases,
// the running server and the token in the keyring. The test then makes one update check and reads
// the server's record.
class StandInSignedInTest : public harness::LoopbackQueueTest {
protected:
    void SetUp() override {
        // Tested before the base class, so without the keyring session no queue is started and no
        // token is stored.
        if (std::getenv("TUNDREL_KEYRING_SESSION") == nullptr)
            GTEST_SKIP() << "runs inside the private keyring session of run_keyring_session.sh";
        LoopbackQueueTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_EQ(::mkdir((work / "launcher").c_str(), 0700), 0);
        // The account id must be the one in the key that storeToken() writes; with another id the
        // token would not belong to the active account.
        work.write("launcher_accounts.json", R"({"activeAccountLocalId": "account-7"})");
        const auto made = testsupport::capture({"python3", std::string(TUNDREL_E2E_DIR) + "/make_releases.py", "--out",
                                                work / "served", "--bootstrap", TUNDREL_LAUNCHER_PROGRAM, "--core",
                                                TUNDREL_CORE_FIXTURE_FULL, "--signed-in", kAccessQuery});
        ASSERT_EQ(made.status, 0) << made.err;
        std::istringstream text(made.out);
        std::string errors;
        ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), text, &built, &errors)) << errors;
        const harness::TestServer::Tls tls = trustedTls();
        // Listens on 443 because the client's HTTPS URLs carry no port.
        server = std::make_unique<harness::TestServer>(TempDir::read(built["script"].asString()), &tls,
                                                       harness::kServerLifetimeSeconds, 443);
        ASSERT_TRUE(server->running());
        // Must come before the update check, which takes the signed-in road only with a token to
        // be found.
        storeToken();
    }

    // googletest calls this after a skipped SetUp() too, when there may be no queue; the base
    // class allows for that. The cached answers are dropped so that a later test has to ask the
    // services again.
    void TearDown() override {
        io::cardellservices::impl::BrokardResponseCache::reset();
        LoopbackQueueTest::TearDown();
    }

    // As the sign-in stores it: under the account's key, two hours to live.
    static void storeToken() {
        io::STSError error = io::STSError::Ok;
        io::STSHandle handle;
        io::stsCreate(handle, "com.orvane.tokenstore", error);
        ASSERT_EQ(error, io::STSError::Ok);
        io::SecureTokenStorage storage;
        // The handle is moved into the storage and must not be used here afterwards.
        storage.setHandle(std::move(handle));
        io::STSToken token;
        // The expiry is a point in time in whole seconds since the system clock's epoch, not a
        // duration.
        const auto expiry = std::chrono::duration_cast<std::chrono::seconds>(
            (std::chrono::system_clock::now() + std::chrono::hours(2)).time_since_epoch());
        io::stsTokenCreate(token, expiry.count(), kToken, error);
        // The key is a fixed prefix, a bar and the local account id from launcher_accounts.json.
        storage.set("39AF83F5-273F-46CB-9203-E7B95F119BF7|account-7", token, error);
        ASSERT_EQ(error, io::STSError::Ok);
    }

    TempDir work;
    Json::Value built;
    std::unique_ptr<harness::TestServer> server;
};

TEST_F(StandInSignedInTest, EntriesComeFromTheNamedContainerWithItsAccessQuery) {
    std::optional<UpdateEntry> bootstrap;
    std::optional<UpdateEntry> core;
    std::string coreVersion;
    checkForUpdates(queue, launcherPreferenceFileReaders(), "release", work.path(), work / "launcher", bootstrap,
                    coreVersion, core);
    ASSERT_TRUE(bootstrap.has_value());
    ASSERT_TRUE(core.has_value());
    EXPECT_EQ(core->accessQuery, std::optional<std::string>(kAccessQuery));
    EXPECT_EQ(bootstrap->accessQuery, std::optional<std::string>(kAccessQuery));
    // The manifest URL itself carries no query; appendAccessQuery() joins the two with a question
    // mark.
    EXPECT_EQ(UpdateTools::appendAccessQuery(*core, core->manifestUrl),
              "https://cdn.tundrel.invalid" + built["packages"]["core"].asString() + "?" + kAccessQuery);

    ASSERT_TRUE(server->waitForRequests(3));
    const auto requests = server->requests();
    // Exactly three, in this order: discovery, the build-information service, then the manifest. A
    // repeated or additional request fails here before the entries are indexed.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].rfind("GET /api/v1.0/discovery/TundrelLite/builds/1.18.12 HTTP/1.1\r\n", 0), 0u)
        << requests[0];
    EXPECT_EQ(requests[1].rfind("POST /api/v1/build/launcher HTTP/1.1\r\n", 0), 0u) << requests[1];
    // Shows that the token made its way from the keyring into the request unchanged.
    EXPECT_EQ(headerValue(requests[1], "Authorization"), kToken) << requests[1];
    EXPECT_EQ(requests[2].rfind("GET " + built["manifest_path"].asString() + "?" + kAccessQuery + " HTTP/1.1\r\n", 0),
              0u)
        << requests[2];
    // One server records the requests for every host name, so the Host header is what proves that
    // the manifest was asked from the named container.
    EXPECT_EQ(headerValue(requests[2], "Host"), "cdn.tundrel.invalid") << requests[2];
}

}  // namespace
