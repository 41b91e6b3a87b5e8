#pragma once
// Choice of the SHA-1 compression routine. By default the CPU's SHA instructions are used when the
// processor has them, else the best software routine it can run: the vector message schedule in
// AVX2/BMI2 or SSSE3 form, else portable C++. The processor is checked once, at run time.
#include <cstddef>
#include <cstdint>

namespace util::sha1 {

// Compresses `count` consecutive 64-byte blocks into the five state words.
using CompressFn = void (*)(uint32_t state[5], const uint8_t* blocks, size_t count);

void compressPortable(uint32_t state[5], const uint8_t* blocks, size_t count);
// Each of the next three is only valid when its check below is true.
void compressHardware(uint32_t state[5], const uint8_t* blocks, size_t count);
void compressAvx2(uint32_t state[5], const uint8_t* blocks, size_t count);
void compressSsse3(uint32_t state[5], const uint8_t* blocks, size_t count);
bool hardwareAvailable();
bool avx2Available();  // AVX2, BMI1 and BMI2, with the AVX state enabled by the system
bool ssse3Available();

// The fastest routine without the SHA instructions.
CompressFn softwareCompress();

// The routine SHA1 uses now.
CompressFn activeCompress();

// Test seams for every SHA1 object: true forces the portable routine, false restores the default;
// forceRoutineForTesting uses `routine` (one whose check is true), null restores the default.
void forcePortableForTesting(bool portable);
void forceRoutineForTesting(CompressFn routine);

}  // namespace util::sha1
