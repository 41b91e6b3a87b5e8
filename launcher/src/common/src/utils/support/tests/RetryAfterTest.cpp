/*
 * Pins how a header value becomes whole seconds: the rounding, the inputs without a value and the
 * clamp.
 */
#include "utils/support/RetryAfter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

TEST(RetryAfter, RoundsHalfUp) {
    // 2.6 + 0.5 = 3.1 truncates to 3, while 0.4 + 0.5 = 0.9 truncates to 0.
    EXPECT_EQ(util::retryAfterSeconds("2.6"), 3);
    EXPECT_EQ(util::retryAfterSeconds("0.4"), 0);
    EXPECT_EQ(util::retryAfterSeconds("120"), 120);
    EXPECT_EQ(util::retryAfterSeconds("not a number"), 0);
}

TEST(RetryAfter, EmptyOrNaNHasNoValue) {
    EXPECT_FALSE(util::retryAfterSeconds(""));
    EXPECT_FALSE(util::retryAfterSeconds("nan"));
}

TEST(RetryAfter, HugeValuesClampAndStayAddable) {
    // 9223372036854775807 rounds up to 2^63 as a double, one more than a signed 64-bit integer
    // holds.
    for (const char* value : {"1e300", "inf", "9223372036854775807", "-1e300", "-inf"}) {
        const auto seconds = util::retryAfterSeconds(value);
        ASSERT_TRUE(seconds) << value;
        EXPECT_EQ(std::abs(*seconds), util::kMaxRetryAfterSeconds) << value;
    }
    // The caller's arithmetic (now in ms + seconds * 1000) fits a signed 64-bit count.
    const auto nowMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // Divides the room left instead of multiplying the seconds, so the check itself cannot
    // overflow.
    EXPECT_LT(util::kMaxRetryAfterSeconds, (std::numeric_limits<std::int64_t>::max() - nowMs) / 1000);
}
