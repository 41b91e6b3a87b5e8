#pragma once
// A real folder to inspect: files with modes, fifos, links, and their sha1sum digests.
#include "command.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "filesystem/path.h"
#include "updating/installation/RegularFileHash.h"

namespace installationtest {

class TestTree {
public:
    const std::string& root() const { return dir_.path(); }
    std::string operator/(const std::string& name) const { return dir_ / name; }

    // Writes the file (its folders made first) with the given mode; returns its full path.
    std::string file(const std::string& name, const std::string& content, mode_t mode = 0644) const {
        folder(parentOf(name));
        const std::string full = dir_.write(name, content);
        EXPECT_EQ(::chmod(full.c_str(), mode), 0) << full;
        return full;
    }
    void folder(const std::string& name) const {
        if (name.empty()) return;
        EXPECT_EQ(testsupport::run({"mkdir", "-p", dir_ / name}), 0) << name;
    }
    void link(const std::string& name, const std::string& target) const {
        folder(parentOf(name));
        EXPECT_EQ(::symlink(target.c_str(), (dir_ / name).c_str()), 0) << name;
    }
    void fifo(const std::string& name) const {
        folder(parentOf(name));
        EXPECT_EQ(::mkfifo((dir_ / name).c_str(), 0644), 0) << name;
    }
    // Moves the file's modification time by a second, keeping its content.
    void touchLater(const std::string& name) const {
        struct stat st {};
        ASSERT_EQ(::lstat((dir_ / name).c_str(), &st), 0);
        timespec times[2] = {st.st_atim, st.st_mtim};
        times[1].tv_sec += 1;
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir_ / name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
    // sha1sum's digest of the file.
    std::string sha1sum(const std::string& name) const {
        const auto result = testsupport::capture({"sha1sum", dir_ / name});
        EXPECT_EQ(result.status, 0) << result.err;
        return result.out.substr(0, 40);
    }

private:
    static std::string parentOf(const std::string& name) {
        const auto slash = name.rfind('/');
        return slash == std::string::npos ? std::string() : name.substr(0, slash);
    }

    testsupport::TempDir dir_;
};

// The default hasher with a count of its calls: the seam that shows which files were read.
struct CountingHasher {
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    std::optional<std::string> operator()(const orvane::filesystem::path& file, std::error_code& ec) const {
        ++*calls;
        return updating::sha1OfRegularFile(file, ec);
    }
    int count() const { return calls->load(); }
};

}  // namespace installationtest
