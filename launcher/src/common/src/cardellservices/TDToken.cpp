#include "cardellservices/TDToken.h"

#include <algorithm>

namespace io::cardellservices {

namespace {

constexpr std::chrono::seconds kExpiringMargin{300};

}  // namespace

std::int64_t TDToken::validUntilSeconds() const {
    return std::chrono::duration_cast<std::chrono::seconds>(validUntil.time_since_epoch()).count();
}

std::int64_t TDToken::storedExpirySeconds() const {
    return std::max<std::int64_t>(validUntilSeconds(), 0);
}

bool TDToken::isExpiringSoon(std::chrono::system_clock::time_point now) const {
    // validUntil - now < margin, without a difference that may not fit the clock's count (an
    // expiry far in the past): near the clock's end no expiry lies a margin after now.
    if (now > std::chrono::system_clock::time_point::max() - kExpiringMargin) return true;
    return validUntil < now + kExpiringMargin;
}

bool TDToken::isExpiringSoon() const {
    return isExpiringSoon(std::chrono::system_clock::now());
}

}  // namespace io::cardellservices
