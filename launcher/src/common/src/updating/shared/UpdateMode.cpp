/*
 * Combines update modes under one precedence rule and names the argument of a simulated outcome.
 */
#include "updating/shared/UpdateMode.h"

UpdateMode& UpdateMode::set(std::uint32_t value) {
    // From Normal, set(Force) gives Force, set(Skip) then gives Skip, and a further set(Force)
    // leaves Skip.
    if (value != Normal && value_ != Skip) value_ = value;
    return *this;
}

UpdateMode& UpdateMode::merge(const UpdateMode& other) {
    // Merging a default-constructed mode changes nothing, since it holds Normal.
    return set(other.value_);
}

std::string UpdateMode::getSimulationArgument() const {
    switch (value_) {
    case SimulateCompleteSuccess:
        return "--simulate_COMPLETE_SUCCESS";
    case SimulateLeftoverBackup:
        return "--simulate_LEFTOVER_BACKUP";
    case SimulateBackupFailed:
        return "--simulate_BACKUP_FAILED";
    case SimulateRolledBack:
        return "--simulate_ROLLED_BACK";
    case SimulateCompleteFailure:
        return "--simulate_COMPLETE_FAILURE";
    default:
        return {};
    }
}
