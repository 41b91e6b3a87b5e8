#include "filesystem/atomic_save_file.h"

#include "filesystem/directory_tree.h"

namespace orvane::filesystem {

namespace {

constexpr int temporary_names = 10000;

// Closes the temporary and removes it, also when the close fails (the descriptor is gone either
// way). ec gets the first failure.
bool close_and_remove(base_filesystem& fs, file_handle& file, const path& temporary, std::error_code& ec) {
    const bool closed = fs.close_file(file, ec);
    std::error_code remove_ec;
    const bool removed = remove_if_exists(fs, temporary, remove_ec);
    if (closed && !removed) ec = remove_ec;
    return closed && removed;
}

}  // namespace

atomic_save_file::atomic_save_file(const path& target_path, bool binary, flush flush_when)
    : target(target_path), when(flush_when) {
    if (target.components.empty()) {
        error = std::make_error_code(std::errc::no_such_file_or_directory);
        status = no_file_name;
        return;
    }
    base_filesystem& fs = get_filesystem();
    const path parent = target.parent_path();
    file_status st = fs.status(parent, error);
    if (error) {
        status = status_failed;
        return;
    }
    if (st.type != file_type::directory) {
        error = std::make_error_code(std::errc::not_a_directory);
        status = parent_not_directory;
        return;
    }
    st = fs.status(target, error);
    if (error) {
        status = status_failed;
        return;
    }
    if (!is_missing(st) && st.type != file_type::regular) {
        error = std::make_error_code(std::errc::is_a_directory);
        status = target_not_file;
        return;
    }

    // The exclusive open refuses any entry at the name, a dangling or planted link included
    // (exists() follows links and reads those as free): such a name counts as taken.
    const std::string stem = target.components.back() + ".savefile";
    for (int n = 0; n < temporary_names; ++n) {
        path candidate = parent;
        candidate.components.push_back(stem + std::to_string(n));
        bool taken = fs.exists(candidate, error);
        if (error) {
            status = create_failed;
            return;
        }
        if (taken) continue;
        file = fs.open_file(candidate, binary ? "wbx" : "wx", error);
        if (file) {
            temporary = std::move(candidate);
            return;
        }
        if (error != std::errc::file_exists) {
            status = create_failed;
            return;
        }
    }
    error.clear();
    status = create_failed;
}

atomic_save_file::~atomic_save_file() {
    if (!file) return;
    close_and_remove(get_filesystem(), file, temporary, error);
}

bool atomic_save_file::write(const void* data, std::size_t count) {
    if (!file) return false;
    base_filesystem& fs = get_filesystem();
    if (fs.write(file, data, count, error)) return true;
    std::error_code cleanup;
    close_and_remove(fs, file, temporary, cleanup);
    status = write_failed;
    return false;
}

bool atomic_save_file::commit() {
    if (!file) return false;
    base_filesystem& fs = get_filesystem();
    // Renamed before its data is on the disk, the temporary could leave an empty target after a
    // power cut.
    if (when == flush::each && !fs.sync_file(file, error)) {
        std::error_code cleanup;
        close_and_remove(fs, file, temporary, cleanup);
        status = commit_failed;
        return false;
    }
    // A failed close may have lost data: the temporary is worth nothing.
    if (!fs.close_file(file, error) || !fs.rename(temporary, target, error)) {
        std::error_code cleanup;
        (void)remove_if_exists(fs, temporary, cleanup);  // the close or rename error is the one reported
        status = commit_failed;
        return false;
    }
    if (when == flush::each && !fs.sync_directory(target.parent_path(), error)) {
        status = folder_sync_failed;
        return false;
    }
    status = committed;
    return true;
}

void atomic_save_file::abort() {
    if (!file) return;
    close_and_remove(get_filesystem(), file, temporary, error);
    status = aborted;
}

bool atomic_save_file::discard(std::error_code& ec) {
    if (!file) return true;
    return close_and_remove(get_filesystem(), file, temporary, ec);
}

}  // namespace orvane::filesystem
