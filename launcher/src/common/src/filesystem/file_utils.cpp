/*
 * Loads and stores whole files as strings through the process-wide filesystem. read_file settles a
 * missing path or one without a usable size before it opens anything, and closes its handle before
 * it reports the outcome of the read. write_file fills the temporary of an atomic_save_file and
 * must then either commit it, which puts it in place of the old file, or discard it.
 */
#include "filesystem/file_utils.h"

#include "filesystem/atomic_save_file.h"
#include "filesystem/base_filesystem.h"
#include "utils/logging/LogMessage.h"

#include <cerrno>

namespace orvane::filesystem {

bool read_file(const path& file, std::string& contents, std::error_code& ec) {
    base_filesystem& fs = get_filesystem();
    if (!fs.exists(file, ec) || ec) return false;
    const std::uint64_t size = fs.file_size(file, ec);
    if (ec) return false;
    if (size == all_ones) {
        // Not a regular file: never size a buffer by the all-ones value.
        std::error_code statusEc;
        const bool directory = fs.status(file, statusEc).type == file_type::directory;
        ec = std::error_code(directory ? EISDIR : EINVAL, std::generic_category());
        return false;
    }
    file_handle handle = fs.open_file(file, "rb", ec);
    if (ec) return false;
    const bool ok = fs.read(handle, contents, static_cast<std::size_t>(size), ec);
    // The close gets its own code so that it cannot overwrite the read's error; it counts only
    // when the read succeeded.
    std::error_code closeEc;
    const bool closed = fs.close_file(handle, closeEc);
    if (!ok || ec) return false;
    if (!closed) {
        ec = closeEc;
        return false;
    }
    return true;
}

bool write_file(const std::string& contents, const path& file, std::error_code& ec) {
    atomic_save_file out(file, false);
    if (out.status != atomic_save_file::open) {
        // Every name for the temporary taken leaves the error clear.
        ec = out.error ? out.error : std::make_error_code(std::errc::file_exists);
        return false;
    }
    if (!get_filesystem().write(out.file, contents.data(), contents.size(), ec)) {
        LOGGING_LOG(Error) << "Error: " << ec << " while writing file: " << file;
        // A separate code again: the caller must get the write error, even if discarding fails as
        // well.
        std::error_code closeEc;
        if (!out.discard(closeEc))
            LOGGING_LOG(Error) << "Error: " << closeEc << " while closing file while handling error: " << ec;
        return false;
    }
    // The write alone does not replace the old file, so a failure here still means nothing was
    // saved.
    if (!out.commit()) {
        ec = out.error;
        LOGGING_LOG(Error) << "Error: " << ec << " while saving file: " << file;
        return false;
    }
    ec.clear();
    return true;
}

}  // namespace orvane::filesystem
