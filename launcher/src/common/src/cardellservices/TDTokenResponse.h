#pragma once
// The sign-in answer: {"result": {"authorizationHeader": ..., "validUntil": ...}}.
#include "cardellservices/ServiceError.h"
#include "cardellservices/TDToken.h"

#include <cstdint>
#include <optional>
#include <string>

namespace io::cardellservices {

struct TDTokenResponse {
    std::optional<TDToken> token;
    ServiceError error = ServiceError::None;
    // Filled by nothing; always empty.
    std::optional<std::int64_t> spare;

    // The token with its expiry; an expiry that is missing or not of the form of
    // parseIso8601Timestamp becomes 24 hours from now. The failure record carries
    // InvalidTokenResponse.
    [[nodiscard]] static TDTokenResponse fromRawResponse(const std::string& text);
};

}  // namespace io::cardellservices
