#pragma once
// UpdateMode: how an update run may go, one unsigned 32-bit value kept in Settings.
//
// set() and merge() follow one rule: the new value replaces the current one only when the new
// value is not Normal and the current one is not Skip. So Skip, once set, stays; Normal never
// overrides anything; Force and the simulated outcomes override Normal and each other.
#include <cstdint>
#include <string>

class UpdateMode {
public:
    enum Value : std::uint32_t {
        Skip = 0,  // no update may run; sticky
        Normal = 1,
        Force = 2,
        SimulateCompleteSuccess = 3,
        SimulateLeftoverBackup = 4,
        SimulateBackupFailed = 5,
        SimulateRolledBack = 6,
        SimulateCompleteFailure = 7,
    };

    UpdateMode() = default;
    UpdateMode(std::uint32_t value) : value_(value) {}
    UpdateMode& operator=(const UpdateMode&) = default;

    UpdateMode& set(std::uint32_t value);
    UpdateMode& merge(const UpdateMode& other);

    std::uint32_t value() const { return value_; }
    bool isEnabled() const { return value_ != Skip; }
    bool isSkipped() const { return value_ == Skip; }
    // Force or a simulated outcome.
    bool isForced() const { return static_cast<std::int32_t>(value_) > 1; }
    bool isSimulated() const { return static_cast<std::int32_t>(value_) > 2; }
    // "--simulate_..." for the simulated outcomes 3 to 7, empty for every other value.
    std::string getSimulationArgument() const;

    friend bool operator==(const UpdateMode& a, const UpdateMode& b) { return a.value_ == b.value_; }

private:
    std::uint32_t value_ = Normal;
};
