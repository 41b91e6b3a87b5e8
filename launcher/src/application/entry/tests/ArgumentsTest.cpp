/*
 * Checks that collectArguments keeps the arguments after the program name unchanged and sets its
 * two mode flags only for exact, case-sensitive matches, wherever they stand.
 */
#include "application/Common.h"

#include <gtest/gtest.h>

namespace {

struct SwitchCase {
    const char* name;
    std::vector<std::string> arguments;  // after the program name
    bool launcherUi;
    bool chainLoad;
};

class ModeSwitches : public ::testing::TestWithParam<SwitchCase> {};
// GoogleTest's messages name a case, never dump its bytes.
void PrintTo(const SwitchCase& c, std::ostream* os) {
    *os << c.name;
}

// The argv entries point into the strings of texts, so that vector must stay alive and unchanged
// until the call returns.
TEST_P(ModeSwitches, AreWholeArgumentsOnly) {
    std::vector<std::string> texts = GetParam().arguments;
    std::vector<char*> argv{const_cast<char*>("tundrel-launcher")};
    for (auto& text : texts)
        argv.push_back(text.data());
    // The closing null is not counted in argc: four arguments make six entries and an argc of 5.
    argv.push_back(nullptr);
    const ProcessArguments parsed = collectArguments(static_cast<int>(argv.size() - 1), argv.data());
    EXPECT_EQ(parsed.args, GetParam().arguments);
    EXPECT_EQ(parsed.launcherUi, GetParam().launcherUi);
    EXPECT_EQ(parsed.chainLoad, GetParam().chainLoad);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ModeSwitches,
    ::testing::Values(
        SwitchCase{"None", {}, false, false},
        SwitchCase{"Both", {"--chainLoad", "--workDir", "x", "--launcherui"}, true, true},
        SwitchCase{"LookAlikes", {"--launcherui=1", "--LauncherUI", "--chainLoad=1", "--chainload"}, false, false},
        SwitchCase{"ChainLoadLast", {"--workDir=x", "--chainLoad"}, false, true}),
    [](const ::testing::TestParamInfo<SwitchCase>& info) { return std::string(info.param.name); });

// With a count of 0 even the program name is not counted, and the result must still be empty.
TEST(ModeSwitches, NoArgumentVectorBelowTwo) {
    char* argv[] = {const_cast<char*>("tundrel-launcher"), nullptr};
    EXPECT_TRUE(collectArguments(1, argv).args.empty());
    EXPECT_TRUE(collectArguments(0, argv).args.empty());
}

}  // namespace
