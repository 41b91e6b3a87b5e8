/*
 * Picks the staging path and turns it into a folder that only the effective user may write to.
 * prepareStagingFolder first creates the folder, or replaces an entry that is not one, then opens
 * it once without following a link. Owner, mode and contents are read through that one descriptor,
 * so they all describe the same folder even if the name is given to something else meanwhile. A
 * failure is logged and comes back as false with the error code set.
 */
#include "application/tasks/StagingFolder.h"

#include "filesystem/base_filesystem.h"
#include "filesystem/directory_tree.h"
#include "utils/sentry/BreadcrumbLog.h"

#include <cerrno>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#undef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE "StagingFolder"

namespace {

std::error_code lastError() {
    return {errno, std::generic_category()};
}

bool refuse(const orvane::filesystem::path& staging, std::error_code& ec, std::error_code why, const char* reason) {
    ec = why;
    SENTRY_LOG(Error, Update) << "Staging folder " << staging << " refused: " << reason << " (" << ec.message() << ")";
    return false;
}

// True when the open folder holds no entry; false also when it cannot be read.
bool isEmpty(int folder) {
    // closedir also closes the descriptor the stream was given, so the stream gets a copy and the
    // caller's descriptor stays open.
    const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return false;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return false;
    }
    bool empty = true;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            empty = false;
            break;
        }
    }
    ::closedir(dir);
    return empty;
}

// A link, file or other entry that is not a folder, in a folder of this user: nobody else put it
// there, so it may go. (In a folder of another user, or of several, it is refused.)
bool replaceableEntry(const orvane::filesystem::path& staging) {
    struct stat entry {};
    struct stat parent {};
    const std::string name = staging.string();
    // A relative path of one component has no parent path; its folder is the current one, hence
    // ".".
    const std::string parentName = staging.parent_path().empty() ? "." : staging.parent_path().string();
    return ::lstat(name.c_str(), &entry) == 0 && !S_ISDIR(entry.st_mode) && ::lstat(parentName.c_str(), &parent) == 0 &&
           S_ISDIR(parent.st_mode) && parent.st_uid == ::geteuid() && (parent.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

orvane::filesystem::path getStagingDirectory(const orvane::filesystem::path& temporary,
                                             const orvane::filesystem::path& staging) {
    if (temporary.empty()) return staging;
    return temporary / "CrankelStaging";
}

bool prepareStagingFolder(const orvane::filesystem::path& staging, std::error_code& ec) {
    ec.clear();
    // A NUL inside the name would end it early in c_str(), and the system calls below would act on
    // a different path.
    if (staging.components.empty() || staging.holds_nul())
        return refuse(staging, ec, std::make_error_code(std::errc::invalid_argument), "not a usable path");
    auto& fs = orvane::filesystem::get_filesystem();
    const orvane::filesystem::path parent = staging.parent_path();
    if (!parent.empty() && !orvane::filesystem::create_directories(fs, parent, ec)) {
        SENTRY_LOG(Error, Update) << staging << " could not be created as a directory. Error: " << ec.message();
        return false;
    }

    const std::string name = staging.string();
    bool created = ::mkdir(name.c_str(), 0700) == 0;
    if (!created && errno == EEXIST && replaceableEntry(staging)) {
        SENTRY_LOG(Warning, Update) << "Staging folder " << staging << " was not a folder; it is made anew.";
        created = ::unlink(name.c_str()) == 0 && ::mkdir(name.c_str(), 0700) == 0;
        // Something took the name between unlink and mkdir. EEXIST would pass the next test as an
        // existing folder, so it becomes an error that ends the call.
        if (!created && errno == EEXIST) errno = ENOTDIR;
    }
    if (!created && errno != EEXIST) {
        ec = lastError();
        SENTRY_LOG(Error, Update) << staging << " could not be created as a directory. Error: " << ec.message();
        return false;
    }

    // An entry that already stood here has not been judged yet: O_DIRECTORY and O_NOFOLLOW make
    // the open fail for a file or a link.
    const int folder = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return refuse(staging, ec, lastError(), "not a folder, or a symbolic link");
    struct CloseOnExit {
        int fd;
        ~CloseOnExit() { ::close(fd); }
    } closer{folder};

    struct stat st {};
    if (::fstat(folder, &st) != 0) return refuse(staging, ec, lastError(), "cannot be queried");
    if (st.st_uid != ::geteuid())
        return refuse(staging, ec, std::make_error_code(std::errc::operation_not_permitted), "owned by another user");
    const bool writableByOthers = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    // A folder made by this call needs no look inside. An existing one with mode 0775 is refused
    // when it holds a file, and goes on to the mode change when it is empty.
    if (writableByOthers && !created && !isEmpty(folder))
        return refuse(staging, ec, std::make_error_code(std::errc::operation_not_permitted),
                      "writable by other users and not empty");
    // The mask takes in the setuid, setgid and sticky bits, so 02700 is set to 0700 too.
    if ((st.st_mode & 07777) != 0700 && ::fchmod(folder, 0700) != 0)
        return refuse(staging, ec, lastError(), "its mode cannot be set to 0700");
    // Nothing may have arrived while others could still write to it.
    if (writableByOthers && !created && !isEmpty(folder))
        return refuse(staging, ec, std::make_error_code(std::errc::operation_not_permitted),
                      "writable by other users and not empty");
    return true;
}
