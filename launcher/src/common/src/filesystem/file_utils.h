#pragma once
// Whole-file reading and writing through the process-wide filesystem (get_filesystem()).
//
// read_file: the whole content of a regular file. A missing file gives false with a cleared
// code; a path that is not a regular file gives false with EISDIR (directory) or EINVAL; any
// other failure false with the failing call's errno. Never logs.
//
// write_file: replaces the file with the string through an atomic_save_file: the old content
// stays until the new one is complete (a link at the name is replaced, not written through; a
// new file gets mode 0666 less umask). A failed open of the temporary returns false without
// logging (a missing parent folder gives ENOTDIR); a failed write, close, flush or rename logs
// and returns false with its error, the previous file kept and no temporary left. Otherwise true
// with a cleared code. Neither function throws.

#include "filesystem/path.h"

#include <string>
#include <system_error>

namespace orvane::filesystem {

[[nodiscard]] bool read_file(const path& file, std::string& contents, std::error_code& ec);
[[nodiscard]] bool write_file(const std::string& contents, const path& file, std::error_code& ec);

}  // namespace orvane::filesystem
