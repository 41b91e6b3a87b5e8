#pragma once
// Permission cases under a root CI: RUN_UNPRIVILEGED() at the top of a test re-runs just that
// test as uid/gid 65534 (setpriv, no supplementary groups) and takes over its verdict. In the
// re-run (or when not root in the first place) the test body runs normally.
//
//   TEST(Files, UnreadableDirectory) {
//       RUN_UNPRIVILEGED();
//       ... body that expects EACCES ...
//   }
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <unistd.h>

#include "temp_dir.h"

namespace testsupport {

enum class Privilege { run_body, done, cannot_drop };

inline Privilege rerunUnprivileged() {
    if (::geteuid() != 0)
        return Privilege::run_body;
    if (run("command -v setpriv >/dev/null 2>&1") != 0)
        return Privilege::cannot_drop;
    char exe[PATH_MAX] = {};
    ssize_t length = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length <= 0)
        return Privilege::cannot_drop;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string filter = std::string(info->test_suite_name()) + "." + info->name();
    // The child's temporary folders must be its own: it cannot enter root's 0700 folders.
    std::string command = "env -u TMPDIR setpriv --reuid=65534 --regid=65534 --clear-groups '" +
                          std::string(exe, static_cast<std::size_t>(length)) + "' --gtest_filter='" +
                          filter + "' >/dev/null 2>&1";
    int status = run(command);
    EXPECT_EQ(status, 0) << "unprivileged re-run failed: " << command
                         << " (run it by hand without the redirection to see why)";
    return Privilege::done;
}

} // namespace testsupport

#define RUN_UNPRIVILEGED()                                                                   \
    do {                                                                                     \
        switch (::testsupport::rerunUnprivileged()) {                                        \
        case ::testsupport::Privilege::run_body: break;                                      \
        case ::testsupport::Privilege::done: return;                                         \
        case ::testsupport::Privilege::cannot_drop:                                          \
            GTEST_SKIP() << "running as root and privileges cannot be dropped (no setpriv)"; \
        }                                                                                    \
    } while (0)
