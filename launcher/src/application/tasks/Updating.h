#pragma once
// One update run of the launcher component folder: the wanted contents, inspection and planning,
// the downloads, the file operations, the clean-up of the staging folder and the version files.
//
// What a run guarantees:
// - A run stopped earlier is finished or undone first (recoverInterruptedUpdate, UpdateApply.h).
// - Nothing changes before every entry's release package arrived and parsed (else ManifestFailed)
//   and every content is staged, decompressed and checked against its size and SHA-1 (else
//   DownloadFailed or Aborted); the staging folder's room is checked before the downloads.
// - The staging folder is this user's alone (see StagingFolder.h); it may not overlap the target.
// - The apply stage only moves checked files into place and makes folders and links; what it
//   replaces or removes, the old version files included, is kept aside until the run succeeded
//   and put back when a step fails (ApplyFailed), so a failed run leaves the previous tree.
// - Operations stay inside the target: names are joined with join_checked and never reach
//   through a symbolic link. applyUpdate writes the version files inside the target as the
//   apply stage's last steps, so they change together with the tree.
// - Files the packages do not list are removed only when the run holds both the bootstrap and
//   the core entry (PackageSet::Complete); otherwise only what stands in the way of the release.
#include "filesystem/path.h"
#include "updating/installation/UpdateOperation.h"
#include "updating/installation/ReleaseContents.h"
#include "updating/installation/UpdatePlanner.h"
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

// runUpdate, then on success (NotNeeded or Success) the version files: the run's result, or
// VersionFileFailed when one could not be written. Any other result is returned unchanged.
[[nodiscard]] UpdateResult applyUpdate(const std::shared_ptr<orvane::net::NetQueue>& queue,
                                       const std::vector<UpdateEntry>& entries, const orvane::filesystem::path& target,
                                       const orvane::filesystem::path& staging,
                                       const updating::UpdateCallbacks& callbacks);

// Success when files were changed; NotNeeded (also a success) when the folder already matched and
// nothing was downloaded, so the caller has no new program to start.
[[nodiscard]] UpdateResult runUpdate(const std::shared_ptr<orvane::net::NetQueue>& queue,
                                     const std::vector<UpdateEntry>& entries, const orvane::filesystem::path& target,
                                     const orvane::filesystem::path& staging,
                                     const updating::UpdateCallbacks& callbacks);

// Creates both folders, inspects the target and replaces `solution` with the plan. `packages`
// says whether `wanted` describes everything the folder should hold (see UpdatePlanner.h).
[[nodiscard]] bool prepareUpdate(const orvane::filesystem::path& target, const orvane::filesystem::path& staging,
                                 const std::function<bool()>& shouldAbort, const updating::ReleaseContents& wanted,
                                 updating::UpdateSolution& solution,
                                 updating::PackageSet packages = updating::PackageSet::Partial);

// The operations one by one in place, without keeping anything aside (runUpdate does not use it).
[[nodiscard]] bool applyOperations(AbsoluteProgressInfo& progress, const updating::UpdateSolution& solution,
                                   const orvane::filesystem::path& target);

[[nodiscard]] bool executeOperation(const updating::UpdateOperation& operation, const orvane::filesystem::path& target);

// Each entry's version into its version file, in order; false at the first that fails.
[[nodiscard]] bool writeVersionFile(const std::vector<UpdateEntry>& entries);

// The text alone, without a line end, replacing the file.
[[nodiscard]] bool writeComponentVersion(const orvane::filesystem::path& file, const std::string& text);
