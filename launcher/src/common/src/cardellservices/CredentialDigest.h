#pragma once
// io::cardellservices::impl::credentialDigest: a hex BLAKE2b digest of credentials, for cache
// keys that must tell users apart without keeping their secrets in the clear.
#include <string>
#include <string_view>

namespace io::cardellservices::impl {

[[nodiscard]] std::string credentialDigest(std::string_view credentials);

}  // namespace io::cardellservices::impl
