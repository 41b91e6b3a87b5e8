#include "filesystem/base_filesystem.h"

#include "filesystem/posix_filesystem.h"

namespace orvane::filesystem {

namespace {

template <typename T>
T unsupported(std::error_code& ec, T result) {
    ec = std::make_error_code(std::errc::operation_not_supported);
    return result;
}

constexpr file_status failed_status{file_type::unknown, 0xFFFF};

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
bool base_filesystem::create_symlink(const path&, const path&, std::error_code& ec) {
    return unsupported(ec, false);
}
bool base_filesystem::set_executable(const path&, bool, std::error_code& ec) {
    return unsupported(ec, false);
}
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

bool base_filesystem::copy_file(const path& from, const path& to, bool executable, std::error_code& ec) {
    file_handle source = open_file(from, "rb", ec);
    if (!source) return false;

    std::error_code scratch;
    const path temporary = path::from_portable_string(to.portable_string() + ".tmp");

    // Whatever sits at the temporary name (a stale temporary, a planted link) is removed as an
    // entry, never followed; the exclusive open then refuses anything that appears meanwhile.
    file_status stale = symlink_status(temporary, scratch);
    if (!scratch && !is_missing(stale) && stale.type != file_type::directory)
        (void)remove(temporary, scratch);  // what stays makes the exclusive open below fail

    file_handle target = open_file(temporary, "wbx", ec);
    if (!target) {
        (void)close_file(source, scratch);  // only read: its close loses nothing
        return false;
    }

    bool failed = false;
    std::string buffer;
    for (;;) {
        if (!read(source, buffer, 32768, ec)) {
            failed = true;
            break;
        }
        if (buffer.empty()) break;
        if (!write(target, buffer.data(), buffer.size(), ec)) {
            failed = true;
            break;
        }
    }

    (void)close_file(source, scratch);  // only read: its close loses nothing
    if (!close_file(target, failed ? scratch : ec)) failed = true;

    if (!failed && set_executable(temporary, executable, ec) && rename(temporary, to, ec)) return true;

    file_status left = symlink_status(temporary, scratch);
    if (!scratch && !is_missing(left)) (void)remove(temporary, scratch);  // the copy's own error is the one reported
    return false;
}

base_filesystem& get_filesystem() {
    return *instance();
}

void set_filesystem(base_filesystem* replacement) {
    if (!replacement || replacement == instance()) return;
    delete instance();
    instance() = replacement;
}

}  // namespace orvane::filesystem
