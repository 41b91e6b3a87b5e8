#include "utils/support/Encoding.h"

#include "utils/support/Sodium.h"

#include <sodium.h>

namespace util {

// The codecs keep no state of the library's, so they work whatever the outcome; the call keeps
// them from being the first use of an uninitialised libsodium.
std::string toHex(const void* data, std::size_t size) {
    (void)initializeSodium();
    std::string out(2 * size + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), static_cast<const unsigned char*>(data), size);
    out.pop_back();
    return out;
}

std::string toBase64(const void* data, std::size_t size) {
    (void)initializeSodium();
    constexpr int variant = sodium_base64_VARIANT_ORIGINAL;
    std::string out(sodium_base64_ENCODED_LEN(size, variant), '\0');
    sodium_bin2base64(out.data(), out.size(), static_cast<const unsigned char*>(data), size, variant);
    out.pop_back();
    return out;
}

}  // namespace util
