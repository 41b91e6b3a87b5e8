#pragma once
// One update run of the launcher component folder: the wanted contents, inspection and planning,
// the downloads, the file operations, the clean-up of the staging folder and the version files.
#include "filesystem/path.h"
#include "updating/installation/UpdateOperation.h"
#include "updating/installation/ReleaseContents.h"
#include "updating/installation/UpdateSolution.h"
#include "updating/shared/AbsoluteProgressInfo.h"
#include "updating/shared/UpdateCallbacks.h"
#include "updating/shared/UpdateEntry.h"
#include "updating/shared/UpdateResult.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvane::net {
class NetQueue;
}

// runUpdate, then on success the version files: Success, or VersionFileFailed when one could not
// be written. Any other result is returned unchanged.
[[nodiscard]] UpdateResult applyUpdate(const std::shared_ptr<orvane::net::NetQueue>& queue,
                                       const std::vector<UpdateEntry>& entries, const orvane::filesystem::path& target,
                                       const orvane::filesystem::path& staging,
                                       const updating::UpdateCallbacks& callbacks);

[[nodiscard]] UpdateResult runUpdate(const std::shared_ptr<orvane::net::NetQueue>& queue,
                                     const std::vector<UpdateEntry>& entries, const orvane::filesystem::path& target,
                                     const orvane::filesystem::path& staging,
                                     const updating::UpdateCallbacks& callbacks);

// Creates both folders, inspects the target and replaces `solution` with the plan.
[[nodiscard]] bool prepareUpdate(const orvane::filesystem::path& target, const orvane::filesystem::path& staging,
                                 const std::function<bool()>& shouldAbort, const updating::ReleaseContents& wanted,
                                 updating::UpdateSolution& solution);

[[nodiscard]] bool applyOperations(AbsoluteProgressInfo& progress, const updating::UpdateSolution& solution,
                                   const orvane::filesystem::path& target);

[[nodiscard]] bool executeOperation(const updating::UpdateOperation& operation, const orvane::filesystem::path& target);

// Each entry's version into its version file, in order; false at the first that fails.
[[nodiscard]] bool writeVersionFile(const std::vector<UpdateEntry>& entries);

// The text alone, without a line end, replacing the file.
[[nodiscard]] bool writeComponentVersion(const orvane::filesystem::path& file, const std::string& text);
