#pragma once
// Caller text placed into a request path, so that it can never reach another endpoint: every
// byte outside the URI unreserved set (A-Z a-z 0-9 - . _ ~) becomes %XX (upper-case hex), and
// a "." or ".." segment, which a server or libcurl would resolve against the path, is refused.
#include <optional>
#include <string>
#include <string_view>

namespace io::cardellservices::impl {

// `text` as one path segment ("/" encoded too); empty for "." and "..". "" stays "".
[[nodiscard]] std::optional<std::string> encodePathSegment(std::string_view text);
// `text` as "/"-separated segments, each encoded, the separators kept; empty when a segment is
// "." or "..".
[[nodiscard]] std::optional<std::string> encodePathSegments(std::string_view text);

}  // namespace io::cardellservices::impl
