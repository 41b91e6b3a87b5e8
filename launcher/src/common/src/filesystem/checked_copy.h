#pragma once
// orvane::filesystem::copy_file_checked: base_filesystem::copy_file with a check on the bytes it
// writes. One read pass both feeds the check and writes the temporary; the temporary replaces
// the target only when the check accepts what was written, so the content checked is exactly
// the content installed (a source changed between a separate check and the copy cannot slip in).
#include "filesystem/base_filesystem.h"

#include <cstddef>
#include <system_error>

namespace orvane::filesystem {

// Sees every block a checked copy writes, in order, then gives its verdict before the rename.
class copy_check {
public:
    virtual ~copy_check() = default;
    virtual void absorb(const char* data, std::size_t size) = 0;
    // false, with ec set, keeps the target as it was.
    [[nodiscard]] virtual bool accept(std::error_code& ec) = 0;
};

// As base_filesystem::copy_file, through the slots of fs, in blocks of `block` bytes; `check`
// may be null (no check). On any failure or rejection `to` is untouched and no temporary is left.
[[nodiscard]] bool copy_file_checked(base_filesystem& fs, const path& from, const path& to, bool executable,
                                     std::size_t block, copy_check* check, std::error_code& ec);

}  // namespace orvane::filesystem
