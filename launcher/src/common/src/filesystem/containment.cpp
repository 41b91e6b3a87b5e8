/*
 * Compares paths by root and components to tell whether one lies below another, and joins a name
 * below a base while looking up its parent folders. The comparisons work on normalised copies and
 * ask nothing of the filesystem. The join does the textual refusal first and then walks the
 * folders, but leaves the last component unexamined, so it may itself be a link.
 */
#include "filesystem/containment.h"

namespace orvane::filesystem {

namespace {

// Every folder between base and `relative` (exclusive) must be a real folder or not exist yet.
bool parents_are_folders(base_filesystem& fs, const path& base, const path& relative, std::error_code& ec) {
    path at = base;
    // i + 1 < size() skips the last component and holds for an empty list too, where size() - 1
    // would wrap.
    for (std::size_t i = 0; i + 1 < relative.components.size(); ++i) {
        at /= path(relative.components[i]);
        const file_status status = fs.symlink_status(at, ec);
        if (ec) return false;
        // Nothing can exist below a missing folder, so deeper levels need no lookup.
        if (is_missing(status)) return true;
        if (status.type != file_type::directory) {
            ec = std::make_error_code(status.type == file_type::symlink ? std::errc::too_many_symbolic_link_levels
                                                                        : std::errc::not_a_directory);
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<path> relative_below(const path& folder, const path& file) {
    const path base = folder.lexically_normal();
    const path inner = file.lexically_normal();
    // A count equal to the base's is at best the folder itself, hence <=.
    if (base.root != inner.root || inner.components.size() <= base.components.size()) return std::nullopt;
    for (std::size_t i = 0; i < base.components.size(); ++i)
        if (base.components[i] != inner.components[i]) return std::nullopt;
    path rest;
    rest.components.assign(inner.components.begin() + static_cast<std::ptrdiff_t>(base.components.size()),
                           inner.components.end());
    return rest;
}

bool overlaps(const path& a, const path& b) {
    return a.lexically_normal() == b.lexically_normal() || relative_below(a, b) || relative_below(b, a);
}

path join_without_links(base_filesystem& fs, const path& base, const path& name, std::error_code& ec) {
    // join_checked refuses a rooted or empty name, a NUL byte and any "..".
    path joined = join_checked(base, name.components.empty() ? std::string() : name.string(), ec);
    if (ec) return {};
    if (!parents_are_folders(fs, base, name, ec)) return {};
    return joined;
}

}  // namespace orvane::filesystem
