#include "temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Removes `name` in the folder `parent` and everything below it, without following links. A
// folder gets its owner's permissions back before it is read, so entries whose permissions a
// test took away go too.
void removeTree(int parent, const char* name) {
    struct stat info {};
    if (::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (!S_ISDIR(info.st_mode)) {
        ::unlinkat(parent, name, 0);
        return;
    }
    const int fd = ::openat(parent, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    // Through the descriptor, so the mode of this very folder changes, never a link's target.
    ::chmod(("/proc/self/fd/" + std::to_string(fd)).c_str(), 0700);
    const int listing = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (DIR* entries = listing >= 0 ? ::fdopendir(listing) : nullptr) {
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(entries)) {
            const std::string child = entry->d_name;
            if (child != "." && child != "..") names.push_back(child);
        }
        ::closedir(entries);
        for (const std::string& child : names)
            removeTree(fd, child.c_str());
    } else if (listing >= 0) {
        ::close(listing);
    }
    ::close(fd);
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

}  // namespace

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tundrel-test-XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = pattern;
}

void removeTree(const std::string& path) {
    removeTree(AT_FDCWD, path.c_str());
}

TempDir::~TempDir() {
    removeTree(path_);
}

std::string TempDir::write(const std::string& name, const std::string& content) const {
    std::string full = *this / name;
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out << content;
    return full;
}

std::string TempDir::read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace testsupport
