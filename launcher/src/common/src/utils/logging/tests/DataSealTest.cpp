/*
 * Checks that log records marked as data are sealed for one recipient and that only the matching
 * secret key and context open them. Each test sets a recipient key and context with
 * setSealRecipientForTesting, seals a body through a log record or sealDataBody, and opens the hex
 * digits after "[DATA]" with plain libsodium calls. The key and context stay in force for later
 * records, so a test sets its own before logging. The fixture initialises sodium before any key
 * pair is made.
 */
#include <gtest/gtest.h>

#include <sodium.h>

#include "LogLines.h"
#include "log_capture.h"
#include "utils/logging/DataSeal.h"
#include "utils/logging/LogMessage.h"

namespace {

struct Recipient {
    unsigned char publicKey[crypto_kx_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_kx_SECRETKEYBYTES];
    Recipient() { crypto_kx_keypair(publicKey, secretKey); }
    std::string publicHex() const {
        // Two digits a byte plus the terminating NUL that sodium_bin2hex writes: 65 characters for
        // a 32-byte key.
        char hex[2 * crypto_kx_PUBLICKEYBYTES + 1];
        sodium_bin2hex(hex, sizeof hex, publicKey, sizeof publicKey);
        return hex;
    }
};

std::vector<unsigned char> fromHex(const std::string& hex) {
    std::vector<unsigned char> bin(hex.size() / 2);
    size_t length = 0;
    // With no end pointer given, sodium_hex2bin fails on a stray character or an odd digit count.
    // The empty result is then turned down by the size check in open().
    if (sodium_hex2bin(bin.data(), bin.size(), hex.data(), hex.size(), nullptr, &length, nullptr) != 0) return {};
    bin.resize(length);
    return bin;
}

// What the recipient does: session keys from its key pair and the packet, the subkey, the box.
std::optional<std::string> open(const Recipient& r, const std::string& digits, const char* context) {
    const auto sealed = fromHex(digits);
    constexpr size_t overhead = crypto_kx_PUBLICKEYBYTES + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // The fixed parts take 32 + 24 + 16 = 72 bytes. Without this check the subtractions below
    // would wrap around on short input.
    if (sealed.size() < overhead) return std::nullopt;
    unsigned char rx[crypto_kx_SESSIONKEYBYTES], tx[crypto_kx_SESSIONKEYBYTES];
    // The recipient is the server side of the exchange, and the packet in front is the sender's
    // public key. rx is the key for data that flows from the sender to the recipient.
    if (crypto_kx_server_session_keys(rx, tx, r.publicKey, r.secretKey, sealed.data()) != 0) return std::nullopt;
    unsigned char key[crypto_secretbox_KEYBYTES];
    // libsodium reads exactly eight bytes of context, so a caller must pass at least that many
    // characters.
    crypto_kdf_derive_from_key(key, sizeof key, 0, context, rx);
    const unsigned char* nonce = sealed.data() + crypto_kx_PUBLICKEYBYTES;
    const unsigned char* box = nonce + crypto_secretbox_NONCEBYTES;
    const size_t boxSize = sealed.size() - crypto_kx_PUBLICKEYBYTES - crypto_secretbox_NONCEBYTES;
    std::string plain(boxSize - crypto_secretbox_MACBYTES, '\0');
    // The MAC check fails here when the key pair or the context differs, since both go into the
    // box key.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), box, boxSize, nonce, key) != 0)
        return std::nullopt;
    return plain;
}

class DataSeal : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_GE(sodium_init(), 0); }
};

TEST_F(DataSeal, SealedRecordOpensWithTheMatchingSecretKey) {
    Recipient recipient;
    logging::setSealRecipientForTesting(recipient.publicHex(), "tdlogdat");
    testsupport::LogCapture logs;
    const std::string body = "player=42 hardware=abc";
    logging::LogMessage(logging::LogLevel::Info, "Data.cpp", 5).markAsData() << body;
    logging::LogMessage(logging::LogLevel::Info, "Data.cpp", 6).markAsData() << body;
    const auto lines = logs.take();
    ASSERT_EQ(lines.size(), 2u);

    std::string packets[2];
    for (int i = 0; i < 2; ++i) {
        const auto parsed = logtest::parseLine(lines[i]);
        ASSERT_TRUE(parsed) << lines[i];  // the header stays in clear
        ASSERT_EQ(parsed->text.rfind("[DATA]", 0), 0u) << parsed->text;
        const std::string digits = parsed->text.substr(6);
        // Packet, nonce and MAC surround the 22-byte body: 32 + 22 + 24 + 16 = 94 bytes, written
        // as 188 digits.
        EXPECT_EQ(digits.size(), 2 * (32 + body.size() + 24 + 16));
        EXPECT_EQ(digits.find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_EQ(open(recipient, digits, "tdlogdat"), body);
        EXPECT_EQ(open(recipient, digits, "otherctx"), std::nullopt);
        EXPECT_EQ(open(Recipient(), digits, "tdlogdat"), std::nullopt);
        // The first 64 digits are the 32-byte packet.
        packets[i] = digits.substr(0, 64);
    }
    EXPECT_EQ(packets[0], packets[1]);  // one key exchange per process
    // Body and key are the same for both records, so the difference comes from the nonce. The
    // headers are cut off first because their line numbers differ anyway.
    EXPECT_NE(lines[0].substr(lines[0].find("[DATA]")), lines[1].substr(lines[1].find("[DATA]")));
}

TEST_F(DataSeal, UnusableKeyGivesTheFailureBodyAndNothingElse) {
    const std::string zeros(64, '0');  // the default build setting: an unusable key
    const char* keys[] = {zeros.c_str(), "not hex at all", "abcd"};
    for (const char* key : keys) {
        logging::setSealRecipientForTesting(key, "tdlogdat");
        testsupport::LogCapture logs;
        logging::LogMessage(logging::LogLevel::Warning, "Data.cpp", 7).markAsData() << "private text";
        const auto lines = logs.take();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].ends_with("Data.cpp(7)] [DATA SAVE FAILED]")) << key << ": " << lines[0];
    }
    // A later record tries the exchange again.
    Recipient recipient;
    // The key is valid here; 14 characters of context instead of eight are enough to make sealing
    // fail.
    logging::setSealRecipientForTesting(recipient.publicHex(), "toolongcontext");
    EXPECT_EQ(logging::sealDataBody("x"), "[DATA SAVE FAILED]");
    logging::setSealRecipientForTesting(recipient.publicHex(), "tdlogdat");
    const std::string sealed = logging::sealDataBody("x");
    ASSERT_EQ(sealed.rfind("[DATA]", 0), 0u);
    EXPECT_EQ(open(recipient, sealed.substr(6), "tdlogdat"), "x");
}

}  // namespace
