/*
 * Answers the platform queries through system calls and C library lookups, turning failures into
 * empty or false answers. The two executable queries split one symlink target, and the uname
 * queries share one record reader. The home queries build on each other: the user database is read
 * first, a non-empty HOME replaces its answer, a fallback follows, and the app data directory is
 * joined on top. Their two caches share one mutex, which must be free whenever one home query
 * calls another.
 */
#include "utils/platform/Platform.h"

#include "filesystem/base_filesystem.h"
#include "utils/logging/LogMessage.h"
#include "utils/support/ThreadAnnotations.h"

#include <clocale>
#include <cstdlib>
#include <iostream>
#include <system_error>

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace fs = orvane::filesystem;

namespace platform {

namespace {

fs::path executableTarget() {
    std::error_code ec;
    return fs::get_filesystem().read_symlink(fs::path::from_portable_string("///proc/self/exe"), ec);
}

// A zeroed record when uname fails, so every field reads as empty.
struct utsname systemName() {
    struct utsname name {};
    if (uname(&name) != 0) name = utsname{};
    return name;
}

// The home directory field of the real user's database entry; false when there is none.
bool userDatabaseHome(std::string& home) {
    // sysconf gives -1 when the system states no size; the buffer then starts at 16384 bytes and
    // doubles on ERANGE, at most six times, to 1048576. ERANGE at that size counts as no entry.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
    for (;;) {
        struct passwd entry {};
        struct passwd* found = nullptr;
        const int rc = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc != 0 || found == nullptr) return false;
        // pw_dir points into buffer, so the text is copied out before buffer is destroyed.
        home = entry.pw_dir != nullptr ? entry.pw_dir : "";
        return true;
    }
}

}  // namespace

bool isWindows() {
    return false;
}
bool isMac() {
    return false;
}
bool isLinux() {
    return true;
}

fs::path getExecutableName() {
    const fs::path target = executableTarget();
    return fs::path::from_portable_string(target.components.empty() ? target.root : target.components.back());
}

fs::path getExecutableDirectory() {
    const fs::path target = executableTarget();
    if (target.components.empty()) return fs::path();
    return target.parent_path();
}

namespace {
// Guards the two home-directory caches below, which any thread may fill first.
util::Mutex homeCacheMutex;
}  // namespace

fs::path getHomeDirectory() {
    static fs::path cache GUARDED_BY(homeCacheMutex);
    util::MutexLock lock(homeCacheMutex);
    if (!cache.empty()) return cache;

    std::string candidate;
    bool found = false;
    if (std::string home; userDatabaseHome(home)) {
        LOGGING_LOG(Debug) << "HOME dir (getpwuid): " << home;
        candidate = home;
        found = true;
    }
    const char* env = std::getenv("HOME");
    if (env != nullptr && env[0] != '\0') {
        LOGGING_LOG(Debug) << "HOME dir (env): " << std::string(env);
        candidate = env;
        found = true;
    }
    // With neither source the cache stays empty, so the next call searches again.
    if (found) cache = fs::path(candidate);
    return cache;
}

fs::path getHomeDirectoryPath() {
    static fs::path cache GUARDED_BY(homeCacheMutex);
    {
        // The lock ends with this block because getHomeDirectory takes the same mutex; holding it
        // across that call would lock it twice from one thread.
        util::MutexLock lock(homeCacheMutex);
        if (!cache.empty()) return cache;
    }
    fs::path home = getHomeDirectory();
    if (home.empty()) home = fs::path(".");
    util::MutexLock lock(homeCacheMutex);
    // Another thread may have filled the cache while the lock was free, and its value is kept. The
    // "." fallback is an empty path, so storing it does not stop later calls from looking again.
    if (cache.empty()) cache = home;
    return cache;
}

fs::path getAppDataDirectory(const std::string& name) {
    fs::path dir = getHomeDirectoryPath();
    dir /= fs::path("." + name);
    return dir;
}

std::string getOSName() {
    return "Linux";
}

std::string getOSVersion() {
    return systemName().release;
}

std::string getArchitecture() {
    return detail::normalizeMachineName(systemName().machine);
}

bool is64BitOS() {
    const std::string machine = systemName().machine;
    return machine == "x86_64" || machine == "amd64";
}

std::vector<std::string> getPreferredLanguages() {
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    if (current == nullptr) return {};
    // A later setlocale call may overwrite the string behind this pointer, so the name is copied
    // before the locale changes. The chosen name is copied for the same reason; afterwards its
    // pointer is only compared with null.
    const std::string saved = current;
    const char* chosen = std::setlocale(LC_CTYPE, "");
    const std::string name = chosen != nullptr ? chosen : "";
    const char* restored = std::setlocale(LC_CTYPE, saved.c_str());
    if (chosen == nullptr || restored == nullptr) return {};

    // Without a '.', find gives npos and substr keeps the whole name, as for "C".
    std::string tag = name.substr(0, name.find('.'));
    for (char& c : tag) {
        if (c == '_') c = '-';
    }
    return {tag};
}

bool isNetworkAvailable() {
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool available = false;
    for (const struct ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr) continue;
        // IFF_LOOPBACK stays in the mask so that the comparison below also demands that it is
        // clear.
        const unsigned flags = entry->ifa_flags & (IFF_UP | IFF_RUNNING | IFF_LOOPBACK);
        if (flags != (IFF_UP | IFF_RUNNING)) continue;
        const int family = entry->ifa_addr->sa_family;
        if (family == AF_INET || family == AF_INET6) {
            available = true;
            break;
        }
    }
    freeifaddrs(list);
    return available;
}

void showMessageBox(const std::string& text, const std::string& title) {
    std::cerr << "MessageBox(" << title << "): " << text << '\n';
    std::cerr.flush();
}

MessageBoxResult showYesNoMessageBox(const std::string& text, const std::string& title) {
    std::cout << "MessageBox(" << title << "): " << text << std::endl;
    std::cout << "[y/n]: ";
    std::cout.flush();
    char answer = 0;
    // Extraction skips leading blanks, so " y" is Yes, while "ny" is No because only the first
    // character counts.
    if (std::cin >> answer && (answer == 'y' || answer == 'Y')) return MessageBoxResult::Yes;
    return MessageBoxResult::No;
}

std::int64_t getProcessId() {
    return static_cast<std::int64_t>(getpid());
}

std::string getHomeDirectoryVariable() {
    return "$HOME";
}

namespace detail {

std::string normalizeMachineName(const std::string& machine) {
    if (machine == "amd64") return "x86_64";
    if (machine == "i386" || machine == "i686") return "x86";
    if (machine == "aarch64_be" || machine == "aarch64" || machine == "armv8b" || machine == "armv8l") return "arm64";
    return machine;
}

}  // namespace detail

}  // namespace platform
