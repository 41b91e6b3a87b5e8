#include "utils/support/Encoding.h"

#include <sodium.h>

namespace util {

std::string toHex(const void* data, std::size_t size) {
    std::string out(2 * size + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), static_cast<const unsigned char*>(data), size);
    out.pop_back();
    return out;
}

std::string toBase64(const void* data, std::size_t size) {
    constexpr int variant = sodium_base64_VARIANT_ORIGINAL;
    std::string out(sodium_base64_ENCODED_LEN(size, variant), '\0');
    sodium_bin2base64(out.data(), out.size(), static_cast<const unsigned char*>(data), size, variant);
    out.pop_back();
    return out;
}

}  // namespace util
