/*
 * Inspects a folder in two stages: a walk on the calling thread, then a collection of file hashes
 * computed on a pool. Inspection holds the state of one run. The walk records directories and
 * links directly, but only posts a job for each regular file. Jobs never touch the contents; they
 * return their entry through a future, and collectHashes merges the entries afterwards, so the
 * contents need no lock. A failure marks the contents invalid and ends the walk, yet the jobs
 * already posted are still collected.
 */
#include "updating/installation/InstallationInspection.h"

#include "filesystem/base_filesystem.h"
#include "filesystem/recursive_directory_iterator.h"
#include "updating/installation/Sha1Cacher.h"
#include "utils/logging/LogMessage.h"
#include "utils/threadpool/Executer.h"

#include <exception>
#include <future>
#include <utility>
#include <vector>

#undef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE "InstallationInspection"

namespace updating {

namespace {

using orvane::filesystem::file_type;
using orvane::filesystem::get_filesystem;
using orvane::filesystem::path;
using HashResult = std::pair<path, FileEntry>;

constexpr int kHashThreads = 8;

// Holds references to the cacher and to the caller's error code, so both must outlive it. Jobs on
// the pool use the cacher too, from several threads at once.
struct Inspection {
    Inspection(Sha1Cacher& c, std::error_code& e) : cacher(c), ec(e) {}

    Sha1Cacher& cacher;
    std::error_code& ec;
    ReleaseContents contents;
    threadpool::Executer pool{"sha1_worker", kHashThreads};
    std::vector<std::future<HashResult>> hashes;
};

// Runs on a pool thread. The size is the one the walk read, not one taken at hashing time. A
// missing hash is logged and gives an entry with an empty sha1, without making the contents
// invalid.
HashResult hashFile(Sha1Cacher& cacher, std::uint64_t size, std::uint32_t permissions, const path& full,
                    const path& relative) {
    std::optional<std::string> hash = cacher.get(full, relative);
    if (!hash) LOGGING_LOG(Error) << "couldn't get file hash for " << full;
    return {relative, FileEntry{hash ? std::move(*hash) : std::string(), permissions == 1, size}};
}

bool inspectPath(Inspection& work, const path& relative, const path& full) {
    auto& fs = get_filesystem();
    const orvane::filesystem::file_status status = fs.symlink_status(full, work.ec);
    // A missing path can be reported as a file type with no error set. Giving it an error here
    // sends it through the branch below, so the caller sees a reason in ec.
    if (status.type == file_type::not_found) work.ec = std::make_error_code(std::errc::no_such_file_or_directory);
    if (work.ec) {
        LOGGING_LOG(Error) << "symlink_status failed with path " << full << " error: " << work.ec.message();
        return false;
    }
    switch (status.type) {
    case file_type::directory:
        work.contents.directories.insert(relative);
        return true;
    case file_type::regular: {
        const std::uint64_t size = fs.file_size(full, work.ec);
        if (work.ec) {
            LOGGING_LOG(Error) << "file_size failed with path " << full << " error: " << work.ec.message();
            return false;
        }
        // The job captures a pointer and copies of both paths, because the references passed to
        // this function refer to locals of the walk that are gone by the time a worker runs it.
        Sha1Cacher* cacher = &work.cacher;
        const std::uint32_t permissions = status.permissions;
        work.hashes.push_back(
            work.pool.post([cacher, size, permissions, full,
                            relative] { return hashFile(*cacher, size, permissions, full, relative); },
                           static_cast<std::int64_t>(size)));
        return true;
    }
    case file_type::symlink: {
        path target = fs.read_symlink(full, work.ec);
        if (work.ec) {
            LOGGING_LOG(Error) << "read_symlink failed with path " << full << " error: " << work.ec.message();
            return false;
        }
        work.contents.links.insert_or_assign(relative, std::move(target));
        return true;
    }
    default:
        LOGGING_LOG(Error) << full << " is something we can't handle yet\n";
        return false;
    }
}

// Drops as many leading components as the folder has: folder a/b and entry a/b/c/d give c/d. The
// components are counted, not compared, so the entry must really lie below the folder. The minimum
// keeps the start within range for an entry shorter than the folder.
path relativeTo(const path& folder, const path& entry) {
    if (folder.components.empty()) return entry;
    path relative;
    const auto skip = std::min(folder.components.size(), entry.components.size());
    relative.components.assign(entry.components.begin() + static_cast<std::ptrdiff_t>(skip), entry.components.end());
    return relative;
}

// False, logged, once the walk has gone past a limit.
bool withinLimits(const path& folder, const path& relative, std::size_t entries, const InspectionLimits& limits) {
    // The limit itself is still allowed: with 250000, the 250001st entry stops the walk. The
    // folder being inspected is not counted.
    if (entries > limits.maxEntries) {
        LOGGING_LOG(Error) << "Stopped inspecting " << folder << ": more than " << limits.maxEntries << " entries";
        return false;
    }
    if (relative.components.size() > limits.maxDepth) {
        LOGGING_LOG(Error) << "Stopped inspecting " << folder << ": " << relative << " lies deeper than "
                           << limits.maxDepth << " folders";
        return false;
    }
    return true;
}

// If opening the folder fails and leaves the iterator at its end, the loop is skipped and the
// caller's check of ec catches the error.
void walk(Inspection& work, const path& folder, const InspectionLimits& limits) {
    orvane::filesystem::recursive_directory_iterator it(folder, work.ec);
    std::size_t entries = 0;
    while (!it.at_end()) {
        const path entry = *it;
        if (work.ec) {
            LOGGING_LOG(Error) << "Error while iterating:" << work.ec.message();
            work.contents.valid = false;
            return;
        }
        const path relative = relativeTo(folder, entry);
        // Checked before the entry is inspected, so the one that breaks a limit is neither
        // recorded nor hashed.
        if (!withinLimits(folder, relative, ++entries, limits)) {
            work.contents.valid = false;
            return;
        }
        path full = folder;
        full /= relative;
        if (!inspectPath(work, relative, full)) {
            work.contents.valid = false;
            return;
        }
        it.increment();
    }
}

void collectHashes(Inspection& work) {
    for (auto& future : work.hashes) {
        try {
            // Blocks until the job is done and rethrows what it threw. In that case the file gets
            // no entry and the contents become invalid, but the loop goes on to the remaining
            // futures.
            HashResult result = future.get();
            work.contents.files.insert_or_assign(std::move(result.first), std::move(result.second));
        } catch (const std::exception& error) {
            LOGGING_LOG(Error) << "Hashing failed: " << error.what();
            work.contents.valid = false;
        }
    }
    work.hashes.clear();
}

}  // namespace

ReleaseContents fromInspectedFolderInternal(const path& folder, Sha1Cacher& cacher, std::error_code& ec,
                                            const InspectionLimits& limits) {
    ec.clear();
    Inspection work(cacher, ec);
    work.contents.valid = true;
    const orvane::filesystem::file_status root = get_filesystem().symlink_status(folder, ec);
    // An error from this first look is dropped on purpose: inspectPath asks for the same status
    // again and logs and reports the failure itself.
    ec.clear();
    if (root.type == file_type::symlink) {
        // Walking through it would inspect (and let a plan change) whatever the link points at.
        LOGGING_LOG(Error) << folder << " is a symbolic link; inspect the folder it names instead";
        work.contents.valid = false;
    } else if (!inspectPath(work, path(), folder)) {
        work.contents.valid = false;
    } else {
        walk(work, folder, limits);
    }
    // Needed for errors that ended the walk without entering its loop; after other failures it
    // only adds the folder's name to the log.
    if (ec) {
        LOGGING_LOG(Error) << "Failed to iterate over the " << folder << " directory: " << ec.message();
        work.contents.valid = false;
    }
    // Runs after a failed walk as well, since posted jobs still use the cacher, and must come
    // before the contents are moved out.
    collectHashes(work);
    return std::move(work.contents);
}

ReleaseContents fromInspectedFolder(const path& folder, std::error_code& ec) {
    // Declared here so that it outlives the inspection and its jobs.
    Sha1Cacher cacher;
    return fromInspectedFolderInternal(folder, cacher, ec);
}

ReleaseContents fromInspectedFolder(const path& folder, const path& cacheFile, std::error_code& ec) {
    Sha1Cacher cacher(cacheFile);
    return fromInspectedFolderInternal(folder, cacher, ec);
}

}  // namespace updating
