#include "application/bootstrap/InstanceSignal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace {

// The default action of SIGUSR1 ends the process; with the handler the process goes on.
TEST(InstanceSignal, SigusrOneNoLongerEndsTheProcess) {
    struct sigaction before {};
    ASSERT_EQ(sigaction(SIGUSR1, nullptr, &before), 0);
    ASSERT_TRUE(keepRunningOnInstanceSignal());
    EXPECT_EXIT(
        {
            raise(SIGUSR1);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    struct sigaction now {};
    ASSERT_EQ(sigaction(SIGUSR1, nullptr, &now), 0);
    EXPECT_NE(now.sa_handler, SIG_DFL);
    EXPECT_NE(now.sa_handler, SIG_IGN);  // a new process image gets the default back
    ASSERT_EQ(sigaction(SIGUSR1, &before, nullptr), 0);
}

}  // namespace
