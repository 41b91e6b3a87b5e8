#pragma once
// Sealing of log records marked as data, for one recipient whose X25519 public key is a build
// setting (settings::logSealPublicKeyHex, with the 8-character context settings::logSealContext).
//
// Once per process an ephemeral key pair is made and a key exchange run against the recipient's
// key (libsodium crypto_kx, this side as client); the 32-byte ephemeral public key is the packet
// every sealed record carries. Each record is sealed with crypto_secretbox under a key derived
// from the transmit key (crypto_kdf, subkey id 0, the context label) and a fresh random nonce:
//
//     "[DATA]" + hex(packet[32] | nonce[24] | mac[16] | ciphertext[n])
//
// The recipient computes its receive key with crypto_kx_server_session_keys from its key pair and
// the packet, derives the subkey the same way and opens the box. When the key exchange fails
// (bad key text, unusable key, bad context) the result is "[DATA SAVE FAILED]" and nothing of
// the body is kept; the next record tries again. Thread-safe.
#include <string>
#include <string_view>

namespace logging {

// The sealed text of `body`, or "[DATA SAVE FAILED]".
std::string sealDataBody(std::string_view body);

// Test seam: seal for `publicKeyHex` and `context` from now on, with a fresh key exchange.
void setSealRecipientForTesting(std::string_view publicKeyHex, std::string_view context);

}  // namespace logging
