#pragma once
// The build information of an update channel, read from the service's answer or from the
// text that the build-information cache stored (toRawResponse).
#include "cardellservices/ServiceError.h"

#include <optional>
#include <string>

namespace io::cardellservices {

struct BrokardResponse {
    std::string buildName;
    // The download address, ending with the build name.
    std::optional<std::string> downloadUrl;
    // The access query, without a leading '?'.
    std::optional<std::string> sas;
    ServiceError error = ServiceError::None;

    // The failure record carries InvalidBrokardResponse; an empty text gives it without a log line.
    [[nodiscard]] static BrokardResponse fromRawResponse(const std::string& text);
    // The record as an answer document that fromRawResponse reads back (jsoncpp's default writer).
    [[nodiscard]] std::string toRawResponse() const;
};

// The value without one leading '?'; any other value (none included) unchanged.
[[nodiscard]] std::optional<std::string> stripQueryPrefix(const std::optional<std::string>& value);

}  // namespace io::cardellservices
