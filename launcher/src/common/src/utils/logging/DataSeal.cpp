/*
 * Turns a log body into sealed hex text, using keys held in one process-wide state behind a mutex.
 * The first call to sealDataBody runs the key exchange through prepare and later calls reuse its
 * result; a failed attempt leaves ready false, so the next call starts over. The test setter
 * clears the same flag to force a new exchange.
 */
#include "utils/logging/DataSeal.h"

#include <array>
#include <optional>

#include <sodium.h>

#include "build_settings.h"
#include "utils/support/Encoding.h"
#include "utils/support/NoDestructor.h"
#include "utils/support/Sodium.h"
#include "utils/support/ThreadAnnotations.h"

namespace logging {

namespace {

constexpr std::string_view failedBody = "[DATA SAVE FAILED]";

struct SealState {
    util::Mutex mutex;
    std::optional<std::string> publicKeyHex GUARDED_BY(mutex);  // test override of the build setting
    std::optional<std::string> context GUARDED_BY(mutex);
    // Set only after the keys, packet and label are all filled, so values left by a failed attempt
    // are not used.
    bool ready GUARDED_BY(mutex) = false;
    std::array<unsigned char, crypto_kx_SESSIONKEYBYTES> receiveKey GUARDED_BY(mutex){};
    std::array<unsigned char, crypto_kx_SESSIONKEYBYTES> transmitKey GUARDED_BY(mutex){};
    std::array<unsigned char, crypto_kx_PUBLICKEYBYTES> packet GUARDED_BY(mutex){};
    std::array<char, crypto_kdf_CONTEXTBYTES> contextLabel GUARDED_BY(mutex){};
};

SealState& state() {
    static util::NoDestructor<SealState> s;  // never destroyed: data may be logged past main
    return *s;
}

// One key exchange per process against the recipient's key; the ephemeral public key is the packet.
bool prepare(SealState& s) REQUIRES(s.mutex) {
    if (s.ready) return true;
    if (!util::initializeSodium()) return false;
    const std::string keyHex = s.publicKeyHex.value_or(settings::logSealPublicKeyHex);
    const std::string context = s.context.value_or(settings::logSealContext);
    // The key derivation reads exactly this many bytes and looks for no terminator.
    if (context.size() != crypto_kdf_CONTEXTBYTES) return false;

    std::array<unsigned char, crypto_kx_PUBLICKEYBYTES> recipient{};
    std::size_t decoded = 0;
    const char* end = nullptr;
    // With an end pointer given, sodium_hex2bin reports success even when it stops at a character
    // that is not hex, so the end must be compared too. The size check catches short keys: 62
    // digits decode to 31 bytes.
    if (sodium_hex2bin(recipient.data(), recipient.size(), keyHex.data(), keyHex.size(), nullptr, &decoded, &end) !=
            0 ||
        decoded != recipient.size() || end != keyHex.data() + keyHex.size())
        return false;

    std::array<unsigned char, crypto_kx_SECRETKEYBYTES> ephemeralSecret{};
    crypto_kx_keypair(s.packet.data(), ephemeralSecret.data());
    const int exchanged = crypto_kx_client_session_keys(s.receiveKey.data(), s.transmitKey.data(), s.packet.data(),
                                                        ephemeralSecret.data(), recipient.data());
    // Wiped before the result is tested, so the failure path clears the secret as well.
    sodium_memzero(ephemeralSecret.data(), ephemeralSecret.size());
    if (exchanged != 0) return false;
    std::copy(context.begin(), context.end(), s.contextLabel.begin());
    s.ready = true;
    return true;
}

}  // namespace

std::string sealDataBody(std::string_view body) {
    SealState& s = state();
    util::MutexLock lock(s.mutex);
    if (!prepare(s)) return std::string(failedBody);

    std::array<unsigned char, crypto_secretbox_KEYBYTES> key{};
    // The inputs stay the same between exchanges, so each record gets the same key and the random
    // nonce is what keeps the records apart.
    crypto_kdf_derive_from_key(key.data(), key.size(), 0, s.contextLabel.data(), s.transmitKey.data());

    // packet | nonce | mac | ciphertext
    std::string sealed(s.packet.size() + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + body.size(), '\0');
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    std::copy(s.packet.begin(), s.packet.end(), out);
    unsigned char* nonce = out + s.packet.size();
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    // Writes the mac and then the ciphertext right behind the nonce. A body of 10 bytes makes 32 +
    // 24 + 16 + 10 = 82 bytes, or 164 hex digits.
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(body.data()),
                          body.size(), nonce, key.data());
    sodium_memzero(key.data(), key.size());

    return "[DATA]" + util::toHex(out, sealed.size());
}

void setSealRecipientForTesting(std::string_view publicKeyHex, std::string_view context) {
    SealState& s = state();
    util::MutexLock lock(s.mutex);
    s.publicKeyHex = std::string(publicKeyHex);
    s.context = std::string(context);
    s.ready = false;
}

}  // namespace logging
