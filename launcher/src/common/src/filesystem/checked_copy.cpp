#include "filesystem/checked_copy.h"

#include <string>

namespace orvane::filesystem {

bool copy_file_checked(base_filesystem& fs, const path& from, const path& to, bool executable, std::size_t block,
                       copy_check* check, std::error_code& ec) {
    file_handle source = fs.open_file(from, "rb", ec);
    if (!source) return false;

    std::error_code scratch;
    const path temporary = path::from_portable_string(to.portable_string() + ".tmp");

    // Whatever sits at the temporary name (a stale temporary, a planted link) is removed as an
    // entry, never followed; the exclusive open then refuses anything that appears meanwhile.
    file_status stale = fs.symlink_status(temporary, scratch);
    if (!scratch && !is_missing(stale) && stale.type != file_type::directory)
        (void)fs.remove(temporary, scratch);  // what stays makes the exclusive open below fail

    file_handle target = fs.open_file(temporary, "wbx", ec);
    if (!target) {
        (void)fs.close_file(source, scratch);  // only read: its close loses nothing
        return false;
    }

    bool failed = false;
    std::string buffer;
    for (;;) {
        if (!fs.read(source, buffer, block, ec)) {
            failed = true;
            break;
        }
        if (buffer.empty()) break;
        if (check) check->absorb(buffer.data(), buffer.size());
        if (!fs.write(target, buffer.data(), buffer.size(), ec)) {
            failed = true;
            break;
        }
    }
    if (!failed && check && !check->accept(ec)) failed = true;

    (void)fs.close_file(source, scratch);  // only read: its close loses nothing
    if (!fs.close_file(target, failed ? scratch : ec)) failed = true;

    if (!failed && fs.set_executable(temporary, executable, ec) && fs.rename(temporary, to, ec)) return true;

    file_status left = fs.symlink_status(temporary, scratch);
    if (!scratch && !is_missing(left)) (void)fs.remove(temporary, scratch);  // the copy's own error is the one reported
    return false;
}

}  // namespace orvane::filesystem
