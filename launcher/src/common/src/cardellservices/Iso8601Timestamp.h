#pragma once
// io::cardellservices::parseIso8601Timestamp: the expiry form of the sign-in answer.
#include <chrono>
#include <optional>
#include <string>

namespace io::cardellservices {

// "YYYY-MM-DDTHH:MM:SS.ffffff" with at least six fraction digits and a final upper-case 'Z',
// read as UTC whatever the machine's time zone; digits past the sixth are dropped. Nothing for
// any other text, for a date or time that does not exist (month 13, 30 February, second 60) and
// for an instant outside what the clock can hold. The text is checked against
// util::TimePattern::Exact before any field is converted.
[[nodiscard]] std::optional<std::chrono::system_clock::time_point> parseIso8601Timestamp(const std::string& text);

}  // namespace io::cardellservices
