// Outside text written into an address: which bytes stay, which become "%XX", with the usual
// unreserved set and with a narrower one that keeps no dot.
#include <gtest/gtest.h>

#include <string>

#include "net/PercentEncoding.h"

namespace {

using orvane::net::isUnreservedByte;
using orvane::net::KeptByte;
using orvane::net::percentEncode;

// The narrower set, for callers in whose text a dot must not survive.
bool unreservedButDot(unsigned char c) {
    return c != '.' && isUnreservedByte(c);
}

struct Case {
    std::string text;
    KeptByte kept;
    const char* encoded;
};

// The same ".." appears under both sets, kept by one and turned into "%2E%2E" by the other. Bytes
// from 0x80 up check that a signed char does not spoil the hex digits: 0xFF must give "%FF".
const Case kCases[] = {
    {"", isUnreservedByte, ""},
    {"AZaz09-._~", isUnreservedByte, "AZaz09-._~"},
    {"a/b?c#d %", isUnreservedByte, "a%2Fb%3Fc%23d%20%25"},
    {"\x01\x7F\x80\xFF", isUnreservedByte, "%01%7F%80%FF"},
    {std::string("a\0b", 3), isUnreservedByte, "a%00b"},
    {"..", isUnreservedByte, ".."},
    {"\\+:@!", isUnreservedByte, "%5C%2B%3A%40%21"},
    {"", unreservedButDot, ""},
    {"..", unreservedButDot, "%2E%2E"},
    {"a.b~", unreservedButDot, "a%2Eb~"},
};

TEST(PercentEncoding, KeepsTheBytesOfTheGivenSetAndEncodesEveryOtherInUpperCaseHex) {
    for (const Case& c : kCases)
        EXPECT_EQ(percentEncode(c.text, c.kept), c.encoded) << '"' << c.text << '"';
}

TEST(PercentEncoding, TheUnreservedSetIsTheDefault) {
    for (const Case& c : kCases) {
        // Cases for the narrower set expect other output, so they are left out when the default is
        // used.
        if (c.kept != isUnreservedByte) continue;
        EXPECT_EQ(percentEncode(c.text), c.encoded) << '"' << c.text << '"';
    }
}

TEST(PercentEncoding, UnreservedHoldsExactlyLettersDigitsAndFourMarks) {
    const std::string unreserved = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // not end.
    for (int value = 0; value < 256; ++value) {
        const auto byte = static_cast<unsigned char>(value);
        // NUL is not found either, since find() searches the string's own characters and not its
        // terminator.
        EXPECT_EQ(isUnreservedByte(byte), unreserved.find(static_cast<char>(byte)) != std::string::npos) << value;
    }
}

}  // namespace
