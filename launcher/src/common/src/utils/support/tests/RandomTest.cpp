/*
 * Samples the random helpers and checks range, length, alphabet and the absence of repeats.
 */
#include "utils/support/Random.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

TEST(Random, ByteRangeCoversAllValues) {
    std::array<bool, 256> seen{};
    for (int i = 0; i < 20000; ++i) {
        const int b = util::randomByte();
        // ASSERT, so that a value outside 0 to 255 ends the test before it is used as an index.
        ASSERT_GE(b, 0);
        ASSERT_LE(b, 255);
        seen[static_cast<std::size_t>(b)] = true;
    }
    // 20000 draws miss a given value with probability (255/256)^20000, about 1e-34.
    for (std::size_t v = 0; v < seen.size(); ++v)
        EXPECT_TRUE(seen[v]) << v;
}

TEST(Random, HexAndId) {
    EXPECT_EQ(util::randomHex(0), "");
    EXPECT_EQ(util::randomHex(3).size(), 6u);

    std::set<std::string> ids;
    for (int i = 0; i < 200; ++i) {
        const auto id = util::randomId();
        ASSERT_EQ(id.size(), 32u);
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
        ids.insert(id);
    }
    // A repeated id collapses in the set and would leave fewer than 200 entries.
    EXPECT_EQ(ids.size(), 200u);
}
