// SHA-1 compression with the x86 SHA extensions; chosen at run time when the CPU has them.
#include "utils/sha1/SHA1Backend.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define TUNDREL_SHA1_X86 1
#endif

namespace util::sha1 {

#ifdef TUNDREL_SHA1_X86

// Four rounds with function f over the schedule words m; prev keeps ABCD of the previous group,
// from which sha1nexte derives this group's E.
#define SHA1_ROUNDS4(m, f)                                                                                             \
    e = _mm_sha1nexte_epu32(prev, m);                                                                                  \
    prev = abcd;                                                                                                       \
    abcd = _mm_sha1rnds4_epu32(abcd, e, f)

// m := the next four schedule words, from the previous sixteen held in m, n, o, p (oldest first).
#define SHA1_SCHEDULE(m, n, o, p) m = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m, n), o), p)

// Schedule words 4i..4i+3 of the block, big-endian.
#define SHA1_LOAD(i) _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * (i))), byteSwap)

__attribute__((target("sha,sse4.1"))) void compressHardware(uint32_t state[5], const uint8_t* blocks, size_t count) {
    const __m128i byteSwap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);

    for (; count > 0; --count, blocks += 64) {
        const __m128i abcdSaved = abcd;
        const __m128i e0Saved = e0;
        __m128i m0 = SHA1_LOAD(0), m1 = SHA1_LOAD(1), m2 = SHA1_LOAD(2), m3 = SHA1_LOAD(3);
        __m128i e = _mm_add_epi32(e0, m0);
        __m128i prev = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e, 0);
        SHA1_ROUNDS4(m1, 0);
        SHA1_ROUNDS4(m2, 0);
        SHA1_ROUNDS4(m3, 0);
        SHA1_SCHEDULE(m0, m1, m2, m3);
        SHA1_ROUNDS4(m0, 0);  // rounds 16-19
        SHA1_SCHEDULE(m1, m2, m3, m0);
        SHA1_ROUNDS4(m1, 1);
        SHA1_SCHEDULE(m2, m3, m0, m1);
        SHA1_ROUNDS4(m2, 1);
        SHA1_SCHEDULE(m3, m0, m1, m2);
        SHA1_ROUNDS4(m3, 1);
        SHA1_SCHEDULE(m0, m1, m2, m3);
        SHA1_ROUNDS4(m0, 1);
        SHA1_SCHEDULE(m1, m2, m3, m0);
        SHA1_ROUNDS4(m1, 1);  // rounds 36-39
        SHA1_SCHEDULE(m2, m3, m0, m1);
        SHA1_ROUNDS4(m2, 2);
        SHA1_SCHEDULE(m3, m0, m1, m2);
        SHA1_ROUNDS4(m3, 2);
        SHA1_SCHEDULE(m0, m1, m2, m3);
        SHA1_ROUNDS4(m0, 2);
        SHA1_SCHEDULE(m1, m2, m3, m0);
        SHA1_ROUNDS4(m1, 2);
        SHA1_SCHEDULE(m2, m3, m0, m1);
        SHA1_ROUNDS4(m2, 2);  // rounds 56-59
        SHA1_SCHEDULE(m3, m0, m1, m2);
        SHA1_ROUNDS4(m3, 3);
        SHA1_SCHEDULE(m0, m1, m2, m3);
        SHA1_ROUNDS4(m0, 3);
        SHA1_SCHEDULE(m1, m2, m3, m0);
        SHA1_ROUNDS4(m1, 3);
        SHA1_SCHEDULE(m2, m3, m0, m1);
        SHA1_ROUNDS4(m2, 3);
        SHA1_SCHEDULE(m3, m0, m1, m2);
        SHA1_ROUNDS4(m3, 3);  // rounds 76-79
        e0 = _mm_sha1nexte_epu32(prev, e0Saved);
        abcd = _mm_add_epi32(abcd, abcdSaved);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}

#undef SHA1_ROUNDS4
#undef SHA1_SCHEDULE
#undef SHA1_LOAD

// CPUID, which gcc and clang both read through <cpuid.h>: SSSE3 and SSE4.1 in leaf 1 ECX,
// the SHA extensions in leaf 7 EBX.
bool hardwareAvailable() {
    static const bool available = [] {
        constexpr unsigned kSsse3 = 1u << 9, kSse41 = 1u << 19, kSha = 1u << 29;
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || (ecx & (kSsse3 | kSse41)) != (kSsse3 | kSse41)) return false;
        return __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) && (ebx & kSha) != 0;
    }();
    return available;
}

#else

void compressHardware(uint32_t state[5], const uint8_t* blocks, size_t count) {
    compressPortable(state, blocks, count);
}

bool hardwareAvailable() {
    return false;
}

#endif

}  // namespace util::sha1
