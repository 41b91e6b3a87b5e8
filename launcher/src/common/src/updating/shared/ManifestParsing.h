#pragma once
// Release packages: the JSON text of one release's files read into updating::remote::ReleasePackage.
#include "updating/shared/ReleaseModel.h"

#include <optional>
#include <string>

namespace updating::remote {

// The model of the text when it maps onto T without any error, else nothing. Every problem is
// reported as an Error with a crash-report event, in location order:
//     "Error parsing manifest: " + location + ": " + message
// For a ReleasePackage, a package that maps cleanly is then checked by checkPackageSafety, and a
// refused name, placement, link target or SHA-1 text rejects it the same way; the SHA-1 texts of
// an accepted package are given in lower case. Instantiated for ReleasePackage only.
template <class T>
[[nodiscard]] std::optional<T> parseManifestPart(const std::string& text);

[[nodiscard]] std::optional<ReleasePackage> parseReleasePackage(const std::string& text);

}  // namespace updating::remote
