#pragma once
// The check made before every keyring call: the session bus answers and a Secret Service owns
// its name (started by the bus when it can be), each step bounded by a time-out, so that a
// missing bus or service fails at once instead of waiting for D-Bus.
#include <string>

namespace io {

// Time-out of every D-Bus call made for the keyring, in milliseconds.
inline constexpr int kKeyringCallTimeoutMs = 5000;

// True when the Secret Service can be called; otherwise false with the reason.
[[nodiscard]] bool secretServiceReachable(std::string& reason);

}  // namespace io
