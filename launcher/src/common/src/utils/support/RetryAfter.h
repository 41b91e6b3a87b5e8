#pragma once
// The back-off a server asks for in a "retry-after" header given in seconds.
#include <cstdint>
#include <optional>
#include <string>

namespace util {

// The largest back-off returned, in seconds (about 31 years). Clamping keeps the value times 1000
// plus any current time in milliseconds inside a signed 64-bit count.
inline constexpr std::int64_t kMaxRetryAfterSeconds = 1'000'000'000;

// strtod of `value`, plus 0.5, truncated toward zero, clamped to +-kMaxRetryAfterSeconds.
// Empty for an empty value or NaN; text that is no number reads as 0.
std::optional<std::int64_t> retryAfterSeconds(const std::string& value);

}  // namespace util
