/*
 * Creates, removes and probes whole directory trees through single-entry calls on the filesystem
 * it is given. Creation and the writability probe climb from the full path towards the root by
 * parent_path until a level exists; removal goes the other way, emptying each folder before
 * deleting it. All of them recurse, so their stack use grows with the depth of the path or tree.
 */
#include "filesystem/directory_tree.h"

namespace orvane::filesystem {

namespace {

// q is absolute and normalised: find the nearest existing level bottom-up, create top-down.
bool create_level(base_filesystem& fs, const path& q, std::error_code& ec) {
    file_status st = fs.status(q, ec);
    // A missing level may show up as this error or as a missing status; both go on to creation.
    if (ec && ec != std::errc::no_such_file_or_directory) return false;
    if (!ec && st.type == file_type::directory) {
        ec.clear();
        return true;
    }
    if (ec || is_missing(st)) {
        if (q.components.empty()) {
            ec = std::make_error_code(std::errc::no_such_file_or_directory);
            return false;
        }
        // The parent must exist before this level can be made. With only /a present, /a/b/c
        // recurses up to /a, then creates /a/b and /a/b/c.
        if (!create_level(fs, q.parent_path(), ec)) return false;
        return fs.create_directory(q, ec, true);
    }
    ec = std::make_error_code(std::errc::not_a_directory);
    return false;
}

}  // namespace

bool remove_if_exists(base_filesystem& fs, const path& p, std::error_code& ec) {
    file_status st = fs.symlink_status(p, ec);
    if (ec) return false;
    if (is_missing(st)) {
        ec.clear();
        return true;
    }
    return fs.remove(p, ec);
}

bool remove_all(base_filesystem& fs, const path& p, std::error_code& ec) {
    file_status st = fs.symlink_status(p, ec);
    if (ec) return false;
    if (is_missing(st)) return true;
    if (st.type != file_type::directory) return fs.remove(p, ec);

    std::unique_ptr<base_directory> dir = fs.open_directory(p, ec);
    if (ec || !dir) return false;
    std::string name;
    while (!dir->at_end()) {
        if (!dir->next(ec, name)) {
            // A false result with ec clear means no entry this round, not a failure.
            if (ec) return false;
            continue;
        }
        path entry = p;
        entry.components.push_back(name);
        std::error_code entry_ec;
        if (!remove_all(fs, entry, entry_ec)) {
            ec = entry_ec;
            return false;
        }
    }
    // Releases the directory object before the folder it was reading is removed.
    dir.reset();
    std::error_code rmdir_ec;
    if (!fs.remove_directory(p, rmdir_ec)) {
        ec = rmdir_ec;
        return false;
    }
    ec.clear();
    return true;
}

bool create_directories(base_filesystem& fs, const path& p, std::error_code& ec) {
    path target;
    if (!p.root.empty()) {
        target = p.lexically_normal();
    } else {
        path cwd = fs.current_path(ec);
        if (ec) return false;
        cwd /= p;
        target = cwd.lexically_normal();
    }
    return create_level(fs, target, ec);
}

bool is_writable_or_creatable(base_filesystem& fs, const path& p, std::error_code& ec) {
    if (fs.exists(p, ec)) return fs.is_writable(p, ec);
    // parent_path returns such a path unchanged, so without this stop the recursion would never
    // end.
    if (p.components.empty()) return false;
    return is_writable_or_creatable(fs, p.parent_path(), ec);
}

}  // namespace orvane::filesystem
