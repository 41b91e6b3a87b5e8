#pragma once
// updating::ReleaseContents: the description of one component folder, as inspected on disk or as
// a release wants it. Paths are relative to the component folder; the empty path is the folder.
//
// PathLess orders every map and set of these paths: fewer components first; with equal counts
// the components compared from the last to the first (bytes, a prefix first); then the roots.
// So a folder comes before everything inside it, and a walk visits shallow paths first.
#include "filesystem/path.h"
#include "updating/installation/DownloadSource.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace updating {

struct PathLess {
    bool operator()(const orvane::filesystem::path& a, const orvane::filesystem::path& b) const;
};

struct FileEntry {
    std::string sha1;         // hex; empty when hashing failed
    bool executable = false;  // the owner-execute bit (inspection) or the entry's flag (release)
    std::uint64_t size = 0;

    friend bool operator==(const FileEntry&, const FileEntry&) = default;
};

struct ReleaseContents {
    using path = orvane::filesystem::path;

    // Content SHA-1 (of the "raw" download) -> the ways of fetching it. Releases only.
    std::map<std::string, std::set<DownloadSource>> sources;
    bool valid = false;
    std::set<path, PathLess> directories;
    std::map<path, FileEntry, PathLess> files;
    std::map<path, path, PathLess> links;  // link -> its target as stored
};

}  // namespace updating
