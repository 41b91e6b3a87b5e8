#pragma once
// What a component folder holds: every folder, regular file and symbolic link below it, files
// hashed on a pool of 8 "sha1_worker" threads (smallest first) through a Sha1Cacher.
//
// Links are recorded with their stored target and never followed: the walk does not enter them,
// a folder that is itself a link is not walked through, and a file is hashed only when the
// object opened is still a regular file. A fifo, socket or device stops the inspection (it is
// never opened). A tree of more than limits.maxEntries entries or deeper than limits.maxDepth
// stops it too, so a runaway tree costs bounded time and memory.
//
// ec is cleared first and afterwards holds the error of the file-system call that ended the
// inspection, if one did; `valid` is the verdict and may be false with ec clear (a path of a kind
// that cannot be handled, a limit). Whatever was recorded before a stop is kept, including the
// hashes of every file already posted. A file that cannot be hashed is kept with an empty sha1.
#include "filesystem/path.h"
#include "updating/installation/ReleaseContents.h"

#include <cstddef>
#include <system_error>

class Sha1Cacher;

namespace updating {

struct InspectionLimits {
    std::size_t maxEntries = 250000;
    std::size_t maxDepth = 64;
};

// With a memory-only cacher.
[[nodiscard]] ReleaseContents fromInspectedFolder(const orvane::filesystem::path& folder, std::error_code& ec);
// With a cacher on cacheFile: read when the inspection starts, rewritten when it ends.
[[nodiscard]] ReleaseContents fromInspectedFolder(const orvane::filesystem::path& folder,
                                                  const orvane::filesystem::path& cacheFile, std::error_code& ec);
// The inspection both forms share.
[[nodiscard]] ReleaseContents fromInspectedFolderInternal(const orvane::filesystem::path& folder, Sha1Cacher& cacher,
                                                          std::error_code& ec, const InspectionLimits& limits = {});

}  // namespace updating
