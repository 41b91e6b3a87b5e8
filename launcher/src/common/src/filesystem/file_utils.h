#pragma once
// Whole-file reading and writing through the process-wide filesystem (get_filesystem()).
//
// read_file: the whole content of a regular file. A missing file gives false with a cleared
// code; a path that is not a regular file gives false with EISDIR (directory) or EINVAL; any
// other failure false with the failing call's errno. Never logs.
//
// write_file: creates or truncates the file ("w") and writes the string. Not atomic: a failure
// after the open leaves a truncated or partial file (use atomic_save_file for all-or-nothing).
// A failed open returns false without logging; a failed write logs, closes and returns false
// with the write error; a failed close after a good write logs and returns true with the close
// error in ec. Otherwise true with a cleared code. Neither function throws.

#include "filesystem/path.h"

#include <string>
#include <system_error>

namespace orvane::filesystem {

[[nodiscard]] bool read_file(const path& file, std::string& contents, std::error_code& ec);
bool write_file(const std::string& contents, const path& file, std::error_code& ec);

}  // namespace orvane::filesystem
