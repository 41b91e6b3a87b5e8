#pragma once
// The ring of ten numbered earlier logs beside a log file: stem + one digit + extension
// (launcher_log.txt -> launcher_log0.txt .. launcher_log9.txt; "log" -> log0; ".log" -> .log0;
// "a.b.txt" -> a.b0.txt).
//
// Rotating moves the current file into the first free slot ("target") and empties the slot after
// it ("victim", slot 9 is followed by slot 0), so the ring always keeps one gap and at most nine
// earlier logs; the newest earlier log is the one just before the gap:
//
//     slots 0..8 taken, 9 free:  log.txt -> log9.txt, remove log0.txt
//     all ten taken:             log.txt -> log0.txt, remove log1.txt
//     probing a slot fails:      log.txt -> log0.txt, remove log1.txt
#include "filesystem/base_filesystem.h"
#include "filesystem/path.h"

namespace logging {

struct RotationPaths {
    orvane::filesystem::path target;
    orvane::filesystem::path victim;
};

// The folder of a log file: its path without the last component, same root; empty when it has
// no components.
orvane::filesystem::path logDirectory(const orvane::filesystem::path& file);

// Target and victim for rotating `file` (which need not exist).
RotationPaths getRotationPaths(orvane::filesystem::base_filesystem& fs, const orvane::filesystem::path& file);

// Moves an existing `file` to its target and then removes the victim. Returns true when `file`
// is out of the way: it was missing, or the rename succeeded. Returns false (and removes
// nothing) when the file's presence cannot be told or the rename failed, so the caller must not
// truncate it.
bool rotateLogFiles(orvane::filesystem::base_filesystem& fs, const orvane::filesystem::path& file);

}  // namespace logging
