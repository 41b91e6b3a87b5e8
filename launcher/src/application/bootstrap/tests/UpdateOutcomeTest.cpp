/*
 * Checks with a table which step afterUpdate chooses for an update result.
 */
#include "application/bootstrap/UpdateOutcome.h"

#include <gtest/gtest.h>

namespace {

TEST(UpdateOutcome, OnlyAnInstallRelaunches) {
    struct Case {
        UpdateResult result;
        AfterUpdate after;
    };
    // Two rows relaunch, one starts the installed version, and the others divide into fatal
    // results and recoverable ones. The value 8 is cast from a number and must be treated like the
    // recoverable failures.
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
    // The result is printed as its number, which also identifies the row with the cast value.
    for (const Case& c : cases)
        EXPECT_EQ(afterUpdate(c.result), c.after) << static_cast<int>(c.result);
}

}  // namespace
