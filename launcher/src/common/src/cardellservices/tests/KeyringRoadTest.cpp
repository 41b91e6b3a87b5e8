// The update check's road with a token pre-stored in a real keyring: the stored token is read
// back through the facade, the build-information request carries it, and the answer lands in
// "updateSourceCache.json". Runs inside the harness's namespace and a private keyring session
// (see CMakeLists.txt); skips elsewhere.
#include "cardellservices/BrokardResponseCache.h"
#include "cardellservices/CardellService.h"

#include "SecureTokenStorage.h"
#include "ServiceServer.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

using io::cardellservices::CardellService;
using io::cardellservices::Environment;
using io::cardellservices::ServiceError;
using io::cardellservices::impl::BrokardResponseCache;

class KeyringRoad : public servicetest::ServiceTest {
protected:
    void SetUp() override {
        if (std::getenv("TUNDREL_KEYRING_SESSION") == nullptr)
            GTEST_SKIP() << "runs inside the private keyring session of run_keyring_session.sh";
        ServiceTest::SetUp();
    }
    void TearDown() override {
        BrokardResponseCache::reset();
        ServiceTest::TearDown();
    }
};

TEST_F(KeyringRoad, StoredTokenTakesTheBuildInformationRoad) {
    auto server = serveServices(servicetest::script(
        {{servicetest::discoveryPath(Environment::Prod), servicetest::answer(servicetest::discoveryAnswer())},
         {"/api/v1/build/launcher",
          servicetest::answer(R"({"result": {"buildName": "release", "downloadUrl": "https://cdn.tundrel.invalid/c",)"
                              R"( "sas": "sig=KEYRINGSIG"}})")}}));
    io::STSError error = io::STSError::Ok;
    io::STSHandle handle;
    io::stsCreate(handle, "com.orvane.tokenstore", error);
    ASSERT_EQ(error, io::STSError::Ok);
    auto storage = std::make_shared<io::SecureTokenStorage>();
    storage->setHandle(std::move(handle));
    io::STSToken token;
    const auto expiry = std::chrono::duration_cast<std::chrono::seconds>(
        (std::chrono::system_clock::now() + std::chrono::hours(2)).time_since_epoch());
    io::stsTokenCreate(token, expiry.count(), "Bearer STORED-TOKEN", error);
    storage->set("39AF83F5-273F-46CB-9203-E7B95F119BF7|account-7", token, error);
    ASSERT_EQ(error, io::STSError::Ok);

    testsupport::TempDir dir;
    BrokardResponseCache::initialize(orvane::filesystem::path(dir.path()), Environment::Prod,
                                     std::chrono::milliseconds(172800000));
    CardellService facade(weakQueue(), storage, Environment::Prod);
    const auto stored = facade.readStoredToken("account-7");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->authorizationHeader, "Bearer STORED-TOKEN");
    const auto response = facade.getBrokardResponse(*stored, "release").get();
    EXPECT_EQ(response.error, ServiceError::None);
    EXPECT_EQ(servicetest::requestHeader(*server, "POST /api/v1/build/launcher", "Authorization"),
              "Bearer STORED-TOKEN");
    EXPECT_EQ(response.sas, "sig=KEYRINGSIG");
    // An answer carrying an access query is not cached, so neither secret reaches a file.
    EXPECT_FALSE(std::ifstream(dir / "updateSourceCache.json").good());
}

}  // namespace
