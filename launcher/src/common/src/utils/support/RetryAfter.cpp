#include "utils/support/RetryAfter.h"

#include <cmath>
#include <cstdlib>

namespace util {

std::optional<std::int64_t> retryAfterSeconds(const std::string& value) {
    if (value.empty()) return std::nullopt;
    const double seconds = std::strtod(value.c_str(), nullptr);
    if (std::isnan(seconds)) return std::nullopt;
    // Clamp before converting: a double outside the int64 range (or infinity) is undefined to cast.
    constexpr double kLimit = static_cast<double>(kMaxRetryAfterSeconds);
    const double rounded = std::trunc(seconds + 0.5);
    if (rounded >= kLimit) return kMaxRetryAfterSeconds;
    if (rounded <= -kLimit) return -kMaxRetryAfterSeconds;
    return static_cast<std::int64_t>(rounded);
}

}  // namespace util
