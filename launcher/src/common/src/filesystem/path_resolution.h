#pragma once
// Resolving paths against the file tree, over any base_filesystem. Failures leave the error in
// ec (generic category); success clears it (absolute() of a rooted path leaves it untouched).
#include "filesystem/base_filesystem.h"

namespace orvane::filesystem {

// How many symbolic links canonical() replaces before it gives up with ELOOP (the tree changed
// under it, or a link loop).
inline constexpr int max_symlink_restarts = 40;

// Absolute, free of links, "." and "..". The whole path must exist (ENOENT otherwise).
// Returns the empty path on failure.
path canonical(base_filesystem& fs, const path& p, std::error_code& ec);

// canonical() of the longest existing leading part, followed by the rest, which need not exist.
path weakly_canonical(base_filesystem& fs, const path& p, std::error_code& ec);

// p when rooted; otherwise fs.canonical(base) joined with p.
path absolute(base_filesystem& fs, const path& p, const path& base, std::error_code& ec);

// p relative to base (both weakly canonical): /a/b/c against /a/d gives ../b/c; equal paths give
// the empty path. Different roots give ENOENT and p.
path relative(base_filesystem& fs, const path& p, const path& base, std::error_code& ec);

// True when p lies at or below prefix (both weakly canonical).
[[nodiscard]] bool is_prefix_of(base_filesystem& fs, const path& prefix, const path& p, std::error_code& ec);

}  // namespace orvane::filesystem
