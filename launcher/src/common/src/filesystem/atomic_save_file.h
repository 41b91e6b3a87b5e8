#pragma once
// orvane::filesystem::atomic_save_file: replaces a file only once its new content is written.
//
// The constructor creates a temporary beside the target, "<name>.savefile<N>" for the first
// free N in 0..9999, exclusively (never through an existing entry or a symbolic link). write()
// appends to it; commit() flushes it to the disk, closes it, renames it over the target and
// flushes the folder, so that after a crash the target holds either the old or the whole new
// content. A failed write or commit,
// abort(), discard() or destruction without commit removes the temporary, also when its close
// fails; the target is changed only by a successful commit. Failures are recorded in `status`
// and `error`; nothing throws.
//
//   atomic_save_file out(target, true);
//   if (!out.write(data.data(), data.size()) || !out.commit()) report(out.status, out.error);
//
// A caller saving many files whose last step is a rename of its own (a staging folder moved into
// place, say) may pass flush::deferred, which skips both flushes, and call
// get_filesystem().sync_filesystem(folder, ec) once before that rename.
//
// All work goes through get_filesystem(). One thread per object.
#include "filesystem/base_filesystem.h"

#include <cstddef>
#include <system_error>

namespace orvane::filesystem {

class atomic_save_file {
public:
    enum : int {
        open = 0,                  // the temporary exists and is open for writing
        no_file_name = 1,          // the target has no components (error ENOENT)
        parent_not_directory = 2,  // the target's parent is missing or not a directory (ENOTDIR)
        target_not_file = 3,       // the target exists and is not a regular file (EISDIR)
        status_failed = 4,         // querying the parent or the target failed
        create_failed = 5,         // no temporary could be made (error clear: all names taken)
        write_failed = 6,          // a write failed; the temporary was removed
        commit_failed = 7,         // flushing, closing or renaming failed; the temporary was removed
        aborted = 8,               // abort() removed the temporary
        committed = 9,             // the temporary replaced the target
        folder_sync_failed = 10,   // the temporary replaced the target, but flushing the folder
                                   // failed: after a crash the target may hold the old content
    };

    enum class flush : unsigned char {
        each,      // commit() flushes the data before the rename and the folder after it
        deferred,  // the caller flushes (sync_filesystem) before a final rename of its own
    };

    // binary selects stdio mode "wb", else "w" (the same on POSIX).
    atomic_save_file(const path& target, bool binary, flush when = flush::each);
    ~atomic_save_file();
    atomic_save_file(const atomic_save_file&) = delete;
    atomic_save_file& operator=(const atomic_save_file&) = delete;

    // Appends count bytes; false when no temporary is open or the write failed.
    [[nodiscard]] bool write(const void* data, std::size_t count);
    // Flushes and closes the temporary, renames it over the target and flushes the folder; true
    // when status is committed. A failure before the rename removes the temporary.
    [[nodiscard]] bool commit();
    // Closes and removes the temporary (status aborted); nothing happens when none is open.
    void abort();
    // Closes and removes the temporary, reporting into ec; status unchanged. True when none is open.
    [[nodiscard]] bool discard(std::error_code& ec);

    path target;
    path temporary;
    file_handle file;
    std::error_code error;
    int status = open;
    flush when = flush::each;
};

}  // namespace orvane::filesystem
