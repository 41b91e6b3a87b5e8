/*
 * Compares toHex and toBase64 with known lower-case hex and padded Base64 texts.
 */
#include "utils/support/Encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Encoding, HexAndBase64MatchTheStandardForms) {
    struct Case {
        std::string bytes, hex, base64;
    };
    // Explicit lengths keep the zero bytes. One, three and five bytes end in two, no and one '='
    // against Base64's groups of three.
    const Case cases[] = {
        {"", "", ""},
        {std::string("\x00", 1), "00", "AA=="},
        {"\x01\xab\xff", "01abff", "Aav/"},
        {"hello", "68656c6c6f", "aGVsbG8="},
        {std::string("\x00\x01\x02\x03\x04\x05\x06\x07", 8), "0001020304050607", "AAECAwQFBgc="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(util::toHex(c.bytes.data(), c.bytes.size()), c.hex) << c.hex;
        EXPECT_EQ(util::toBase64(c.bytes.data(), c.bytes.size()), c.base64) << c.hex;
    }
}

}  // namespace
