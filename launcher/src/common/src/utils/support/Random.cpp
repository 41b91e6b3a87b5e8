/*
 * Draws each byte from a Mersenne Twister freshly seeded with one std::random_device value and
 * joins such bytes into hex strings, so a 16-byte identifier takes sixteen seedings.
 */
#include "utils/support/Random.h"

#include <random>
#include <vector>

#include "utils/support/Encoding.h"

namespace util {

int randomByte() {
    std::random_device device;
    std::mt19937 engine(device());
    std::uniform_int_distribution<int> distribution(0, 255);
    return distribution(engine);
}

std::string randomHex(unsigned count) {
    std::vector<unsigned char> bytes(count);
    for (unsigned char& byte : bytes)
        byte = static_cast<unsigned char>(randomByte());
    return toHex(bytes.data(), bytes.size());
}

std::string randomId() {
    return randomHex(16);
}

}  // namespace util
