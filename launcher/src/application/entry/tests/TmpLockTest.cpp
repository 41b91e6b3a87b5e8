// The program's lock under /tmp, in a /tmp of the test's own (harness::reexecWithPrivateTmp in
// the main), so no other test sees it and none is left behind.
#include "TestServer.h"
#include "command.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace {

const std::string kLock = "/tmp/tundrellauncher." + std::to_string(getuid()) + ".pid.lock";

class TmpLock : public ::testing::Test {
protected:
    void SetUp() override {
        if (!harness::insidePrivateTmp()) GTEST_SKIP() << harness::privateTmpUnavailableReason();
        std::remove(kLock.c_str());
    }
    void TearDown() override { std::remove(kLock.c_str()); }
    testsupport::TempDir home;
    testsupport::TempDir work;
};

TEST_F(TmpLock, TopLevelStartWritesItsProcessIdThere) {
    testsupport::RunOptions options;
    options.env = {{"HOME", home.path()}};
    const auto result = testsupport::capture({TUNDREL_LAUNCHER_PROGRAM, "--workDir", work.path()}, options);
    const std::string content = testsupport::TempDir::read(kLock);
    ASSERT_FALSE(content.empty()) << result.err;
    EXPECT_EQ(content.find_first_not_of("0123456789"), std::string::npos) << content;  // no line end
}

}  // namespace
