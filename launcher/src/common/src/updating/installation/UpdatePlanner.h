#pragma once
// The update planner: from what a component folder holds (current) and what the release wants
// (target), the downloads into the staging folder and the operations that turn one into the
// other, in the order they are applied:
//
//   DeleteFile of files, DeleteFile of links (size 4096), Rmdir deepest first, Mkdir shallowest
//   first, CopyFile or Decompress per file added, Mklink, SetPermissions.
//
// Files and links are in path order (orvane::filesystem::path::compare) within each group; folders
// of equal depth too. A changed file or link is removed and made anew; each distinct content is
// downloaded once, from its smallest source, and every path holding it reads the same staging
// file (staging folder / content SHA-1).
//
// Both components install into one folder, so a target built from fewer than all of the
// folder's packages does not describe everything the folder should hold: with PackageSet::Partial
// nothing the target does not list is removed, only what stands where the target puts something
// of another kind (a file where a folder goes, a folder where a file or link goes, and what lies
// below it). Only PackageSet::Complete removes every unlisted file, link and folder.
//
// `valid` is false, with both lists empty, when either description is invalid or a file to add
// has a content SHA-1 that is not 40 hex digits (it would name a path outside the staging folder).
// Pure: touches no file and keeps no state. A large plan (tens of thousands of entries) is made
// on up to ParallelChunks::kMaxThreads threads, started and joined within the call.
#include "filesystem/path.h"
#include "updating/installation/ReleaseContents.h"
#include "updating/installation/UpdateSolution.h"

namespace updating {

enum class PackageSet {
    Complete,  // the target holds every package installed in the folder
    Partial,   // one was not asked for, failed or is absent
};

[[nodiscard]] UpdateSolution computeUpdateSolution(const orvane::filesystem::path& staging,
                                                   const ReleaseContents& current, const ReleaseContents& target,
                                                   PackageSet packages);

}  // namespace updating
