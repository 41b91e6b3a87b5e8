#pragma once
// The SHA-1 of a regular file, read without blocking and without following a link: the file is
// opened O_NOFOLLOW|O_NONBLOCK and hashed only when the opened object is a regular file. A path
// swapped for a fifo, a device or a symbolic link after it was listed is refused (ELOOP for a
// link, EINVAL for any other kind) instead of hanging the reader or leaving the folder.
#include "filesystem/path.h"

#include <optional>
#include <string>
#include <system_error>

namespace updating {

// 40 lower-case hex digits; empty with ec set when the file cannot be opened or read.
[[nodiscard]] std::optional<std::string> sha1OfRegularFile(const orvane::filesystem::path& file, std::error_code& ec);

}  // namespace updating
