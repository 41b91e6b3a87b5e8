/*
 * Records each reason to refuse a release package as an error in the caller's context and does not
 * stop at the first. Names and SHA-1 texts are judged one at a time; where an entry stands and
 * where its link leads depend on the other entries, so those findings come from
 * placePackageEntries. That function leaves out the names isSafeEntryName refuses, so a refused
 * name gets no placement errors on top.
 */
#include "updating/shared/PackageSafety.h"

#include "filesystem/path.h"
#include "updating/shared/PackageTree.h"

#include <string>
#include <system_error>

namespace updating::remote {

namespace {

using orvane::filesystem::path;
using reflection::json::ErrorContext;

// "." and its spellings parse to no component at all: the link would name its own folder, and
// no link can be made from an empty target.
bool namesOwnFolder(const PackageEntry& entry) {
    if (entry.type != PackageEntryType::Link || !entry.target || entry.target->empty()) return false;
    const path parsed(*entry.target);
    return parsed.root.empty() && parsed.components.empty();
}

void checkPlacement(const PlacedEntry& placed, ErrorContext& files) {
    ErrorContext at(files, [&placed] { return "[" + *placed.name + "]"; });
    if (placed.inside)
        at.addError(std::string(placed.insideLink ? "Entry lies inside the link " : "Entry lies inside the file ") +
                    *placed.inside);
    // The tree works out targetLeaves only for entries that have a target.
    if (!placed.entry->target) return;
    ErrorContext target(at, [] { return std::string(".target"); });
    // One target gives at most one error. A target of "." has no component to walk, so it is not
    // found to leave the folder and needs the second test.
    if (placed.targetLeaves)
        target.addError("Link target leaves the component folder");
    else if (namesOwnFolder(*placed.entry))
        target.addError("Link target is the link's own folder");
}

}  // namespace

bool isSafeEntryName(std::string_view name) {
    // A std::string can hold a NUL byte, but system calls end a path there, so the name checked
    // would not be the name used.
    if (name.find('\0') != std::string_view::npos) return false;
    std::error_code ec;
    (void)orvane::filesystem::join_checked(path(), std::string(name), ec);
    // Only the error code matters; the joined path is dropped.
    return !ec;
}

void checkPackageSafety(const ReleasePackage& package, ErrorContext& context) {
    ErrorContext files(context, [] { return std::string(".files"); });
    for (const auto& [name, entry] : package.files) {
        if (!isSafeEntryName(name)) {
            ErrorContext at(files, [&name = name] { return "[" + name + "]"; });
            at.addError("Entry name leaves the component folder");
        }
        for (const auto& [kind, download] : entry.downloads) {
            ErrorContext sha1(files,
                              [&name = name, &kind = kind] { return "[" + name + "].downloads[" + kind + "].sha1"; });
            // Also runs for an entry whose name was refused, so one report covers both problems.
            checkSha1Text(download.sha1, sha1);
        }
    }
    for (const PlacedEntry& placed : placePackageEntries(package))
        checkPlacement(placed, files);
}

}  // namespace updating::remote
