#pragma once
// The single-instance lock: a file holding the decimal process id of the instance that took it.
//
// The file is opened without following a link and used only when it is a regular file of the
// current user. A live process named in it is sent SIGUSR1 (so that instance comes forward) only
// when its executable is this program: the same file as ownExecutable, or a file of the same
// name. A stale or reused id is overwritten with this process's id.
#include "filesystem/path.h"

#include <optional>

enum class InstanceLock {
    Taken,            // the file now holds this process's id
    AnotherInstance,  // a running copy holds it and has been sent SIGUSR1
    Unavailable,      // no usable lock file; start-up goes on without a lock
};

// lockDirectory (else "/tmp") joined with "tundrellauncher." + the real user id + ".pid.lock".
[[nodiscard]] orvane::filesystem::path instanceLockPath(const std::optional<orvane::filesystem::path>& lockDirectory);

[[nodiscard]] InstanceLock takeInstanceLock(const orvane::filesystem::path& lockFile,
                                            const orvane::filesystem::path& ownExecutable);

// The process runs the program at ownExecutable (the same file, or a file of the same name).
[[nodiscard]] bool isRunningCopy(int pid, const orvane::filesystem::path& ownExecutable);
