/*
 * Checks the user agent text against what the uname command reports on the same machine, so the
 * expected value fits any kernel release and architecture.
 */
#include "utils/platform/UserAgent.h"

#include "ProbeRunner.h"
#include "utils/platform/Platform.h"

#include <gtest/gtest.h>

TEST(UserAgent, BuiltFromUnameWithoutBlankBeforeParenthesis) {
    const std::string release = platformtest::outputLine({"uname", "-r"});
    const std::string machine = platform::detail::normalizeMachineName(platformtest::outputLine({"uname", "-m"}));
    ASSERT_FALSE(release.empty());

    EXPECT_EQ(util::buildUserAgent("TundrelLauncherBootstrap", "2.1.3"),
              "TundrelLauncherBootstrap/2.1.3(Linux; " + release + "; " + machine + ")");
    // Empty name and version still leave the slash.
    EXPECT_EQ(util::buildUserAgent("", ""), "/(Linux; " + release + "; " + machine + ")");
}
