#include "utils/support/Random.h"

#include <random>

namespace util {

int randomByte()
{
    std::random_device device;
    std::mt19937 engine(device());
    std::uniform_int_distribution<int> distribution(0, 255);
    return distribution(engine);
}

std::string randomHex(unsigned count)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * static_cast<std::size_t>(count));
    for (unsigned i = 0; i < count; ++i) {
        const int byte = randomByte();
        out.push_back(kDigits[byte >> 4]);
        out.push_back(kDigits[byte & 0xF]);
    }
    return out;
}

std::string randomId()
{
    return randomHex(16);
}

} // namespace util
