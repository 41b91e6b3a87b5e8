// Without libsecret, and without a Secret Service, every call gives its code at once.
//
// Each case runs in a child process of this program (a disabled test run on purpose) with the
// environment that takes the keyring away.
#include "TokenStorageFunctions.h"

#include "command.h"
#include "log_capture.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

using io::STSError;
using testsupport::capture;

// Runs the disabled test `name` of this program with the variable `name`=`value` set; its
// output and error.
testsupport::CommandResult runChild(const std::string& name, const std::string& variable, const std::string& value) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    testsupport::RunOptions options;
    options.env = {{variable, value}, {"TUNDREL_TOKENSTORAGE_CHILD", "1"}};
    options.errToOut = true;
    return capture({self, "--gtest_also_run_disabled_tests", "--gtest_filter=ChildProcess." + name}, options);
}

void expectPassed(const testsupport::CommandResult& child) {
    EXPECT_EQ(child.status, 0) << child.out;
    EXPECT_NE(child.out.find("[  PASSED  ] 1 test"), std::string::npos) << child.out;
    EXPECT_EQ(child.out.find("[  SKIPPED ]"), std::string::npos) << child.out;
}

io::STSToken someToken() {
    io::STSToken t;
    STSError e = STSError::Ok;
    io::stsTokenCreate(t, -1, "fallback-secret-value", e);
    return t;
}

TEST(Fallback, WithoutLibsecretEveryCallFailsWithItsCode) {
    testsupport::TempDir dir;
    dir.write("libsecret-1.so.0", "not a shared object");
    expectPassed(runChild("DISABLED_NoLibsecret", "LD_LIBRARY_PATH", dir.path()));
}

TEST(Fallback, WithoutASecretServiceEveryCallFailsAtOnce) {
    testsupport::TempDir dir;
    const std::string address = "unix:path=" + (dir / "no-bus");
    expectPassed(runChild("DISABLED_NoSecretService", "DBUS_SESSION_BUS_ADDRESS", address));
}

class ChildProcess : public testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("TUNDREL_TOKENSTORAGE_CHILD") == nullptr)
            GTEST_SKIP() << "runs as a child of the Fallback tests";
        io::stsCreate(handle, "com.orvane.tokenstore", error);
        ASSERT_EQ(error, STSError::Ok) << "the storage is made also without a keyring";
    }

    // The calls that need the keyring: each fails with its code, nothing is written.
    void expectEveryCallFails() {
        EXPECT_EQ(io::stsGet(handle, "key", error), nullptr);
        EXPECT_EQ(error, STSError::NotFound);
        EXPECT_FALSE(io::stsExists(handle, "key", error));
        EXPECT_EQ(error, STSError::Ok);
        io::stsSet(handle, "key", someToken(), error);
        EXPECT_EQ(error, STSError::StoreFailed);
        io::stsCreateItem(handle, "key", someToken(), error);
        EXPECT_EQ(error, STSError::StoreFailed);
        io::stsUpdate(handle, "key", someToken(), error);
        EXPECT_EQ(error, STSError::NotFound);
        io::stsRemove(handle, "key", error);
        EXPECT_EQ(error, STSError::NotFound);
    }

    io::STSHandle handle;
    STSError error = STSError::Ok;
};

TEST_F(ChildProcess, DISABLED_NoLibsecret) {
    EXPECT_EQ(io::stsIsAvailable(handle, error), 0);
    testsupport::LogCapture log;
    io::stsSet(handle, "key", someToken(), error);
    EXPECT_EQ(error, STSError::StoreFailed);
    EXPECT_EQ(log.count("Libsecret not found"), 2u) << "from exists, then from create";
    expectEveryCallFails();
    EXPECT_FALSE(log.contains("fallback-secret-value"));
}

TEST_F(ChildProcess, DISABLED_NoSecretService) {
    if (io::stsIsAvailable(handle, error) == 0) GTEST_SKIP() << "libsecret-1.so.0 is not installed";
    testsupport::LogCapture log;
    expectEveryCallFails();
    EXPECT_TRUE(log.contains("Secret Service not reachable: "));
    EXPECT_FALSE(log.contains("fallback-secret-value"));
}

}  // namespace
