#pragma once
// Permission cases under a root CI: RUN_UNPRIVILEGED() at the top of a test re-runs just that
// test as uid/gid 65534 (no supplementary groups, no shell, no setpriv) and takes over its
// verdict. In the re-run (or when not root in the first place) the test body runs normally.
//
//   TEST(Files, UnreadableDirectory) {
//       RUN_UNPRIVILEGED();
//       ... body that expects EACCES ...
//   }
//
// The re-run executes the test program through a descriptor opened while still root, so it
// works wherever the build lies, also in a checkout only root may enter; its $TMPDIR is unset, so
// its temporary folders are its own under /tmp.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <sys/types.h>

#include "command.h"
#include "temp_dir.h"

namespace testsupport {

constexpr uid_t kUnprivilegedId = 65534;

// An executable file that another user can run through RunOptions::programFd wherever it lies:
// the file itself when others may execute it, else a copy (mode 0755) in a fresh temporary folder.
class RunnableProgram {
public:
    explicit RunnableProgram(const std::string& path);
    ~RunnableProgram();
    RunnableProgram(const RunnableProgram&) = delete;
    RunnableProgram& operator=(const RunnableProgram&) = delete;

    // -1 when the file could not be opened or copied; `error` then says why.
    int fd() const { return fd_; }
    const std::string& error() const { return error_; }

private:
    std::unique_ptr<TempDir> copyDir_;
    int fd_ = -1;
    std::string error_;
};

enum class Privilege { run_body, done, cannot_drop };

// As root: runs the current test again as kUnprivilegedId, records its failure (with its output)
// and returns done, or cannot_drop when the re-run cannot be started. Otherwise run_body.
Privilege rerunUnprivileged();

}  // namespace testsupport

#define RUN_UNPRIVILEGED()                                                                                             \
    do {                                                                                                               \
        switch (::testsupport::rerunUnprivileged()) {                                                                  \
        case ::testsupport::Privilege::run_body:                                                                       \
            break;                                                                                                     \
        case ::testsupport::Privilege::done:                                                                           \
            return;                                                                                                    \
        case ::testsupport::Privilege::cannot_drop:                                                                    \
            GTEST_SKIP() << "running as root and the test program cannot be re-run as uid 65534";                      \
        }                                                                                                              \
    } while (0)
