/*
 * Sorts update results into successes and fatal failures.
 */
#include "updating/shared/UpdateResult.h"

bool isUpdateSuccess(const UpdateResult& result) {
    // Unsigned wrap-around excludes 0: it becomes 4294967295, while 1 to 3 become 0 to 2.
    return static_cast<std::uint32_t>(result) - 1u <= 2u;
}

bool isFatalUpdateFailure(const UpdateResult& result) {
    switch (result) {
    case UpdateResult::NotPerformed:
    case UpdateResult::Aborted:
    case UpdateResult::ApplyFailed:
    case UpdateResult::VersionFileFailed:
        return true;
    default:
        return false;
    }
}
