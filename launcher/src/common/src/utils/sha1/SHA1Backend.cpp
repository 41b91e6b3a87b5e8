// Run-time choice among the compression routines.
#include "utils/sha1/SHA1Backend.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define TUNDREL_SHA1_X86 1
#endif

namespace util::sha1 {

#ifdef TUNDREL_SHA1_X86

bool ssse3Available() {
    static const bool available = [] {
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        // __get_cpuid returns 0 when the processor lacks the leaf, which then counts as no
        // support.
        return __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & (1u << 9)) != 0;
    }();
    return available;
}

// Leaf 1 ECX: AVX (28) and OSXSAVE (27), then XCR0 must enable the SSE and AVX state (bits 1, 2);
// leaf 7 EBX: BMI1 (3), AVX2 (5), BMI2 (8).
bool avx2Available() {
    static const bool available = [] {
        constexpr unsigned kAvx = 1u << 28, kOsxsave = 1u << 27;
        constexpr unsigned kBmi1 = 1u << 3, kAvx2 = 1u << 5, kBmi2 = 1u << 8;
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        // OSXSAVE has to be confirmed before xgetbv runs below, since that instruction faults when
        // the system has not enabled it.
        if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || (ecx & (kAvx | kOsxsave)) != (kAvx | kOsxsave)) return false;
        unsigned xcr0 = 0, xcr0High = 0;
        __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
        if ((xcr0 & 6) != 6) return false;
        return __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) &&
               (ebx & (kBmi1 | kAvx2 | kBmi2)) == (kBmi1 | kAvx2 | kBmi2);
    }();
    return available;
}

#else

void compressAvx2(uint32_t state[5], const uint8_t* blocks, size_t count) {
    compressPortable(state, blocks, count);
}
void compressSsse3(uint32_t state[5], const uint8_t* blocks, size_t count) {
    compressPortable(state, blocks, count);
}
bool avx2Available() {
    return false;
}
bool ssse3Available() {
    return false;
}

#endif

namespace {
// Null means no override. The setting is process-wide and affects hashers that already exist,
// because they ask for the routine at each compression.
std::atomic<CompressFn> forced{nullptr};
}

CompressFn softwareCompress() {
    // Tested from the widest instruction set down, once, on the first call.
    static const CompressFn best = avx2Available() ? compressAvx2 : ssse3Available() ? compressSsse3 : compressPortable;
    return best;
}

CompressFn activeCompress() {
    // Relaxed order is enough: the pointer refers to code, and no other data is published with it.
    if (CompressFn routine = forced.load(std::memory_order_relaxed)) return routine;
    return hardwareAvailable() ? compressHardware : softwareCompress();
}

void forcePortableForTesting(bool portable) {
    forceRoutineForTesting(portable ? compressPortable : nullptr);
}

void forceRoutineForTesting(CompressFn routine) {
    forced.store(routine);
}

}  // namespace util::sha1
