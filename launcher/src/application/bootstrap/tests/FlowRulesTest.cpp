/*
 * Checks three rules of the bootstrap flow that can be tested without starting a process: the age
 * limit of a crash, the step after an update result and the arguments of a relaunch. Each test
 * walks a table and prints the input of a failing row, so a new case is one more row.
 */
#include "application/bootstrap/CrashAge.h"
#include "application/bootstrap/Relaunch.h"
#include "application/bootstrap/UpdateOutcome.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using ::testing::ElementsAreArray;

namespace {

TEST(CrashAge, FewerThanTenWholeSecondsIsAnEarlyCrash) {
    struct Case {
        std::chrono::nanoseconds lifetime;
        bool early;
    };
    // Rounding instead of truncating would fail at 9900 ms and 9999999999 ns, which both have to
    // count as 9 seconds.
    const Case cases[] = {
        {0ns, true},       {1ms, true},    {9s, true},     {9900ms, true}, {9999999999ns, true},
        {10000ms, false},  {10s + 1ns, false}, {11s, false}, {1h, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(crashedEarly(c.lifetime), c.early) << c.lifetime.count() << " ns";
}

TEST(UpdateOutcome, OnlyAnInstallRelaunches) {
    struct Case {
        UpdateResult result;
        AfterUpdate after;
    };
    // NotPerformed, Aborted, ApplyFailed and VersionFileFailed end the process, while failures of
    // the manifest, the preparation or the download leave the installed version to be started. The
    // value 8, given as a number, has to reach the last return of afterUpdate.
    const Case cases[] = {
        {UpdateResult::NotPerformed, AfterUpdate::Exit},
        {UpdateResult::NotNeeded, AfterUpdate::StartInstalled},
        {UpdateResult::Success, AfterUpdate::Relaunch},
        {UpdateResult::RestartRequired, AfterUpdate::Relaunch},
        {UpdateResult::Aborted, AfterUpdate::Exit},
        {UpdateResult::ManifestFailed, AfterUpdate::StartPrevious},
        {UpdateResult::PreparationFailed, AfterUpdate::StartPrevious},
        {UpdateResult::DownloadFailed, AfterUpdate::StartPrevious},
        {static_cast<UpdateResult>(8), AfterUpdate::StartPrevious},
        {UpdateResult::ApplyFailed, AfterUpdate::Exit},
        {UpdateResult::VersionFileFailed, AfterUpdate::Exit},
    };
    for (const Case& c : cases)
        EXPECT_EQ(afterUpdate(c.result), c.after) << static_cast<int>(c.result);
}

TEST(Relaunch, RepairIsDroppedAndEverythingElseKeepsItsOrder) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> expected;
    };
    // A dropped option does not take the next argument with it: "x" after "--REPAIR" stays.
    // "repair", "-repair" and "--rep" stay as well, because none of them begins with the whole of
    // "--repair".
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
        // The executable comes first in the result, so the rows list only what follows it; the
        // empty row expects a vector of one element.
        std::vector<std::string> expected{"/w/launcher/tundrel-launcher"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_THAT(relaunchArguments(orvane::filesystem::path("/w/launcher/tundrel-launcher"), c.args),
                    ElementsAreArray(expected))
            << ::testing::PrintToString(c.args);
    }
}

}  // namespace
