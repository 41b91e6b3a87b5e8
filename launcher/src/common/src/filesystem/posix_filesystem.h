/*
 * Offers path queries, changes to the tree and stream access behind the base_filesystem interface,
 * with errors reported through ec instead of exceptions. A stream starts with open_file() and must
 * end with close_file(), which alone reports errors of the final write. The operations on an open
 * handle, apart from close_file(), leave ec as it was on success, so their result has to be
 * checked, not ec alone.
 */
#pragma once
// orvane::filesystem::posix_filesystem: base_filesystem over POSIX and C stdio. Stateless, so
// its operations may run on several threads at once.
#include "filesystem/base_filesystem.h"

namespace orvane::filesystem {

class posix_filesystem : public base_filesystem {
public:
    // False covers both a missing file and a failed query; only the second sets ec.
    [[nodiscard]] bool exists(const path& p, std::error_code& ec) override;
    file_status status(const path& p, std::error_code& ec) override;
    // Describes a link itself, while status() describes its target.
    file_status symlink_status(const path& p, std::error_code& ec) override;
    // Gives all_ones on failure and for anything but a regular file.
    std::uint64_t file_size(const path& p, std::error_code& ec) override;
    path read_symlink(const path& p, std::error_code& ec) override;
    [[nodiscard]] bool is_writable(const path& p, std::error_code& ec) override;
    [[nodiscard]] std::unique_ptr<base_directory> open_directory(const path& p, std::error_code& ec) override;
    space_info space(const path& p, std::error_code& ec) override;
    [[nodiscard]] bool preallocate_file(const path& p, std::uint64_t size, std::error_code& ec) override;
    path temp_directory_path(std::error_code& ec) override;
    path current_path(std::error_code& ec) override;
    [[nodiscard]] bool set_current_path(const path& p, std::error_code& ec) override;
    path canonical(const path& p, std::error_code& ec) override;
    // exist_ok accepts a directory that is already there, but not a link to one.
    [[nodiscard]] bool create_directory(const path& p, std::error_code& ec, bool exist_ok) override;
    [[nodiscard]] bool remove_directory(const path& p, std::error_code& ec) override;
    [[nodiscard]] bool rename(const path& from, const path& to, std::error_code& ec) override;
    [[nodiscard]] bool rename_exclusive(const path& from, const path& to, std::error_code& ec) override;
    [[nodiscard]] bool create_symlink(const path& link, const path& target, std::error_code& ec) override;
    [[nodiscard]] bool set_executable(const path& p, bool executable, std::error_code& ec) override;
    std::int64_t last_write_time(const path& p, std::error_code& ec) override;
    [[nodiscard]] file_handle open_file(const path& p, const char* mode, std::error_code& ec) override;
    std::uint64_t open_file_size(file_handle& file, std::error_code& ec) override;
    [[nodiscard]] bool close_file(file_handle& file, std::error_code& ec) override;
    // Reaching the end early is a success with a shorter buffer.
    [[nodiscard]] bool read(file_handle& file, std::string& buffer, std::size_t count, std::error_code& ec) override;
    [[nodiscard]] bool write(file_handle& file, const void* data, std::size_t count, std::error_code& ec) override;
    [[nodiscard]] bool seek(file_handle& file, std::int64_t offset, std::error_code& ec) override;
    [[nodiscard]] bool flush(file_handle& file, std::error_code& ec) override;
    // Flushes the stream, then waits for the disk; flush() stops at the system.
    [[nodiscard]] bool sync_file(file_handle& file, std::error_code& ec) override;
    [[nodiscard]] bool sync_directory(const path& p, std::error_code& ec) override;
    [[nodiscard]] bool sync_filesystem(const path& p, std::error_code& ec) override;
    [[nodiscard]] bool remove(const path& p, std::error_code& ec) override;
};

}  // namespace orvane::filesystem
