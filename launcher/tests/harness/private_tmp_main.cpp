// The main of tests that run the program, whose instance lock lies at a fixed name under /tmp:
// re-runs the test program in a mount namespace with a /tmp of its own, so parallel tests never
// see each other's lock and none is left behind. Where that cannot be made the tests run here;
// they skip with the reason (harness::privateTmpUnavailableReason).
#include <gtest/gtest.h>

#include "TestServer.h"

int main(int argc, char** argv) {
    harness::reexecWithPrivateTmp(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
