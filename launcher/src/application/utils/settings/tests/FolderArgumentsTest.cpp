// The folder options handed to the launcher-directory copy, made absolute against the top
// level's folder in the form they were given.
#include "application/utils/settings/FolderArguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

// handed is the complete list expected back, in order, so an argument that is lost, added or moved
// fails the case too. name becomes part of the test's name, for which googletest wants unique
// names of letters, digits and underscores.
struct Case {
    const char* name;
    Args given;
    Args handed;
};

class FolderArguments : public ::testing::TestWithParam<Case> {};

// The expected paths are compared as text: "./l" is to become "/opt/game/l", while "../c" keeps
// its ".." as "/opt/game/../c".
TEST_P(FolderArguments, RelativeFolderValuesBecomeAbsolute) {
    EXPECT_EQ(absoluteFolderArguments(GetParam().given, orvane::filesystem::path("/opt/game")), GetParam().handed);
}

// In OptionAsValueStays "--tmpDir" follows "--workDir" and stays, yet still counts as an option
// itself, so the "t" after it is joined. In OthersStay the last "--workDir" has no value to join.
INSTANTIATE_TEST_SUITE_P(
    Table, FolderArguments,
    ::testing::Values(
        Case{"NextArgument", {"--workDir", "work"}, {"--workDir", "/opt/game/work"}},
        Case{"AfterEquals", {"--workDir=work/a"}, {"--workDir=/opt/game/work/a"}},
        Case{"EveryFolderOption",
             {"--tmpDir", "t", "--stagingDir=s", "--lockDir", "./l", "--launcherComponentDir", "../c"},
             {"--tmpDir", "/opt/game/t", "--stagingDir=/opt/game/s", "--lockDir", "/opt/game/l",
              "--launcherComponentDir", "/opt/game/../c"}},
        Case{"MatchedAsSettingsMatches", {"--WORKDIRx", "w"}, {"--WORKDIRx", "/opt/game/w"}},
        Case{"AbsoluteStays", {"--workDir", "/srv/w", "--tmpDir=/t"}, {"--workDir", "/srv/w", "--tmpDir=/t"}},
        Case{"EmptyStays", {"--workDir=", "--tmpDir", ""}, {"--workDir=", "--tmpDir", ""}},
        Case{"OptionAsValueStays", {"--workDir", "--tmpDir", "t"}, {"--workDir", "--tmpDir", "/opt/game/t"}},
        Case{"OthersStay",
             {"game", "--repair", "--skipUpdate", "x", "--workDir"},
             {"game", "--repair", "--skipUpdate", "x", "--workDir"}},
        Case{"ValueAfterAFolderIsNoOption", {"--workDir", "w", "v"}, {"--workDir", "/opt/game/w", "v"}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
