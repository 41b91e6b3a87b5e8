/*
 * Maps an update result to the next step; what is neither fatal, NotNeeded nor a success falls
 * through to StartPrevious.
 */
#include "application/bootstrap/UpdateOutcome.h"

AfterUpdate afterUpdate(UpdateResult result) {
    if (isFatalUpdateFailure(result)) return AfterUpdate::Exit;
    // Stands before the success test, so that NotNeeded cannot lead to a relaunch.
    if (result == UpdateResult::NotNeeded) return AfterUpdate::StartInstalled;
    if (isUpdateSuccess(result)) return AfterUpdate::Relaunch;
    return AfterUpdate::StartPrevious;
}
