#include "cardellservices/PathSegments.h"

namespace io::cardellservices::impl {

namespace {

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

}  // namespace

std::optional<std::string> encodePathSegment(std::string_view text) {
    if (text == "." || text == "..") return std::nullopt;
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (isUnreserved(c)) {
            encoded += ch;
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 0x0F];
        }
    }
    return encoded;
}

std::optional<std::string> encodePathSegments(std::string_view text) {
    std::string encoded;
    for (;;) {
        const std::size_t slash = text.find('/');
        const auto segment = encodePathSegment(text.substr(0, slash));
        if (!segment) return std::nullopt;
        encoded += *segment;
        if (slash == std::string_view::npos) return encoded;
        encoded += '/';
        text.remove_prefix(slash + 1);
    }
}

}  // namespace io::cardellservices::impl
