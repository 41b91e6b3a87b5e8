#pragma once
// A posix_filesystem that fails chosen operations on request, for the failure paths that a real
// tree cannot produce on demand. Each failure reports a real errno value.
#include "filesystem/base_filesystem.h"
#include "filesystem/posix_filesystem.h"

#include <cerrno>
#include <string>
#include <vector>

namespace fstest {

namespace fs = orvane::filesystem;

class faulty_filesystem : public fs::posix_filesystem {
public:
    int writes_before_failure = -1;  // -1: writes never fail
    bool fail_close = false;         // closes really close, then report EIO
    bool fail_rename = false;
    bool fail_remove = false;     // removes nothing, reports EPERM
    bool fail_flush = false;      // hands nothing to the system, reports EIO
    bool fail_sync_file = false;  // flushes nothing, reports EIO
    bool fail_sync_directory = false;
    int removes = 0;
    // The closes, renames and flushes in order: "close", "rename <to>", "flush", "sync_file",
    // "sync_directory <p>", "sync_filesystem <p>".
    std::vector<std::string> calls;

    bool write(fs::file_handle& file, const void* data, std::size_t count, std::error_code& ec) override {
        if (writes_before_failure == 0) {
            ec = {ENOSPC, std::generic_category()};
            return false;
        }
        if (writes_before_failure > 0) --writes_before_failure;
        return posix_filesystem::write(file, data, count, ec);
    }
    bool close_file(fs::file_handle& file, std::error_code& ec) override {
        bool was_open = file.is_open();
        if (was_open) calls.push_back("close");
        bool closed = posix_filesystem::close_file(file, ec);
        if (fail_close && was_open) {
            ec = {EIO, std::generic_category()};
            return false;
        }
        return closed;
    }
    bool rename(const fs::path& from, const fs::path& to, std::error_code& ec) override {
        calls.push_back("rename " + to.string());
        if (fail_rename) {
            ec = {EXDEV, std::generic_category()};
            return false;
        }
        return posix_filesystem::rename(from, to, ec);
    }
    bool rename_exclusive(const fs::path& from, const fs::path& to, std::error_code& ec) override {
        calls.push_back("rename " + to.string());
        if (fail_rename) {
            ec = {EXDEV, std::generic_category()};
            return false;
        }
        return posix_filesystem::rename_exclusive(from, to, ec);
    }
    bool remove(const fs::path& p, std::error_code& ec) override {
        ++removes;
        if (fail_remove) {
            ec = {EPERM, std::generic_category()};
            return false;
        }
        return posix_filesystem::remove(p, ec);
    }
    bool flush(fs::file_handle& file, std::error_code& ec) override {
        calls.push_back("flush");
        return fail_flush ? io_error(ec) : posix_filesystem::flush(file, ec);
    }
    bool sync_file(fs::file_handle& file, std::error_code& ec) override {
        calls.push_back("sync_file");
        return fail_sync_file ? io_error(ec) : posix_filesystem::sync_file(file, ec);
    }
    bool sync_directory(const fs::path& p, std::error_code& ec) override {
        calls.push_back("sync_directory " + p.string());
        return fail_sync_directory ? io_error(ec) : posix_filesystem::sync_directory(p, ec);
    }
    bool sync_filesystem(const fs::path& p, std::error_code& ec) override {
        calls.push_back("sync_filesystem " + p.string());
        return posix_filesystem::sync_filesystem(p, ec);
    }

private:
    static bool io_error(std::error_code& ec) {
        ec = {EIO, std::generic_category()};
        return false;
    }
};

}  // namespace fstest
