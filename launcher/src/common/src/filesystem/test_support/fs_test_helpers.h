#pragma once
// Small helpers for tests of code on the filesystem layer: a temporary folder as an orvane path,
// direct POSIX probes used as the reference.
#include "filesystem/path.h"
#include "temp_dir.h"

#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fstest {

namespace fs = orvane::filesystem;

class Folder : public testsupport::TempDir {
public:
    fs::path at(const std::string& name = "") const {
        return name.empty() ? fs::path(path()) : fs::path(path()) / name;
    }
    std::string native(const std::string& name) const { return *this / name; }
    void mkdir(const std::string& name) const { ::mkdir(native(name).c_str(), 0755); }
    void link(const std::string& target, const std::string& name) const {
        if (::symlink(target.c_str(), native(name).c_str()) != 0)
            throw std::system_error(errno, std::generic_category(), "symlink");
    }
};

inline bool present(const std::string& native) {
    struct stat st {};
    return ::lstat(native.c_str(), &st) == 0;
}

inline mode_t mode_of(const std::string& native) {
    struct stat st {};
    ::lstat(native.c_str(), &st);
    return st.st_mode & 07777;
}

inline std::error_code errc(int value) {
    return {value, std::generic_category()};
}

// An error code holding something, to see whether an operation clears or leaves it.
inline std::error_code stale() {
    return errc(EPERM);
}

}  // namespace fstest
