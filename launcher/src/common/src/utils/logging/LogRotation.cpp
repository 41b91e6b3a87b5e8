/*
 * Picks a numbered slot beside a log file by probing the filesystem on each call, then renames the
 * log into it and clears the slot that follows. No counter is stored: the gap left by one rotation
 * is what the next one finds as its target. An unknown presence or a failed rename ends the
 * rotation before the victim is touched.
 */
#include "utils/logging/LogRotation.h"

#include "filesystem/directory_tree.h"

namespace logging {

using orvane::filesystem::base_filesystem;
using orvane::filesystem::path;

path logDirectory(const path& file) {
    return file.components.empty() ? path() : file.parent_path();
}

RotationPaths getRotationPaths(base_filesystem& fs, const path& file) {
    const path directory = logDirectory(file);
    const std::string name = file.components.empty() ? file.root : file.components.back();
    const std::string extension = file.extension();
    const std::string stem = name.substr(0, name.size() - extension.size());

    auto candidate = [&](int n) {
        path p = directory;
        p /= path(stem + std::to_string(n) + extension);
        return p;
    };
    for (int n = 0; n < 10; ++n) {
        std::error_code ec;
        const bool present = fs.exists(candidate(n), ec);
        if (ec) return {candidate(0), candidate(1)};
        // With slots 0 to 2 taken, n is 3, so the target is slot 3 and the victim slot 4; at n = 9
        // the modulo wraps the victim round to slot 0.
        if (!present) return {candidate(n), candidate((n + 1) % 10)};
    }
    return {candidate(0), candidate(1)};
}

bool rotateLogFiles(base_filesystem& fs, const path& file) {
    std::error_code ec;
    const bool present = fs.exists(file, ec);
    if (ec) return false;
    if (!present) return true;
    const RotationPaths paths = getRotationPaths(fs, file);
    if (!fs.rename(file, paths.target, ec)) return false;
    // The log is rotated; a victim left in place only takes its slot until the next rotation.
    (void)orvane::filesystem::remove_if_exists(fs, paths.victim, ec);
    return true;
}

}  // namespace logging
