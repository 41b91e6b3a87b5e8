#pragma once
// The entries of a release package as they would stand in the component folder, and every link
// target resolved there the way the kernel resolves it on the installed tree: a link met on the
// way is replaced by its target, read from the link's own folder, and ".." climbs from the place
// reached, not from the text.
//
// Entries stand in path order, parents first. An entry inside a path that another entry makes a
// file or a link never stands (nothing is made through a link or below a file): it is marked with
// that entry, and its own place is still resolved through the links, for the check of its target.
//
//   {"a": Directory, "a/b": Link "..", "a/b/c": Link ".."}
//       "a/b/c" lies inside the link "a/b"; it is really "<folder>/c", so its ".." climbs out.
#include "updating/shared/ReleaseModel.h"

#include <string>
#include <vector>

namespace updating::remote {

struct PlacedEntry {
    const std::string* name = nullptr;  // the package's key
    const PackageEntry* entry = nullptr;
    const std::string* inside = nullptr;  // key of the file or link this entry lies inside, if any
    bool insideLink = false;
    // The entry's target (of any type) climbs above the folder, is rooted or holds a NUL byte, or
    // never resolves (a loop, more than 40 links); resolved from where the entry really is. False
    // for an entry without a target, or whose own place cannot be resolved.
    bool targetLeaves = false;
};

// One record per entry whose name isSafeEntryName accepts, in path order. Time and memory grow
// with the size of the package only: each link is resolved once.
[[nodiscard]] std::vector<PlacedEntry> placePackageEntries(const ReleasePackage& package);

}  // namespace updating::remote
