#pragma once
// A posix_filesystem that fails chosen operations on request, for the failure paths that a real
// tree cannot produce on demand. Each failure reports a real errno value.
#include "filesystem/base_filesystem.h"
#include "filesystem/posix_filesystem.h"

#include <cerrno>

namespace fstest {

namespace fs = orvane::filesystem;

class faulty_filesystem : public fs::posix_filesystem {
public:
    int writes_before_failure = -1; // -1: writes never fail
    bool fail_close = false;        // closes really close, then report EIO
    bool fail_rename = false;
    bool fail_remove = false;       // removes nothing, reports EPERM
    int removes = 0;

    bool write(fs::file_handle& file, const void* data, std::size_t count, std::error_code& ec) override {
        if (writes_before_failure == 0) {
            ec = {ENOSPC, std::generic_category()};
            return false;
        }
        if (writes_before_failure > 0)
            --writes_before_failure;
        return posix_filesystem::write(file, data, count, ec);
    }
    bool close_file(fs::file_handle& file, std::error_code& ec) override {
        bool was_open = file.is_open();
        bool closed = posix_filesystem::close_file(file, ec);
        if (fail_close && was_open) {
            ec = {EIO, std::generic_category()};
            return false;
        }
        return closed;
    }
    bool rename(const fs::path& from, const fs::path& to, std::error_code& ec) override {
        if (fail_rename) {
            ec = {EXDEV, std::generic_category()};
            return false;
        }
        return posix_filesystem::rename(from, to, ec);
    }
    bool remove(const fs::path& p, std::error_code& ec) override {
        ++removes;
        if (fail_remove) {
            ec = {EPERM, std::generic_category()};
            return false;
        }
        return posix_filesystem::remove(p, ec);
    }
};

} // namespace fstest
