#pragma once
// UpdateMode: how an update run may go, one unsigned 32-bit value. Only what Settings needs: the
// values and the update rule. set() replaces the value only when the new value is not Normal and
// the current one is not Skip, so Skip, once set, stays.
#include <cstdint>

class UpdateMode {
public:
    enum Value : std::uint32_t {
        Skip = 0,
        Normal = 1,
        Force = 2,
        // 3 to 7: simulated outcomes, never set by Settings.
    };

    UpdateMode() = default;
    UpdateMode(std::uint32_t value) : value_(value) {}

    UpdateMode& set(std::uint32_t value) {
        if (value != Normal && value_ != Skip) value_ = value;
        return *this;
    }
    std::uint32_t value() const { return value_; }

    friend bool operator==(const UpdateMode& a, const UpdateMode& b) { return a.value_ == b.value_; }

private:
    std::uint32_t value_ = Normal;
};
