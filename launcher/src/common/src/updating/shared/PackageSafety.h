#pragma once
// Checks of a release package before any of it becomes a path, a link or a file name: entry
// names are joined below the component folder, link targets are stored in links, and SHA-1 texts
// name the files of the staging folder. Places and targets are read as the installed tree would
// resolve them, through the package's own links (PackageTree.h).
//
//   entry name  "bin/tool", "a//b"             safe
//               "", ".", "/x", "../x", "a/../b", a NUL byte   refused
//   entries     "a" a file or a link and "a/b" anything        refused: "a/b" can never stand
//   link target "lib", "../lib" from "bin/x"   safe
//               "/usr/lib", ".." from "x", a NUL byte, a chain of the package's own links
//               that climbs out or runs more than 40 hops      refused
//               "." (or "./"): the link's own folder, which no link can be made to name
//   SHA-1       exactly 40 hexadecimal digits (either case; Sha1Text.h)
#include "updating/shared/ReleaseModel.h"
#include "updating/shared/Sha1Text.h"
#include "utils/reflection/json/ErrorContext.h"

#include <string_view>

namespace updating::remote {

[[nodiscard]] bool isSafeEntryName(std::string_view name);

// Records one error per refused name, placement, link target or SHA-1 text of the package, at
// the location the JSON binding would give that value (".files[name]", ".files[name].target",
// ".files[name].downloads[raw].sha1").
void checkPackageSafety(const ReleasePackage& package, reflection::json::ErrorContext& context);

}  // namespace updating::remote
