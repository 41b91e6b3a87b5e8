// The main of the loopback tests: re-runs the program inside the harness's private namespace
// with the host names the test files registered (harness::NamespaceHosts), then runs the tests.
// Where no namespace can be made the tests run here and skip with the reason.
#include <gtest/gtest.h>

#include "TestServer.h"

int main(int argc, char** argv) {
    harness::reexecInNamespace(argc, argv, harness::namespaceHosts());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
