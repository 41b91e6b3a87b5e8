#pragma once
// Random bytes and hexadecimal identifiers. Every call seeds its own generator from
// std::random_device, so no state is shared between calls or threads. A failing system random
// source throws std::system_error (not caught here).
#include <string>

namespace util {

// Uniform in 0..255.
int randomByte();
// 2 * count lower-case hex digits, two per random byte in the order drawn.
std::string randomHex(unsigned count);
// randomHex(16): 32 characters of 0-9a-f, no dashes, no fixed version digits.
std::string randomId();

}  // namespace util
