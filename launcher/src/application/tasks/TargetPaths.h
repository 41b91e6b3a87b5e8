#pragma once
// The staged contents of an update plan and the record of a failed step. Where the plan's names
// lie (below the component folder, never through a link) is filesystem/containment.h.
#include "filesystem/path.h"
#include "updating/installation/UpdateOperation.h"

#include <system_error>

// A staged content is read only from a regular file named by its 40-hex SHA-1 (else EINVAL).
[[nodiscard]] bool isStagedName(const updating::UpdateOperation& operation, std::error_code& ec);

// Copies a staged file to `to` in one read pass that hashes what it writes: `to` is made only
// when it holds exactly the content the operation lists (else EBADMSG).
[[nodiscard]] bool installStagedFile(const updating::UpdateOperation& operation, const orvane::filesystem::path& to,
                                     std::error_code& ec);

// The Error record of a failed step: "Update failed for: <name>, Error: 0x<8 hex> - <category>: <message>".
void logStepFailure(const orvane::filesystem::path& name, const std::error_code& ec);
