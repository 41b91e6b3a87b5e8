#pragma once
// The token string: how one token is kept in the credential store.
//
//   offset 0, 36 chars:  the marker "8E184B2C-7E2D-4517-A905-623B1BE84B57"
//   offset 36, 8 chars:  the format version in lower-case hex, "00000001"
//   offset 44, 16 chars: the expiry in whole seconds since the epoch, 64-bit two's complement in
//                        lower-case hex; "ffffffffffffffff" for none
//   offset 60:           the value, byte for byte, to the end
//
// A string that does not begin with the marker is a version-0 string: all of it is the value,
// without expiry. Versions 2 and above are refused.
#include "STSToken.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace io {

enum class STSTokenVersion : std::uint32_t { Legacy = 0, Marked = 1, Current = Marked };

inline constexpr std::string_view kTokenMarker = "8E184B2C-7E2D-4517-A905-623B1BE84B57";

// Whole seconds since the epoch, truncated toward zero; -1 when the token has no expiry.
[[nodiscard]] std::int64_t expirySeconds(const STSTokenData& token);

// The expiry of `seconds` since the epoch (-1: none). False when the clock cannot hold it.
[[nodiscard]] bool expiryFromSeconds(std::int64_t seconds,
                                     std::optional<std::chrono::system_clock::time_point>& expiry);

// The version-1 token string of the token.
[[nodiscard]] std::string serializeToken(const STSTokenData& token);

// The token a stored string holds; null when the string is empty or not a valid token string.
[[nodiscard]] STSToken parseStoredToken(std::string_view stored);

// One upgrade step from `version` to the next; empty stops the chain.
[[nodiscard]] std::optional<std::string> upgradeInputStep(STSTokenVersion version, std::string input);

// True when the token has an expiry and now is at or after it.
[[nodiscard]] bool isTokenExpired(const STSTokenData& token);

}  // namespace io
