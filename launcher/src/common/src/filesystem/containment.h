#pragma once
// Where a path lies against a folder: lexical containment, and the checked join of a name from
// outside (a manifest) that also refuses a link on the way. join_checked (path.h) refuses the
// names that could leave the folder; these build on it.
#include "filesystem/base_filesystem.h"
#include "filesystem/path.h"

#include <optional>
#include <system_error>

namespace orvane::filesystem {

// `file` strictly below `folder`, as a path relative to it; none when it lies elsewhere (or is
// the folder itself). Lexical: both are taken lexically_normal, nothing is asked of the disk.
[[nodiscard]] std::optional<path> relative_below(const path& folder, const path& file);

// True when `a` and `b` name the same folder or one lies below the other (lexically).
[[nodiscard]] bool overlaps(const path& a, const path& b);

// join_checked(base, name), and every folder between base and the joined path (exclusive) is a
// real folder or does not exist yet: ELOOP when one is a symbolic link, ENOTDIR when it is
// something else, the lookup's error when it fails. Empty result on any failure; clears ec on
// success.
[[nodiscard]] path join_without_links(base_filesystem& fs, const path& base, const path& name, std::error_code& ec);

}  // namespace orvane::filesystem
