#pragma once
// Where the names of an update plan lie: below the component folder, never through a link.
#include "filesystem/path.h"
#include "updating/installation/UpdateOperation.h"

#include <optional>
#include <system_error>

// `file` below `folder`, as a path relative to it; none when it lies elsewhere.
[[nodiscard]] std::optional<orvane::filesystem::path> relativeTo(const orvane::filesystem::path& folder,
                                                                 const orvane::filesystem::path& file);

[[nodiscard]] bool overlaps(const orvane::filesystem::path& a, const orvane::filesystem::path& b);

// The component-folder path of a name from the plan: relative, without "..", below no link
// (ELOOP when a folder on the way is a link, ENOTDIR when it is something else).
[[nodiscard]] orvane::filesystem::path insideTarget(const orvane::filesystem::path& target,
                                                    const orvane::filesystem::path& name, std::error_code& ec);

// A staged content is read only from a regular file named by its 40-hex SHA-1 (else EINVAL).
[[nodiscard]] bool isStagedName(const updating::UpdateOperation& operation, std::error_code& ec);

// Copies a staged file to `to` in one read pass that hashes what it writes: `to` is made only
// when it holds exactly the content the operation lists (else EBADMSG).
[[nodiscard]] bool installStagedFile(const updating::UpdateOperation& operation, const orvane::filesystem::path& to,
                                     std::error_code& ec);

// The Error record of a failed step: "Update failed for: <name>, Error: 0x<8 hex> - <category>: <message>".
void logStepFailure(const orvane::filesystem::path& name, const std::error_code& ec);
