#include "application/bootstrap/Relaunch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using ::testing::ElementsAreArray;

namespace {

TEST(Relaunch, RepairIsDroppedAndEverythingElseKeepsItsOrder) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{}, {}},
        {{"--chainLoad"}, {"--chainLoad"}},
        {{"--repair", "--chainLoad"}, {"--chainLoad"}},
        {{"--workDir", "/w", "--repair", "--lockDir=/l", "--chainLoad"}, {"--workDir", "/w", "--lockDir=/l", "--chainLoad"}},
        // Settings reads these as "--repair" too (case-blind prefix).
        {{"--REPAIR", "x", "--repairNow", "--Repair=1"}, {"x"}},
        {{"--skipUpdate", "repair", "-repair", "--rep"}, {"--skipUpdate", "repair", "-repair", "--rep"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> expected{"/w/launcher/tundrel-launcher"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_THAT(relaunchArguments(orvane::filesystem::path("/w/launcher/tundrel-launcher"), c.args),
                    ElementsAreArray(expected))
            << ::testing::PrintToString(c.args);
    }
}

}  // namespace
