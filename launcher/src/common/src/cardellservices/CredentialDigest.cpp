#include "cardellservices/CredentialDigest.h"

#include "utils/support/Encoding.h"
#include "utils/support/Sodium.h"

#include <sodium.h>

namespace io::cardellservices::impl {

std::string credentialDigest(std::string_view credentials) {
    // The digest is the same either way: a failed initialisation leaves the portable BLAKE2b that
    // libsodium starts with in place.
    (void)util::initializeSodium();
    unsigned char digest[crypto_generichash_BYTES];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(credentials.data()),
                       credentials.size(), nullptr, 0);
    return util::toHex(digest, sizeof digest);
}

}  // namespace io::cardellservices::impl
