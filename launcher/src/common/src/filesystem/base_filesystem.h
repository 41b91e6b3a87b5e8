#pragma once
// orvane::filesystem::base_filesystem: the one interface through which the program touches files.
//
// Error contract (every operation): failures never throw. A failure stores the errno value in
// std::generic_category() and returns the neutral result (false, all-ones, an empty path, a null
// handle). A success clears the code (0, std::system_category()), except for the operations
// marked "ec untouched on success": callers clear ec before calling those.
// Expected conditions (a missing path for exists/status, no write permission for is_writable)
// are results with a cleared code, not errors. A path holding a NUL byte names nothing a system
// call can reach: posix_filesystem refuses it with EINVAL (a missing-path query included).
//
// Every slot of this base class returns its neutral result with error 95 (operation not
// supported); posix_filesystem implements them all. copy_file is written here once, in terms of
// the other slots, so a fault-injecting subclass exercises it unchanged.
#include "filesystem/path.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>

namespace orvane::filesystem {

enum class file_type : std::uint8_t {
    none = 0,
    regular = 1,
    directory = 2,
    symlink = 3,  // only from symlink_status
    block = 4,
    character = 5,
    fifo = 6,
    socket = 7,
    unknown = 9,  // any other kind, and the type of a failed query
    not_found = 255,
};

// permissions: 1 when the owner-execute bit is set, 0 when clear, 0xFFFF when the query failed
// or the path does not exist.
struct file_status {
    file_type type = file_type::none;
    std::uint32_t permissions = 0xFFFF;
};

// True when st says the path does not exist (not_found), or holds no result (none).
constexpr bool is_missing(const file_status& st) {
    return st.type == file_type::none || st.type == file_type::not_found;
}

// Sizes in bytes; all 0 when !valid.
struct space_info {
    bool valid = false;
    std::uint64_t capacity = 0;
    std::uint64_t free = 0;
    std::uint64_t available = 0;
};

// An open file. Opaque: the POSIX implementation keeps its stdio stream here. Null = not open.
class file_handle {
public:
    file_handle() = default;
    explicit file_handle(void* native) : native_(native) {}
    void* native() const { return native_; }
    bool is_open() const { return native_ != nullptr; }
    explicit operator bool() const { return is_open(); }
    void reset() { native_ = nullptr; }

private:
    void* native_ = nullptr;
};

// An open directory yielding entry names ("." and ".." never come).
class base_directory {
public:
    virtual ~base_directory() = default;
    // True with the next name (ec untouched). At the end: false, name cleared, at_end() true,
    // ec set only when reading failed.
    [[nodiscard]] virtual bool next(std::error_code& ec, std::string& name) = 0;
    [[nodiscard]] virtual bool at_end() = 0;
};

inline constexpr std::uint64_t all_ones = ~std::uint64_t{0};

class base_filesystem {
public:
    virtual ~base_filesystem() = default;

    // stat, follows links. Missing (ENOENT, ENOTDIR) -> false, ec cleared.
    [[nodiscard]] virtual bool exists(const path& p, std::error_code& ec);
    // stat. Missing -> {not_found, 0xFFFF}, ec cleared; failure -> {unknown, 0xFFFF} with errno.
    virtual file_status status(const path& p, std::error_code& ec);
    // As status but lstat: a link reports symlink.
    virtual file_status symlink_status(const path& p, std::error_code& ec);
    // Size of a regular file; all_ones for any other kind (ec cleared) or on failure.
    virtual std::uint64_t file_size(const path& p, std::error_code& ec);
    // The link text, parsed as native text.
    virtual path read_symlink(const path& p, std::error_code& ec);
    // Read and write access. EACCES or EROFS -> false, ec cleared.
    [[nodiscard]] virtual bool is_writable(const path& p, std::error_code& ec);
    // Never null from posix_filesystem: a failed open gives a directory already at_end, errno in ec.
    [[nodiscard]] virtual std::unique_ptr<base_directory> open_directory(const path& p, std::error_code& ec);
    // The file system holding p, or its nearest existing ancestor.
    virtual space_info space(const path& p, std::error_code& ec);
    // Creates or truncates p and writes one zero byte at size-1 (at 0 for size 0).
    [[nodiscard]] virtual bool preallocate_file(const path& p, std::uint64_t size, std::error_code& ec);
    // TMPDIR, TMP, TEMP, TEMPDIR (first set one), else /tmp. Never fails.
    virtual path temp_directory_path(std::error_code& ec);
    virtual path current_path(std::error_code& ec);
    [[nodiscard]] virtual bool set_current_path(const path& p, std::error_code& ec);
    // realpath(3). See also the free function canonical() in path_resolution.h.
    virtual path canonical(const path& p, std::error_code& ec);
    // Mode 0775 (less umask). exist_ok accepts an existing directory (not a link to one).
    [[nodiscard]] virtual bool create_directory(const path& p, std::error_code& ec, bool exist_ok);
    [[nodiscard]] virtual bool remove_directory(const path& p, std::error_code& ec);
    [[nodiscard]] virtual bool rename(const path& from, const path& to, std::error_code& ec);
    // As rename, but never replaces: anything at `to` (a dangling link too) gives EEXIST.
    [[nodiscard]] virtual bool rename_exclusive(const path& from, const path& to, std::error_code& ec);
    // Writes "Symlink <target> : <link>" to stderr first, then symlink(target, link).
    [[nodiscard]] virtual bool create_symlink(const path& link, const path& target, std::error_code& ec);
    // Copies into "<to>.tmp" (created exclusively, never through a link), sets or clears the
    // execute bits, then renames it over `to`. On failure `to` is untouched and no temporary is
    // left behind.
    [[nodiscard]] virtual bool copy_file(const path& from, const path& to, bool executable, std::error_code& ec);
    // Regular files only (a link gives EINVAL): sets or clears all three execute bits.
    [[nodiscard]] virtual bool set_executable(const path& p, bool executable, std::error_code& ec);
    // lstat mtime in nanoseconds since the epoch. ec untouched on success.
    virtual std::int64_t last_write_time(const path& p, std::error_code& ec);
    // stdio mode text ("rb", "wb", "w", "a", "r+"...). "x" (as in "wbx") creates exclusively and
    // refuses any existing entry, a symbolic link included. "n" (as in "an", "wn") never opens
    // through a symbolic link at p (ELOOP) but opens an existing file. Descriptors are
    // close-on-exec.
    [[nodiscard]] virtual file_handle open_file(const path& p, const char* mode, std::error_code& ec);
    // ec untouched on success.
    virtual std::uint64_t open_file_size(file_handle& file, std::error_code& ec);
    // Null handle -> true, ec untouched. The handle is null afterwards whatever the result.
    [[nodiscard]] virtual bool close_file(file_handle& file, std::error_code& ec);
    // Reads up to `count` bytes into buffer (resized to what was read); an empty buffer at end
    // of file. ec untouched on success.
    [[nodiscard]] virtual bool read(file_handle& file, std::string& buffer, std::size_t count, std::error_code& ec);
    // Writes all bytes. The handle must be open. A failure always sets ec (EIO when the system
    // gave no errno). ec untouched on success.
    [[nodiscard]] virtual bool write(file_handle& file, const void* data, std::size_t count, std::error_code& ec);
    // Absolute offset from the start. ec untouched on success.
    [[nodiscard]] virtual bool seek(file_handle& file, std::int64_t offset, std::error_code& ec);
    // Hands the buffered bytes to the system (fflush), without waiting for the disk. ec untouched
    // on success.
    [[nodiscard]] virtual bool flush(file_handle& file, std::error_code& ec);
    // Writes the buffered bytes and waits until the file's data is on the disk (fsync). ec
    // untouched on success.
    [[nodiscard]] virtual bool sync_file(file_handle& file, std::error_code& ec);
    // Waits until the entries of the directory p (a rename into it, say) are on the disk.
    [[nodiscard]] virtual bool sync_directory(const path& p, std::error_code& ec);
    // Waits until everything written to the file system holding p is on the disk (syncfs):
    // one flush for many files saved without their own.
    [[nodiscard]] virtual bool sync_filesystem(const path& p, std::error_code& ec);
    // A file, a link (itself) or an empty directory.
    [[nodiscard]] virtual bool remove(const path& p, std::error_code& ec);
};

// The process-wide instance (a posix_filesystem, created during static initialisation).
base_filesystem& get_filesystem();
// Installs `replacement` (owned from then on) and destroys the previous instance; null, or the
// instance already installed, is ignored. For tests only: must not run while other threads use the instance.
void set_filesystem(base_filesystem* replacement);

}  // namespace orvane::filesystem
