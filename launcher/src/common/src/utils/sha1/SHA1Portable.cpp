// Portable SHA-1 compression (FIPS 180-4), the message schedule kept in the 16-word block.
#include "utils/sha1/SHA1Backend.h"

namespace util::sha1 {
namespace {

inline uint32_t rol(uint32_t x, int n) {
    // n must be 1 to 31, as a shift by 32 is undefined; the callers use 1, 5 and 30.
    return (x << n) | (x >> (32 - n));
}

inline uint32_t loadBigEndian(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// W[t] for t >= 16, written over W[t - 16].
inline uint32_t schedule(uint32_t w[16], int t) {
    // Modulo 16, the offsets 13, 8 and 2 mean t-3, t-8 and t-14. For t = 16 this combines w[13],
    // w[8], w[2] and w[0], then replaces w[0], which no later word needs.
    uint32_t v = rol(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
    w[t & 15] = v;
    return v;
}

inline uint32_t choose(uint32_t b, uint32_t c, uint32_t d) {
    // Takes the bit of c where b is 1 and of d where b is 0, without needing a NOT.
    return d ^ (b & (c ^ d));
}
inline uint32_t parity(uint32_t b, uint32_t c, uint32_t d) {
    return b ^ c ^ d;
}
inline uint32_t majority(uint32_t b, uint32_t c, uint32_t d) {
    return (b & c) | (d & (b | c));
}

// One round with the roles of the five words rotated by the caller instead of moved.
template <uint32_t (*F)(uint32_t, uint32_t, uint32_t), uint32_t K>
inline void round(uint32_t a, uint32_t& b, uint32_t c, uint32_t d, uint32_t& e, uint32_t word) {
    e += rol(a, 5) + F(b, c, d) + K + word;
    b = rol(b, 30);
}

// Each round shifts the roles by one name, so after five rounds every name has its first role
// again and the next call can pass the words in the same order.
template <uint32_t (*F)(uint32_t, uint32_t, uint32_t), uint32_t K>
inline void fiveRounds(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d, uint32_t& e, uint32_t w[16], int t) {
    // From 16 on, asking for a word overwrites the schedule, so each t must be requested once and
    // in ascending order.
    auto word = [&](int i) { return i < 16 ? w[i] : schedule(w, i); };
    round<F, K>(a, b, c, d, e, word(t));
    round<F, K>(e, a, b, c, d, word(t + 1));
    round<F, K>(d, e, a, b, c, word(t + 2));
    round<F, K>(c, d, e, a, b, word(t + 3));
    round<F, K>(b, c, d, e, a, word(t + 4));
}

}  // namespace

void compressPortable(uint32_t state[5], const uint8_t* blocks, size_t count) {
    for (; count > 0; --count, blocks += 64) {
        uint32_t w[16];
        for (int i = 0; i < 16; ++i)
            w[i] = loadBigEndian(blocks + 4 * i);
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
#pragma GCC unroll 4
        // The group starting at 15 reads w[15] as loaded and computes words 16 to 19.
        for (int t = 0; t < 20; t += 5)
            fiveRounds<choose, 0x5A827999>(a, b, c, d, e, w, t);
#pragma GCC unroll 4
        for (int t = 20; t < 40; t += 5)
            fiveRounds<parity, 0x6ED9EBA1>(a, b, c, d, e, w, t);
#pragma GCC unroll 4
        for (int t = 40; t < 60; t += 5)
            fiveRounds<majority, 0x8F1BBCDC>(a, b, c, d, e, w, t);
#pragma GCC unroll 4
        for (int t = 60; t < 80; t += 5)
            fiveRounds<parity, 0xCA62C1D6>(a, b, c, d, e, w, t);
        // The rounds work on copies because the state from before the block has to be added back,
        // modulo 2^32.
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
    }
}

}  // namespace util::sha1
