#pragma once
// io::cardellservices::TDToken: the sign-in token of the game's services.
#include <chrono>
#include <cstdint>
#include <string>

namespace io::cardellservices {

struct TDToken {
    // The complete value of an "Authorization" request header.
    std::string authorizationHeader;
    // The instant at which the token stops being valid.
    std::chrono::system_clock::time_point validUntil;

    // The expiry as whole seconds since the Unix epoch, truncated toward zero.
    [[nodiscard]] std::int64_t validUntilSeconds() const;
    // The expiry as the token storage keeps it: validUntilSeconds, but 0 for any instant before
    // 1970. The storage takes -1 for "no expiry", which a truncated expiry of 1969-12-31T23:59:59
    // would be; such a token is long expired and must read back so.
    [[nodiscard]] std::int64_t storedExpirySeconds() const;
    // True when less than 300 seconds are left at `now` (an expired token too).
    [[nodiscard]] bool isExpiringSoon(std::chrono::system_clock::time_point now) const;
    [[nodiscard]] bool isExpiringSoon() const;
};

}  // namespace io::cardellservices
