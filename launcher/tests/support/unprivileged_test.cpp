#include "unprivileged.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::kUnprivilegedId;

// A program in a folder only root may enter, executable by others or not: still runnable by
// uid 65534 through RunnableProgram, while its path alone is not.
TEST(Unprivileged, ProgramInARootOnlyFolderRunsAsNobody) {
    if (::geteuid() != 0) GTEST_SKIP() << "changing the user needs root";
    testsupport::TempDir dir;  // mode 0700
    for (const mode_t mode : {0755, 0700}) {
        const std::string program = dir / ("id-" + std::to_string(mode));
        std::filesystem::copy_file("/usr/bin/id", program);
        ASSERT_EQ(::chmod(program.c_str(), mode), 0);

        testsupport::RunOptions options;
        options.asUser = kUnprivilegedId;
        EXPECT_EQ(testsupport::capture({program, "-u"}, options).startError, EACCES) << std::oct << mode;

        const testsupport::RunnableProgram runnable(program);
        ASSERT_GE(runnable.fd(), 0) << runnable.error();
        options.programFd = runnable.fd();
        const auto r = testsupport::capture({program, "-u"}, options);
        EXPECT_EQ(r.status, 0) << std::oct << mode << ": " << r.err;
        EXPECT_EQ(r.out, "65534\n") << std::oct << mode;
    }
}

// Under root the body runs only in the re-run, as uid and gid 65534 without supplementary groups.
TEST(Unprivileged, BodyRunsWithoutPrivileges) {
    const bool root = ::geteuid() == 0;
    RUN_UNPRIVILEGED();
    EXPECT_FALSE(root) << "the body ran as root";
    EXPECT_NE(::geteuid(), 0u);
    if (::geteuid() == kUnprivilegedId) {
        EXPECT_EQ(::getegid(), kUnprivilegedId);
        EXPECT_EQ(::getgroups(0, nullptr), 0);
        EXPECT_EQ(std::getenv("TMPDIR"), nullptr);
    }
}

}  // namespace
