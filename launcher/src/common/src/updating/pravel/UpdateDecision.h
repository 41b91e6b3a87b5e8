#pragma once
// The update decision per component: the UpdateEntry of a component from the releases manifest,
// and whether to apply it now. Every record is a breadcrumb in category "update".
//
// shouldUpdate, in order: an entry that is not valid -> false; versions compared as bytes (logged);
// not compatible with the sibling -> false, even when forced; forced -> true; skipped -> false;
// otherwise true exactly when the versions differ.
//
// Sibling compatibility (majors from UpdateEntry::getMajorVersion; 0 or less counts as unreadable,
// and whatever cannot be decided counts as compatible):
//   bootstrap 1 pairs with core 2 only; bootstrap 2 or later with core 3 or later;
//   core 2 pairs with bootstrap 1 only; any other core with bootstrap 2 or later.
#include "updating/shared/ReleaseModel.h"
#include "updating/shared/UpdateEntry.h"
#include "updating/shared/UpdateMode.h"

#include <optional>
#include <string>
#include <string_view>

namespace UpdateTools {

// The release under exactly that name; a Warning when there is none.
[[nodiscard]] std::optional<updating::remote::Release>
findReleaseForComponent(const updating::remote::Releases& releases, std::string_view name);

// The entry of one component kind: valid only when the release of its chosen variant is listed.
template <UpdateEntry::Component Kind>
[[nodiscard]] UpdateEntry determineUpdate(const std::optional<std::string>& accessQuery,
                                          const updating::remote::Releases& releases,
                                          const std::optional<orvane::filesystem::path>& versionFile);

[[nodiscard]] UpdateEntry determineBootstrapUpdate(const std::optional<std::string>& accessQuery,
                                                   const updating::remote::Releases& releases,
                                                   const std::optional<orvane::filesystem::path>& versionFile);
[[nodiscard]] UpdateEntry determineCoreUpdate(const std::optional<std::string>& accessQuery,
                                              const updating::remote::Releases& releases,
                                              const std::optional<orvane::filesystem::path>& versionFile);

[[nodiscard]] bool isCompatibleWithSibling(const UpdateEntry& entry, const UpdateEntry& sibling);

[[nodiscard]] bool shouldUpdate(const UpdateEntry& entry, const UpdateMode& mode, std::string_view installedVersion,
                                const UpdateEntry& sibling);

}  // namespace UpdateTools
