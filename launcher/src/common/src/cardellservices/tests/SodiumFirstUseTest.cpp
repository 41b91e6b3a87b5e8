// Every road into libsodium initialises it first, each taken in a fresh process.
#include "command.h"

#include <gtest/gtest.h>

namespace {

TEST(SodiumFirstUse, EveryRoadInitialisesTheLibraryFirst) {
    const struct {
        const char* road;
        const char* answer;  // sodium_init afterwards: "1" already initialised, "0" not
    } cases[] = {
        {"none", "0\n"}, {"digest", "1\n"}, {"hex", "1\n"}, {"base64", "1\n"}, {"seal", "1\n"},
    };
    for (const auto& c : cases) {
        const testsupport::CommandResult result = testsupport::capture({SODIUM_FIRST_USE_PROBE, c.road});
        EXPECT_EQ(result.status, 0) << c.road << ": " << result.err;
        EXPECT_EQ(result.out, c.answer) << c.road;
    }
}

}  // namespace
