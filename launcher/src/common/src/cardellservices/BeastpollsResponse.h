#pragma once
// The vote-event answer: {"result": ["text", ...]}.
#include "cardellservices/ServiceError.h"

#include <string>
#include <vector>

namespace io::cardellservices {

struct BeastpollsResponse {
    std::vector<std::string> result;
    ServiceError error = ServiceError::None;

    // The answer's texts in order; the failure record (InvalidBeastpollResponse) for any text
    // that is no such document.
    [[nodiscard]] static BeastpollsResponse fromRawResponse(const std::string& text);
};

}  // namespace io::cardellservices
