/*
 * Reads a component's version text from a file, logging a failed open or read and reporting it as
 * false. The caller's string is replaced only after a successful read.
 */
#include "updating/checking/ComponentVersionFile.h"

#include "filesystem/base_filesystem.h"
#include "utils/sentry/BreadcrumbLog.h"

#undef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE "ComponentVersionFile"

namespace fs = orvane::filesystem;

namespace updating {

bool readComponentVersionFile(const fs::path& file, std::string& version) {
    fs::base_filesystem& filesystem = fs::get_filesystem();
    std::error_code ec;
    fs::file_handle handle = filesystem.open_file(file, "rb", ec);
    if (ec) {
        SENTRY_LOG(Info, Update) << "Error opening: " << file << ", Error message: " << ec.message();
        return false;
    }
    std::string buffer;
    // A false return or a set error code counts as failure. The handle is open by now, so this
    // path has to close it too.
    if (!filesystem.read(handle, buffer, kMaxComponentVersionLength, ec) || ec) {
        SENTRY_LOG(Info, Update) << "Error reading component version from: " << file
                                 << ", Error message: " << ec.message();
        std::error_code closeEc;
        (void)filesystem.close_file(handle, closeEc);
        return false;
    }
    std::error_code closeEc;
    (void)filesystem.close_file(handle, closeEc);  // only read: a failed close loses nothing
    version = std::move(buffer);
    return true;
}

void readCoreVersion(const fs::path& componentDirectory, std::string& version, fs::path& versionFile) {
    // Set before the read, which leaves it alone on failure: a missing file gives "unknown". The
    // path is filled in either way.
    version = "unknown";
    versionFile = componentDirectory / ".version";
    (void)readComponentVersionFile(versionFile, version);
}

}  // namespace updating
