/*
 * Encodes caller text for a request path, either as one segment or piece by piece between slashes.
 */
#include "cardellservices/PathSegments.h"

#include "net/PercentEncoding.h"

namespace io::cardellservices::impl {

std::optional<std::string> encodePathSegment(std::string_view text) {
    if (text == "." || text == "..") return std::nullopt;
    return orvane::net::percentEncode(text);
}

std::optional<std::string> encodePathSegments(std::string_view text) {
    std::string encoded;
    for (;;) {
        const std::size_t slash = text.find('/');
        // When no slash is left, substr takes the whole rest. "a b/c" gives "a%20b/c", "a/" keeps
        // its final slash, and "a/../b" is refused at its second segment.
        const auto segment = encodePathSegment(text.substr(0, slash));
        if (!segment) return std::nullopt;
        encoded += *segment;
        if (slash == std::string_view::npos) return encoded;
        encoded += '/';
        text.remove_prefix(slash + 1);
    }
}

}  // namespace io::cardellservices::impl
