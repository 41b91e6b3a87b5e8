#pragma once
// The contents a release wants in its component folder, and the merge of several releases (one
// per component) into one description.
//
// A release package is read whole even after a problem: the offending entry is left out, the
// problem logged at Warning and `valid` cleared. A package that checkPackageSafety refuses (an
// entry name that would leave the component folder, an entry inside a file or a link of the
// package, a link target that climbs out of it or names the link's own folder, a SHA-1 that is
// not 40 hex digits) is refused whole (`valid` false, nothing recorded). Only a valid package
// lists the empty path (the folder itself) among its directories.
#include "updating/installation/ReleaseContents.h"
#include "updating/shared/ReleaseModel.h"

#include <functional>
#include <string>

namespace updating {

// Maps each download address (adds the access query, say); may be empty.
using AddressTransform = std::function<std::string(const std::string&)>;

[[nodiscard]] ReleaseContents fromReleasePackage(const remote::ReleasePackage& package,
                                                 const AddressTransform& transform);
// Parses the text first; a text that is no release package gives empty contents, `valid` false.
[[nodiscard]] ReleaseContents fromReleasePackageText(const std::string& text, const AddressTransform& transform);

// Merges other into target, the entry already in target winning each duplicate (logged). Invalid
// other contents are ignored (logged) and false is returned; otherwise target becomes valid and
// true is returned, so the caller can tell whether every release it asked for was merged.
bool mergeContents(ReleaseContents& target, const ReleaseContents& other);

}  // namespace updating
