/*
 * Copies each byte the caller's predicate accepts and writes any other as three characters.
 */
#include "net/PercentEncoding.h"

namespace orvane::net {

bool isUnreservedByte(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
           byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

std::string percentEncode(std::string_view text, KeptByte kept) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char ch : text) {
        // Where char is signed, a byte from 0x80 up would otherwise give a negative index into
        // kHex.
        const auto byte = static_cast<unsigned char>(ch);
        if (kept(byte)) {
            encoded += ch;
        } else {
            // Byte 0xE9 becomes "%E9".
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        }
    }
    return encoded;
}

}  // namespace orvane::net
