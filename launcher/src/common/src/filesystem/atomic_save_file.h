#pragma once
// orvane::filesystem::atomic_save_file: replaces a file only once its new content is written.
//
// The constructor creates a temporary beside the target, "<name>.savefile<N>" for the first
// free N in 0..9999, exclusively (never through an existing entry or a symbolic link). write()
// appends to it; commit() closes it and renames it over the target. A failed write or commit,
// abort(), discard() or destruction without commit removes the temporary, also when its close
// fails; the target is changed only by a successful commit. Failures are recorded in `status`
// and `error`; nothing throws.
//
//   atomic_save_file out(target, true);
//   out.write(data.data(), data.size());
//   if (!out.commit()) report(out.status, out.error);
//
// All work goes through get_filesystem(). One thread per object.
#include "filesystem/base_filesystem.h"

#include <cstddef>
#include <system_error>

namespace orvane::filesystem {

class atomic_save_file {
public:
    enum : int {
        open = 0,                 // the temporary exists and is open for writing
        no_file_name = 1,         // the target has no components (error ENOENT)
        parent_not_directory = 2, // the target's parent is missing or not a directory (ENOTDIR)
        target_not_file = 3,      // the target exists and is not a regular file (EISDIR)
        status_failed = 4,        // querying the parent or the target failed
        create_failed = 5,        // no temporary could be made (error clear: all names taken)
        write_failed = 6,         // a write failed; the temporary was removed
        commit_failed = 7,        // closing or renaming failed
        aborted = 8,              // abort() removed the temporary
        committed = 9,            // the temporary replaced the target
    };

    // binary selects stdio mode "wb", else "w" (the same on POSIX).
    atomic_save_file(const path& target, bool binary);
    ~atomic_save_file();
    atomic_save_file(const atomic_save_file&) = delete;
    atomic_save_file& operator=(const atomic_save_file&) = delete;

    // Appends count bytes; false when no temporary is open or the write failed.
    bool write(const void* data, std::size_t count);
    // Closes the temporary and renames it over the target; true when status is committed.
    bool commit();
    // Closes and removes the temporary (status aborted); nothing happens when none is open.
    void abort();
    // Closes and removes the temporary, reporting into ec; status unchanged. True when none is open.
    bool discard(std::error_code& ec);

    path target;
    path temporary;
    file_handle file;
    std::error_code error;
    int status = open;
};

} // namespace orvane::filesystem
