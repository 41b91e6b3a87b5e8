/*
 * Supplies the fallback behaviour of the file interface and keeps the one instance the program
 * works through. An operation that a subclass does not override fails with "operation not
 * supported" and a neutral result, so a partial implementation reports an error instead of doing
 * nothing unseen. Copying is the exception: it is handed to copy_file_checked together with the
 * object itself. The instance starts as a posix_filesystem and can be swapped, after which
 * get_filesystem() returns the new one.
 */
#include "filesystem/base_filesystem.h"

#include "filesystem/checked_copy.h"
#include "filesystem/posix_filesystem.h"

namespace orvane::filesystem {

namespace {

// T is deduced from the argument, so each caller must pass a value of its own return type, as in
// std::int64_t{0}. Taking result by value lets a move-only unique_ptr pass through, since the
// return moves it.
template <typename T>
T unsupported(std::error_code& ec, T result) {
    ec = std::make_error_code(std::errc::operation_not_supported);
    return result;
}

// The type is unknown rather than not_found, so is_missing() is false and a failed query is not
// taken for a free path.
constexpr file_status failed_status{file_type::unknown, 0xFFFF};

// Returns a reference to the pointer so that set_filesystem can assign through it. The local
// static is built on the first call, whichever static initialiser makes it.
base_filesystem*& instance() {
    // Never destroyed: code running in exit-time destructors may still reach it.
    static base_filesystem* current = new posix_filesystem;
    return current;
}

// Created before main, so every static initialiser that asks finds it ready.
[[maybe_unused]] const bool instance_created = (instance(), true);

}  // namespace

bool base_filesystem::exists(const path&, std::error_code& ec) {
    return unsupported(ec, false);
}
file_status base_filesystem::status(const path&, std::error_code& ec) {
    return unsupported(ec, failed_status);
}
file_status base_filesystem::symlink_status(const path&, std::error_code& ec) {
    return unsupported(ec, failed_status);
}
// all_ones is also the answer for something other than a regular file; only ec tells that case
// from a failure.
std::uint64_t base_filesystem::file_size(const path&, std::error_code& ec) {
    return unsupported(ec, all_ones);
}
path base_filesystem::read_symlink(const path&, std::error_code& ec) {
    return unsupported(ec, path());
}
bool base_filesystem::is_writable(const path&, std::error_code& ec) {
    return unsupported(ec, false);
}
std::unique_ptr<base_directory> base_filesystem::open_directory(const path&, std::error_code& ec) {
    return unsupported(ec, std::unique_ptr<base_directory>());
}
space_info base_filesystem::space(const path&, std::error_code& ec) {
    return unsupported(ec, space_info{});
}
bool base_filesystem::preallocate_file(const path&, std::uint64_t, std::error_code& ec) {
    return unsupported(ec, false);
}
path base_filesystem::temp_directory_path(std::error_code& ec) {
    return unsupported(ec, path());
}
path base_filesystem::current_path(std::error_code& ec) {
    return unsupported(ec, path());
}
bool base_filesystem::set_current_path(const path&, std::error_code& ec) {
    return unsupported(ec, false);
}
path base_filesystem::canonical(const path&, std::error_code& ec) {
    return unsupported(ec, path());
}
bool base_filesystem::create_directory(const path&, std::error_code& ec, bool) {
    return unsupported(ec, false);
}
bool base_filesystem::remove_directory(const path&, std::error_code& ec) {
    return unsupported(ec, false);
}
bool base_filesystem::rename(const path&, const path&, std::error_code& ec) {
    return unsupported(ec, false);
}
bool base_filesystem::rename_exclusive(const path&, const path&, std::error_code& ec) {
    return unsupported(ec, false);
}
bool base_filesystem::create_symlink(const path&, const path&, std::error_code& ec) {
    return unsupported(ec, false);
}
bool base_filesystem::set_executable(const path&, bool, std::error_code& ec) {
    return unsupported(ec, false);
}
// Zero is also a real time, the epoch itself, so callers must look at ec and clear it beforehand.
std::int64_t base_filesystem::last_write_time(const path&, std::error_code& ec) {
    return unsupported(ec, std::int64_t{0});
}
file_handle base_filesystem::open_file(const path&, const char*, std::error_code& ec) {
    return unsupported(ec, file_handle());
}
std::uint64_t base_filesystem::open_file_size(file_handle&, std::error_code& ec) {
    return unsupported(ec, all_ones);
}
bool base_filesystem::close_file(file_handle&, std::error_code& ec) {
    return unsupported(ec, false);
}
bool base_filesystem::read(file_handle&, std::string&, std::size_t, std::error_code& ec) {
    return unsupported(ec, false);
}
bool base_filesystem::write(file_handle&, const void*, std::size_t, std::error_code& ec) {
    return unsupported(ec, false);
}
bool base_filesystem::seek(file_handle&, std::int64_t, std::error_code& ec) {
    return unsupported(ec, false);
}
bool base_filesystem::flush(file_handle&, std::error_code& ec) {
    return unsupported(ec, false);
}
bool base_filesystem::sync_file(file_handle&, std::error_code& ec) {
    return unsupported(ec, false);
}
bool base_filesystem::sync_directory(const path&, std::error_code& ec) {
    return unsupported(ec, false);
}
bool base_filesystem::sync_filesystem(const path&, std::error_code& ec) {
    return unsupported(ec, false);
}
bool base_filesystem::remove(const path&, std::error_code& ec) {
    return unsupported(ec, false);
}

// Passing *this lets the copy run on a subclass's own operations.
bool base_filesystem::copy_file(const path& from, const path& to, bool executable, std::error_code& ec) {
    return copy_file_checked(*this, from, to, executable, 32768, nullptr, ec);
}

// The reference dies when set_filesystem replaces the instance, so fetch it anew instead of
// keeping it across a swap.
base_filesystem& get_filesystem() {
    return *instance();
}

// The replacement must come from new, because a later swap deletes it. Ignoring the installed
// instance matters: deleting it and storing it again would leave a dangling pointer.
void set_filesystem(base_filesystem* replacement) {
    if (!replacement || replacement == instance()) return;
    // Until the next line runs, instance() still yields the old pointer, so the old object's
    // destructor must not count on reaching the replacement.
    delete instance();
    instance() = replacement;
}

}  // namespace orvane::filesystem
