#pragma once
// The launch attempt checker: at most three granted launches of one version.
//
// Each granted launch appends the version string to "launch_attempts.json" in the caller's
// directory; a check refuses once that version is recorded three times, and so does every doubt
// about the file (it cannot be read, parsed, mapped or written). A refused caller removes the
// file (removeLaunchAttemptsFile) and aborts its launch; the next start counts afresh. A file
// that fails to read is never repaired by the check: it stays unchanged until it is removed.
//
// The file is one JSON object {"attempts": [texts], "version": 1}, written as jsoncpp's default
// styled text plus a line break, and replaced atomically (never written in place or through a
// link). A format version above 1 resets the list; below 1 or absent counts as 1.
//
// Runs on the caller's thread; two processes checking one directory at once are not kept apart.
#include "filesystem/path.h"
#include "utils/reflection/Reflection.h"

#include <string>
#include <utility>
#include <vector>

struct LaunchAttemptsFile {
    int version = REFLECT(version, "version");
    std::vector<std::string> attempts = REFLECT(attempts, "attempts");
};

// (where, what) of each problem, in the order of the reader's error context.
using LaunchAttemptsErrors = std::vector<std::pair<std::string, std::string>>;

// Fills `file` from <directory>/launch_attempts.json. A missing file is created (version 1, no
// attempts) and the result is that write's. False only when the file cannot be read or created;
// problems in its content leave the result true and are appended to the two lists: the JSON
// reader's (also a value that is not an object, or a "version" that is not a 32-bit integer) and
// the mapping's.
[[nodiscard]] bool readLaunchAttemptsFile(const orvane::filesystem::path& directory, LaunchAttemptsFile& file,
                                          LaunchAttemptsErrors& parseErrors, LaunchAttemptsErrors& mappingErrors);

// Replaces <directory>/launch_attempts.json with the record; true when it was wholly written.
[[nodiscard]] bool writeLaunchAttemptsFile(const orvane::filesystem::path& directory, const LaunchAttemptsFile& file);

// Removes the file; a file already gone is success. A failure is logged only.
void removeLaunchAttemptsFile(const orvane::filesystem::path& directory);

// mayLaunch: true when the launch of `version` may go ahead (and is then recorded).
void checkLaunchAttempts(const orvane::filesystem::path& directory, const std::string& version, bool& mayLaunch);
