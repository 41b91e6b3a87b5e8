/*
 * Decides whether this start is the only running one of the user, by means of a process id kept in
 * a file. takeInstanceLock opens the file, checks what it opened, reads the id and asks
 * isRunningCopy about that process. It then either signals the process and leaves the file alone,
 * or writes its own id. The order matters: nothing is read or written before the checks on the
 * open descriptor have passed.
 */
#include "application/startup/InstanceLock.h"

#include "utils/logging/LogMessage.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#undef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE "InstanceLock"

namespace fs = orvane::filesystem;

namespace {

// The leading decimal number of the file (after blanks); 0 when it does not start with one.
long readLockedPid(int fd) {
    // Longer content is cut at 64 bytes: a file of 100000 nines gives 64 nines, which overflow
    // long, so the result is 0.
    char buffer[64];
    ssize_t n;
    do {
        n = pread(fd, buffer, sizeof buffer, 0);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return 0;
    const char* begin = buffer;
    const char* end = buffer + n;
    while (begin < end && std::isspace(static_cast<unsigned char>(*begin)))
        ++begin;
    long pid = 0;
    // Parsing stops at the first character that is no digit, so "123 abc" gives 123. "-5" gives
    // -5, which the caller turns down.
    const auto parsed = std::from_chars(begin, end, pid);
    return parsed.ec == std::errc() ? pid : 0;
}

bool writeOwnPid(int fd) {
    const std::string text = std::to_string(getpid());
    // Without the truncation a shorter id would keep the tail of a longer one: 678 over "12345"
    // would read 67845.
    return ftruncate(fd, 0) == 0 && pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}

std::string fileName(std::string target) {
    // Linux adds this suffix to the /proc link once the running executable has been unlinked, for
    // instance when its file was replaced.
    const std::string deleted = " (deleted)";
    if (target.size() > deleted.size() && target.compare(target.size() - deleted.size(), deleted.size(), deleted) == 0)
        target.resize(target.size() - deleted.size());
    const auto slash = target.rfind('/');
    return slash == std::string::npos ? target : target.substr(slash + 1);
}

}  // namespace

fs::path instanceLockPath() {
    return fs::path("/tmp") / ("tundrellauncher." + std::to_string(static_cast<unsigned>(getuid())) + ".pid.lock");
}

bool isRunningCopy(int pid, const fs::path& ownExecutable) {
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    struct stat other {};
    struct stat own {};
    // An inode number is unique only within its device, so both must match.
    if (stat(link.c_str(), &other) == 0 && stat(ownExecutable.string().c_str(), &own) == 0 &&
        other.st_dev == own.st_dev && other.st_ino == own.st_ino)
        return true;
    char target[4096];
    // readlink writes no terminating zero, so the name is built from the returned length.
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) return false;
    const std::string name = fileName(std::string(target, static_cast<std::size_t>(n)));
    return !name.empty() && name == fileName(ownExecutable.string());
}

InstanceLock takeInstanceLock(const fs::path& lockFile, const fs::path& ownExecutable) {
    const std::string path = lockFile.string();
    // No O_TRUNC here, since the old id must still be read. O_NOFOLLOW makes a symbolic link fail
    // with ELOOP, and O_CLOEXEC keeps the descriptor out of programs started later.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == ELOOP) LOGGING_LOG(Warning) << "Lock file is a symbolic link, going on without a lock: " << path;
        return InstanceLock::Unavailable;
    }
    struct stat info {};
    // fstat describes the file that was opened, even if the path has since come to name another.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != getuid()) {
        LOGGING_LOG(Warning) << "Lock file is not a regular file of this user, going on without a lock: " << path;
        close(fd);
        return InstanceLock::Unavailable;
    }
    if (info.st_nlink != 1) {
        LOGGING_LOG(Warning) << "Lock file has " << static_cast<unsigned long>(info.st_nlink)
                             << " links, going on without a lock: " << path;
        close(fd);
        return InstanceLock::Unavailable;
    }
    const long pid = readLockedPid(fd);
    // Signal 0 only probes for the process. The range check comes first because kill takes 0 and
    // negative values as process groups, and a larger value would not fit pid_t.
    if (pid > 0 && pid != getpid() && pid <= INT32_MAX && kill(static_cast<pid_t>(pid), 0) == 0) {
        if (isRunningCopy(static_cast<int>(pid), ownExecutable)) {
            close(fd);
            kill(static_cast<pid_t>(pid), SIGUSR1);
            return InstanceLock::AnotherInstance;
        }
        LOGGING_LOG(Info) << "Lock file names process " << pid << ", which is not a launcher; taking the lock";
    }
    const bool written = writeOwnPid(fd);
    close(fd);
    return written ? InstanceLock::Taken : InstanceLock::Unavailable;
}
