/*
 * Checks the argument filter with a table and the re-execution with a real script in a temporary
 * directory. A successful relaunch replaces the process, so it is called inside EXPECT_EXIT, whose
 * child is replaced while the test process goes on to look at the files left behind. The exit
 * status tells what happened: 5 comes from the script, 99 from the line after relaunch.
 */
#include "application/bootstrap/Relaunch.h"

#include "temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

using ::testing::ElementsAreArray;

namespace {

TEST(Relaunch, RepairIsDroppedAndEverythingElseKeepsItsOrder) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> expected;
    };
    // In the longest row only "--repair" goes; "--workDir" and its value "/w" stay next to each
    // other, as they must to be read as a pair.
    const Case cases[] = {
        {{}, {}},
        {{"--chainLoad"}, {"--chainLoad"}},
        {{"--repair", "--chainLoad"}, {"--chainLoad"}},
        {{"--workDir", "/w", "--repair", "--lockDir=/l", "--chainLoad"},
         {"--workDir", "/w", "--lockDir=/l", "--chainLoad"}},
        // Settings reads these as "--repair" too (case-blind prefix).
        {{"--REPAIR", "x", "--repairNow", "--Repair=1"}, {"x"}},
        {{"--skipUpdate", "repair", "-repair", "--rep"}, {"--skipUpdate", "repair", "-repair", "--rep"}},
    };
    for (const Case& c : cases) {
        // Stands for the first element, which relaunchArguments takes from the executable and not
        // from the arguments.
        std::vector<std::string> expected{"/w/launcher/tundrel-launcher"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_THAT(relaunchArguments(orvane::filesystem::path("/w/launcher/tundrel-launcher"), c.args),
                    ElementsAreArray(expected))
            << ::testing::PrintToString(c.args);
    }
}

// The new image gets the filtered arguments; the lock file is gone whoever wrote it.
TEST(Relaunch, ReplacesTheProcessImageAfterRemovingTheLock) {
    testsupport::TempDir dir;
    const std::string lock = dir.write("tundrellauncher.0.pid.lock", "12345");
    const std::string seen = dir / "seen";
    // The script writes its own path and then each argument on a separate line to the file seen,
    // and ends with 5.
    const std::string program =
        dir.write("tundrel-launcher", "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" + seen + "'\nexit 5\n");
    // execvp needs the execute permission; without it relaunch would return and the child would
    // end with 99.
    ASSERT_EQ(::chmod(program.c_str(), 0700), 0);
    EXPECT_EXIT(
        {
            relaunch(orvane::filesystem::path(program), {"--workDir", "/w", "--repair", "--chainLoad"},
                     orvane::filesystem::path(lock));
            std::_Exit(99);
        },
        ::testing::ExitedWithCode(5), "");
    // Four arguments went in and four lines come out: the path is added in front and "--repair" is
    // missing.
    EXPECT_EQ(testsupport::TempDir::read(seen), program + "\n--workDir\n/w\n--chainLoad\n");
    EXPECT_FALSE(std::filesystem::exists(lock));
}

TEST(Relaunch, ReturnsWhenTheProgramCannotBeStarted) {
    testsupport::TempDir dir;
    // Neither the program nor the lock file exists. relaunch gets past the removal, fails in
    // execvp and returns, so the child reaches the exit with 99.
    EXPECT_EXIT(
        {
            relaunch(orvane::filesystem::path(dir / "missing"), {}, orvane::filesystem::path(dir / "lock"));
            std::_Exit(99);
        },
        ::testing::ExitedWithCode(99), "");
}

}  // namespace
