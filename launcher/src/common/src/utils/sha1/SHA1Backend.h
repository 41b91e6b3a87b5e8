#pragma once
// Choice of the SHA-1 compression routine. By default the CPU's SHA instructions are used when the
// processor has them (checked once at run time), else portable C++.
#include <cstddef>
#include <cstdint>

namespace util::sha1 {

// Compresses `count` consecutive 64-byte blocks into the five state words.
using CompressFn = void (*)(uint32_t state[5], const uint8_t* blocks, size_t count);

void compressPortable(uint32_t state[5], const uint8_t* blocks, size_t count);
// Only valid when hardwareAvailable() is true.
void compressHardware(uint32_t state[5], const uint8_t* blocks, size_t count);
bool hardwareAvailable();

// The routine SHA1 uses now.
CompressFn activeCompress();

// Test seam: true forces the portable routine for every SHA1 object, false restores the default.
void forcePortableForTesting(bool portable);

} // namespace util::sha1
