#include "utils/platform/UserAgent.h"

#include "ProbeRunner.h"
#include "utils/platform/Platform.h"

#include <gtest/gtest.h>

TEST(UserAgent, BuiltFromUnameWithoutBlankBeforeParenthesis)
{
    auto line = [](const char* command) {
        std::string text = platformtest::capture(command).out;
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    };
    const std::string release = line("uname -r");
    const std::string machine = platform::detail::normalizeMachineName(line("uname -m"));
    ASSERT_FALSE(release.empty());

    EXPECT_EQ(util::buildUserAgent("TundrelLauncherBootstrap", "2.1.3"),
              "TundrelLauncherBootstrap/2.1.3(Linux; " + release + "; " + machine + ")");
    EXPECT_EQ(util::buildUserAgent("", ""), "/(Linux; " + release + "; " + machine + ")");
}
