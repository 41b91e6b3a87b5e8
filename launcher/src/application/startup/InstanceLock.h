#pragma once
// The single-instance lock: a file holding the decimal process id of the instance that took it.
//
// The file is opened without following a link and used only when it is a regular file of the
// current user with a single link (a hard link at the lock path would have this process write
// into a file that lies elsewhere). A live process named in it is sent SIGUSR1 (so that instance comes forward) only
// when its executable is this program: the same file as ownExecutable, or a file of the same
// name. A stale or reused id is overwritten with this process's id.
#include "filesystem/path.h"

enum class InstanceLock {
    Taken,            // the file now holds this process's id
    AnotherInstance,  // a running copy holds it and has been sent SIGUSR1
    Unavailable,      // no usable lock file; start-up goes on without a lock
};

// "/tmp/tundrellauncher." + the real user id + ".pid.lock", whatever "--lockDir" says: every start
// of this user must see the same lock.
[[nodiscard]] orvane::filesystem::path instanceLockPath();

// The program passes instanceLockPath(); tests pass a file of their own.
[[nodiscard]] InstanceLock takeInstanceLock(const orvane::filesystem::path& lockFile,
                                            const orvane::filesystem::path& ownExecutable);

// The process runs the program at ownExecutable (the same file, or a file of the same name).
[[nodiscard]] bool isRunningCopy(int pid, const orvane::filesystem::path& ownExecutable);
