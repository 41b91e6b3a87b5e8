#pragma once
// The apply stage of an update run: it only moves checked files into place and makes folders and
// links, and keeps whatever it replaces or removes aside until the run has succeeded, so that a
// failed run, or one stopped at any moment, leaves the previous tree and its version files.
//
// Everything goes through a work folder W inside the target (so on its file system), named
// ".tundrel-update-<n>" with the first n that the plan does not use and the folder does not hold:
//   W/n<i>  what step i puts in place: a staged file (moved from the staging folder, or copied
//           and checked again where that lies on another file system), a version file, a link,
//           a folder
//   W/o<i>  what step i took away: a file, a link, an emptied folder, an old version file
//
//   1. journal Preparing, then W is made and filled. A failure removes W: nothing else changed.
//   2. the data is flushed (syncfs), journal Applying, then each step is one rename that never
//      replaces anything (or a mode change). A failure undoes the steps made, in reverse.
//   3. syncfs, journal Committed, then W and the journal are removed.
// How far each step got is read from W alone (n<i> gone: it was placed; o<i> there: it was taken
// away), so undoing needs only the journal, and the next start does the same (see below).
#include "filesystem/path.h"
#include "updating/installation/UpdateSolution.h"
#include "updating/shared/AbsoluteProgressInfo.h"
#include "updating/shared/UpdateResult.h"

#include <string>
#include <vector>

// A version file (relative to the target) and the text the run writes into it.
struct VersionText {
    orvane::filesystem::path file;
    std::string text;
};

// Applies the plan; the files of `keptAside` (relative to the target: the old version files) are
// taken away first, those of `versions` written last. Success; PreparationFailed (recoverable:
// the previous version may start) for a failure that was undone, the target holding what it held
// before; ApplyFailed (fatal) only when undoing failed too, which leaves the journal for the next
// start to try again.
[[nodiscard]] UpdateResult applyKeepingAside(const updating::UpdateSolution& solution,
                                             const orvane::filesystem::path& target,
                                             const orvane::filesystem::path& staging,
                                             const std::vector<orvane::filesystem::path>& keptAside,
                                             const std::vector<VersionText>& versions, AbsoluteProgressInfo& progress);

// Finishes (Committed) or undoes (Preparing, Applying) the run that a journal in `staging` records
// (a journal of another target folder too). False only when a run of `target` could not be
// undone; its journal then stays. With no journal this is one lstat.
[[nodiscard]] bool recoverInterruptedUpdate(const orvane::filesystem::path& target,
                                            const orvane::filesystem::path& staging);
