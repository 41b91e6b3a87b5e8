/*
 * Checks the early-crash rule with a table of lifetimes on both sides of 10 seconds.
 */
#include "application/bootstrap/CrashAge.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

TEST(CrashAge, FewerThanTenWholeSecondsIsAnEarlyCrash) {
    struct Case {
        std::chrono::nanoseconds lifetime;
        bool early;
    };
    // The two rows next to the limit matter most: 9999999999 ns truncates to 9 and is early, 10000
    // ms gives 10 and is not.
    const Case cases[] = {
        {0ns, true},      {1ms, true},        {9s, true},   {9900ms, true}, {9999999999ns, true},
        {10000ms, false}, {10s + 1ns, false}, {11s, false}, {1h, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(crashedEarly(c.lifetime), c.early) << c.lifetime.count() << " ns";
}

}  // namespace
