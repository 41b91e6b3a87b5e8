#pragma once
// Byte encodings, through libsodium (constant-time, no tables of our own).
//
//     toHex("\x01\xab", 2)        -> "01ab"      (lower case, two digits a byte)
//     toBase64("\x00\x01\x02", 3) -> "AAEC"      (standard alphabet, "=" padding)
#include <cstddef>
#include <string>

namespace util {

std::string toHex(const void* data, std::size_t size);
std::string toBase64(const void* data, std::size_t size);

}  // namespace util
