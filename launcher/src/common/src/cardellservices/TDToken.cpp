#include "cardellservices/TDToken.h"

namespace io::cardellservices {

std::int64_t TDToken::validUntilSeconds() const {
    return std::chrono::duration_cast<std::chrono::seconds>(validUntil.time_since_epoch()).count();
}

bool TDToken::isExpiringSoon(std::chrono::system_clock::time_point now) const {
    return validUntil - now < std::chrono::seconds(300);
}

bool TDToken::isExpiringSoon() const {
    return isExpiringSoon(std::chrono::system_clock::now());
}

}  // namespace io::cardellservices
