#pragma once
// Whole-path and tree operations over any base_filesystem. Failures leave the failing call's
// error in ec (generic category) and return false; success leaves ec clear. Nothing throws.
#include "filesystem/base_filesystem.h"

namespace orvane::filesystem {

// True when p is gone afterwards: a missing path is fine; a link is removed as a link; a
// non-empty directory fails.
[[nodiscard]] bool remove_if_exists(base_filesystem& fs, const path& p, std::error_code& ec);

// Removes p and everything below it, depth-first, never following symbolic links (a link to a
// directory is removed as a link). Stops at the first failure: what was removed stays removed,
// the directories above the failing entry stay.
[[nodiscard]] bool remove_all(base_filesystem& fs, const path& p, std::error_code& ec);

// Creates p and its missing parents (mode 0775). A relative p is taken below the current
// directory; "." and ".." are resolved lexically. Links to directories are followed.
// A non-directory in the way gives ENOTDIR.
[[nodiscard]] bool create_directories(base_filesystem& fs, const path& p, std::error_code& ec);

// True when p, or its nearest existing ancestor, is writable.
[[nodiscard]] bool is_writable_or_creatable(base_filesystem& fs, const path& p, std::error_code& ec);

}  // namespace orvane::filesystem
