/*
 * Carries an update from the release packages to the finished folder. run passes through fixed
 * stages: recovery of an interrupted run, the wanted contents, inspection and planning, downloads
 * into staging, the apply stage and the clean-up; a failure in any stage before the clean-up ends
 * the run with an UpdateResult. The planned steps start only after all downloads are staged and
 * checked. runUpdate and applyUpdate both wrap run and differ in whether version files are
 * written. executeOperation makes a single planned step, and applyOperations makes a list of them
 * in order.
 */
#include "application/tasks/Updating.h"

#include "application/tasks/StagingFolder.h"
#include "application/tasks/TargetPaths.h"
#include "application/tasks/UpdateApply.h"
#include "application/tasks/UpdateDownloads.h"
#include "filesystem/atomic_save_file.h"
#include "filesystem/base_filesystem.h"
#include "filesystem/checked_copy.h"
#include "filesystem/containment.h"
#include "filesystem/directory_tree.h"
#include "net/NetQueue.h"
#include "net/NetRequest.h"
#include "updating/installation/InstallationInspection.h"
#include "updating/installation/UpdatePlanner.h"
#include "updating/shared/PackageSafety.h"
#include "utils/logging/LogMessage.h"
#include "utils/lzma/LzmaFile.h"
#include "utils/sentry/BreadcrumbLog.h"
#include "utils/sha1/SHA1.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <optional>

#undef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE "Updating"

namespace {

namespace fs = orvane::filesystem;
using updating::OperationType;
using updating::UpdateOperation;

// An empty function means that the run cannot be aborted.
bool aborted(const std::function<bool()>& shouldAbort) {
    return shouldAbort && shouldAbort();
}

// Gives a stage its share of the whole bar. run uses 0 to 5 for the manifests, 5 to 85 for the
// downloads and 85 to 100 for the apply stage; each offset is the sum of the scales before it, so
// changing one scale moves the stages after it.
AbsoluteProgressInfo stage(double offset, double scale, const updating::UpdateCallbacks& callbacks) {
    AbsoluteProgressInfo info;
    info.offset = offset;
    info.scale = scale;
    info.report = callbacks.progress;
    return info;
}

// Both components install into one folder: only a run holding both may remove what no package lists.
updating::PackageSet packageSetOf(const std::vector<UpdateEntry>& entries) {
    bool bootstrap = false;
    bool core = false;
    for (const UpdateEntry& entry : entries) {
        bootstrap = bootstrap || entry.component == UpdateEntry::Component::Bootstrap;
        core = core || entry.component == UpdateEntry::Component::Core;
    }
    // Two entries of the same component still give Partial; both kinds must be present.
    return bootstrap && core ? updating::PackageSet::Complete : updating::PackageSet::Partial;
}

// The new text of every version file inside the target (relative to it), in the order of the
// entries; those outside it are left out.
std::vector<VersionText> versionTextsInside(const fs::path& target, const std::vector<UpdateEntry>& entries) {
    std::vector<VersionText> texts;
    for (const UpdateEntry& entry : entries)
        if (entry.versionFile)
            if (auto relative = fs::relative_below(target, *entry.versionFile)) texts.push_back({*relative, entry.version});
    return texts;
}

// Their files.
std::vector<fs::path> versionFilesInside(const fs::path& target, const std::vector<UpdateEntry>& entries) {
    std::vector<fs::path> inside;
    // The loop keeps the temporary vector alive until it ends, so the paths can be moved out of
    // it. Building on versionTextsInside keeps the files hidden from the plan equal to the files
    // that get a new text.
    for (VersionText& version : versionTextsInside(target, entries))
        inside.push_back(std::move(version.file));
    return inside;
}

// An interrupted update must be seen as not current at the next start: the old version files go
// before the first file operation.
bool removeVersionFiles(const std::vector<UpdateEntry>& entries) {
    auto& filesystem = fs::get_filesystem();
    for (const UpdateEntry& entry : entries) {
        if (!entry.versionFile) continue;
        std::error_code ec;
        // The first failure ends the loop. Version files removed before it stay removed, so those
        // components no longer count as current.
        if (!fs::remove_if_exists(filesystem, *entry.versionFile, ec)) {
            SENTRY_LOG(Error, Update) << "Could not remove the version file " << *entry.versionFile
                                      << " before updating. Error: " << ec.message();
            return false;
        }
    }
    return true;
}

// Makes the target folder, inspects it, readies the staging folder and computes the plan, in that
// order. A true return only says that the plan was computed: the caller must still look at
// solution.valid. The ownFiles are relative to the target, like the keys of the inspected files
// they are erased from.
bool prepare(const fs::path& target, const fs::path& staging, const std::function<bool()>& shouldAbort,
             const updating::ReleaseContents& wanted, updating::UpdateSolution& solution, updating::PackageSet packages,
             const std::vector<fs::path>& ownFiles) {
    auto& filesystem = fs::get_filesystem();
    std::error_code ec;
    SENTRY_LOG(Info, Update) << "Target path: " << target;
    if (!fs::create_directories(filesystem, target, ec)) {
        SENTRY_LOG(Error, Update) << target << " could not be created as a directory. Error: " << ec.message();
        return false;
    }
    updating::ReleaseContents inspected = updating::fromInspectedFolder(target, ec);
    if (!inspected.valid) {
        SENTRY_LOG(Error, Update) << "Inspection of " << target << " failed. Error: " << ec.message();
        return false;
    }
    // The version files are the run's own records, not part of any release.
    for (const fs::path& own : ownFiles)
        inspected.files.erase(own);

    SENTRY_LOG(Info, Update) << "Staging path: " << staging;
    // Tested before prepareStagingFolder touches the folder. run deletes the whole staging tree at
    // its end, which would take target files along if one folder lay inside the other.
    if (fs::overlaps(target, staging)) {
        SENTRY_LOG(Error, Update) << "Staging folder " << staging << " refused: it overlaps the target folder "
                                  << target;
        return false;
    }
    if (!prepareStagingFolder(staging, ec)) return false;
    if (aborted(shouldAbort)) {
        LOGGING_LOG(Warning) << "User requested to abort update after preparing for update";
        return false;
    }
    // The staging folder goes into the plan because the steps that install content name their
    // source file there.
    solution = updating::computeUpdateSolution(staging, inspected, wanted, packages);
    if (aborted(shouldAbort)) {
        LOGGING_LOG(Warning) << "User requested to abort update after computing update";
        return false;
    }
    return true;
}

}  // namespace

bool prepareUpdate(const fs::path& target, const fs::path& staging, const std::function<bool()>& shouldAbort,
                   const updating::ReleaseContents& wanted, updating::UpdateSolution& solution,
                   updating::PackageSet packages) {
    // No own files are passed, so a version file inside the target counts as found content here,
    // and a Complete plan may remove it when no package lists it.
    return prepare(target, staging, shouldAbort, wanted, solution, packages, {});
}

// Makes one step, with ec carrying every expected failure: resolving the path may set it, the
// action is skipped once it is set, and the check after the switch logs it and returns false. This
// is why the results of the calls are cast to void. When resolving failed, the log lines show the
// plain joined path, as the resolved one is not usable.
bool executeOperation(const UpdateOperation& operation, const fs::path& target) {
    auto& filesystem = fs::get_filesystem();
    std::error_code ec;
    fs::path to;
    fs::path from;
    const auto resolveTo = [&] {
        // Mkdir of the folder itself needs nothing; prepareUpdate made it.
        if (operation.type == OperationType::Mkdir && operation.to.empty()) return target;
        return fs::join_without_links(filesystem, target, operation.to, ec);
    };

    switch (operation.type) {
    case OperationType::CopyFile:
        // In CopyFile and Decompress, operation.from names a staged file and is used as it stands;
        // only operation.to is resolved below the target.
        to = resolveTo();
        LOGGING_LOG(Info) << "CopyFile(" << operation.from << ", " << (ec ? target / operation.to.string() : to)
                          << (operation.executable ? ", executable" : "") << ")";
        if (!ec && isStagedName(operation, ec)) (void)installStagedFile(operation, to, ec);
        break;
    case OperationType::DeleteFile:
        to = resolveTo();
        LOGGING_LOG(Info) << "DeleteFile(" << (ec ? target / operation.to.string() : to) << ")";
        if (!ec) (void)fs::remove_if_exists(filesystem, to, ec);
        break;
    case OperationType::Mklink:
        // The roles are turned round here: operation.from is the place of the link inside the
        // target, and operation.to is the text the link will hold. With from "lib/a.so" and to
        // "a.so.1", target/lib/a.so becomes a link to "a.so.1".
        from = fs::join_without_links(filesystem, target, operation.from, ec);
        LOGGING_LOG(Info) << "Mklink(" << (ec ? target / operation.from.string() : from) << ", " << operation.to << ")";
        // The link text is not resolved below the target, so it is checked by itself: it must be
        // relative, not empty and free of NUL bytes.
        if (!ec && (!operation.to.root.empty() || operation.to.holds_nul() || operation.to.empty()))
            ec = std::make_error_code(std::errc::invalid_argument);
        if (!ec) (void)filesystem.create_symlink(from, operation.to, ec);
        break;
    case OperationType::Mkdir:
        to = resolveTo();
        LOGGING_LOG(Info) << "Mkdir(" << (ec ? target / operation.to.string() : to) << ")";
        if (!ec) (void)filesystem.create_directory(to, ec, true);
        break;
    case OperationType::Rmdir:
        to = resolveTo();
        LOGGING_LOG(Info) << "Rmdir(" << (ec ? target / operation.to.string() : to) << ")";
        if (!ec) (void)filesystem.remove_directory(to, ec);
        break;
    case OperationType::SetPermissions:
        to = resolveTo();
        LOGGING_LOG(Info) << "SetPermissions(" << (ec ? target / operation.to.string() : to) << ", "
                          << (operation.executable ? "executable" : "not executable") << ")";
        if (!ec) (void)filesystem.set_executable(to, operation.executable, ec);
        break;
    case OperationType::Decompress: {
        to = resolveTo();
        LOGGING_LOG(Info) << "Decompress(" << operation.from << ", " << (ec ? target / operation.to.string() : to)
                          << (operation.executable ? ", executable" : "") << ")";
        if (!ec && isStagedName(operation, ec)) {
            // decompressFileWithProgress needs a counter for its output. Nothing here reads it,
            // since the apply stage counts whole steps and not bytes.
            std::atomic<size_t> written{0};
            // The output replaces the file only once it is exactly the content the release lists.
            if (util::decompressFileWithProgress(operation.from, to, written, {operation.size, operation.sha1}, ec))
                (void)filesystem.set_executable(to, operation.executable, ec);
        }
        break;
    }
    default:
        // This case returns by itself because ec is still clear: leaving through the check below
        // would report the unknown step as done.
        SENTRY_LOG(Error, Update) << "Unhandled update operation: " << static_cast<int>(operation.type)
                                  << ". This is a bug!";
        return false;
    }
    if (!ec) return true;
    logStepFailure(operation.to, ec);
    return false;
}

// Stops at the first failed step and undoes nothing, so the steps before it stay in place. The
// published position is the index of the step just made: four steps publish 0, 1, 2 and 3 out of
// 4. An empty plan succeeds without publishing.
bool applyOperations(AbsoluteProgressInfo& progress, const updating::UpdateSolution& solution, const fs::path& target) {
    progress.total = static_cast<std::int64_t>(solution.operations.size());
    for (std::size_t i = 0; i < solution.operations.size(); ++i) {
        progress.current = static_cast<std::int64_t>(i);
        if (!executeOperation(solution.operations[i], target)) return false;
        progress.publish();
    }
    return true;
}

bool writeComponentVersion(const fs::path& file, const std::string& text) {
    // Replaced whole, never written through a link at its name.
    fs::atomic_save_file out(file, true);
    if (out.status != fs::atomic_save_file::open) {
        SENTRY_LOG(Error, Update) << "Error opening: " << file << ", Error message: " << out.error.message();
        return false;
    }
    // The text is written as given, with no line end added, so the file holds exactly the version
    // string.
    if (!out.write(text.data(), text.size())) {
        SENTRY_LOG(Error, Update) << "Error writing component version to: " << file << ", "
                                  << "Error message: " << out.error.message();
        return false;
    }
    // The save is complete only after commit, so a failure here counts as much as a failed write.
    if (!out.commit()) {
        SENTRY_LOG(Error, Update) << "Error closing: " << file << ", Error message: " << out.error.message();
        return false;
    }
    return true;
}

// An entry without a version file is logged and skipped and does not fail the run. A failed write
// ends the loop, so the entries after it keep the state they had.
bool writeVersionFile(const std::vector<UpdateEntry>& entries) {
    for (const UpdateEntry& entry : entries) {
        if (!entry.versionFile) {
            SENTRY_LOG(Warning, Update) << "No version file for " << entry.componentName << "; none written.";
            continue;
        }
        SENTRY_LOG(Info, Update) << "Update succeeded, writing version file to: " << *entry.versionFile << " !";
        if (!writeComponentVersion(*entry.versionFile, entry.version)) return false;
    }
    return true;
}

namespace {

// The entries whose version file is not inside the target (or who have none): handled around
// the apply stage, as before.
std::vector<UpdateEntry> entriesWithVersionFileOutside(const fs::path& target, const std::vector<UpdateEntry>& entries) {
    // Uses the same relative_below test as versionTextsInside, so each entry that has a version
    // file falls on exactly one side. Entries without one are kept here so that writeVersionFile
    // can log them; removeVersionFiles skips them.
    std::vector<UpdateEntry> outside;
    for (const UpdateEntry& entry : entries)
        if (!entry.versionFile || !fs::relative_below(target, *entry.versionFile)) outside.push_back(entry);
    return outside;
}

// The whole run; with `withVersions` the version files inside the target are written as the
// apply stage's last steps, so that they change together with the tree.
UpdateResult run(const std::shared_ptr<orvane::net::NetQueue>& queue, const std::vector<UpdateEntry>& entries,
                 const fs::path& target, const fs::path& staging, const updating::UpdateCallbacks& callbacks,
                 bool withVersions, bool& versionsWritten) {
    // Cleared first, so that each early return tells the caller that no version file was written.
    // It is set only after the apply stage succeeded.
    versionsWritten = false;
    const std::function<bool()>& shouldAbort = callbacks.shouldAbort;
    if (aborted(shouldAbort)) {
        LOGGING_LOG(Warning) << "User requested to abort update before it started";
        return UpdateResult::Aborted;
    }
    if (!queue) {
        LOGGING_LOG(Error) << "Invalid NetQueue. Not downloading...";
        return UpdateResult::ManifestFailed;
    }
    // A run stopped earlier is finished or undone before this one looks at the folder.
    if (!recoverInterruptedUpdate(target, staging)) return UpdateResult::PreparationFailed;

    AbsoluteProgressInfo manifestStage = stage(0, 5, callbacks);
    const updating::ReleaseContents wanted = getAllManifests(queue, manifestStage, entries, callbacks);
    if (!wanted.valid) {
        if (aborted(shouldAbort))
            LOGGING_LOG(Warning) << "User requested to abort update after manifest retrieval";
        else
            SENTRY_LOG(Error, Update)
                << "Specified file is not a valid manifest or there was an error while reading the file.";
        // An abort during this stage ends as ManifestFailed too; the log record is what tells the
        // two apart. An abort inside prepare likewise ends as PreparationFailed.
        return UpdateResult::ManifestFailed;
    }

    if (callbacks.status) callbacks.status("Inspecting current version and preparing for update...");
    if (callbacks.progress) callbacks.progress(-1.0);
    updating::UpdateSolution solution;
    // Needed twice: prepare leaves these files out of the inspected contents, and
    // applyKeepingAside receives them again for the apply stage.
    const std::vector<fs::path> ownFiles = versionFilesInside(target, entries);
    if (!prepare(target, staging, shouldAbort, wanted, solution, packageSetOf(entries), ownFiles))
        return UpdateResult::PreparationFailed;
    if (!solution.valid) {
        SENTRY_LOG(Error, Update) << "The update could not be planned.";
        return UpdateResult::PreparationFailed;
    }

    std::vector<OperationData> operations;
    AbsoluteProgressInfo downloadStage = stage(5, 80, callbacks);
    // Nothing was enqueued yet: the requests built so far are dropped unsent.
    if (!buildDownloadOperations(solution, operations, downloadStage)) return UpdateResult::PreparationFailed;
    // Checked before the first request is enqueued, so a lack of room ends the run with nothing to
    // cancel and no file download begun.
    if (!hasRoomToStage(operations, staging)) return UpdateResult::PreparationFailed;

    if (callbacks.status) callbacks.status("Downloading update files...");
    for (OperationData& operation : operations)
        queue->enqueue(operation.request);
    if (aborted(shouldAbort)) {
        // Waits for every completion before returning. The handlers on the worker thread write to
        // operations and downloadStage, which are locals of this function and must outlive them.
        cancelDownloads(operations);
        LOGGING_LOG(Warning) << "User requested to abort update after start downloads";
        return UpdateResult::Aborted;
    }
    // Every content is fetched, decompressed and checked in the staging folder before the first
    // change to the target.
    const UpdateResult downloaded = stageDownloads(operations, shouldAbort);
    if (downloaded != UpdateResult::Success) return downloaded;

    if (callbacks.status) callbacks.status("Updating...");
    // Both lists must be empty. A plan of deletions or permission changes needs no download and
    // still counts as a change, and so does one whose files were all staged by an earlier run.
    const bool nothingChanged = solution.operations.empty() && operations.empty();
    if (!solution.operations.empty()) {
        // Version files outside the folder cannot be kept aside with it: they go first, as before.
        if (!removeVersionFiles(entriesWithVersionFileOutside(target, entries))) return UpdateResult::ApplyFailed;
        // When the plan has no steps this block is skipped, so the old version files outside the
        // target are not removed.
        AbsoluteProgressInfo applyStage = stage(85, 15, callbacks);
        const std::vector<VersionText> versions =
            withVersions ? versionTextsInside(target, entries) : std::vector<VersionText>{};
        // ownFiles is passed in both modes, while versions is empty unless withVersions is set,
        // which leaves the writing to the caller.
        const UpdateResult applied = applyKeepingAside(solution, target, staging, ownFiles, versions, applyStage);
        if (applied != UpdateResult::Success) return applied;
        // Stays false when the plan had no steps, even with withVersions set; applyUpdate then
        // writes all the version files itself.
        versionsWritten = withVersions;
    }

    // Reached for an empty plan too, while every failure has returned before it. The flush puts
    // the line out at once instead of leaving it in the buffer during the clean-up.
    std::cout << "OK\n" << std::flush;

    if (callbacks.status) callbacks.status("Cleaning up...");
    if (callbacks.progress) callbacks.progress(-1.0);
    std::error_code ec;
    // Also removes a journal still lying there, since journalFile places it in the staging folder.
    // A failure does not change the result, because the target is already complete.
    if (!fs::remove_all(fs::get_filesystem(), staging, ec))
        SENTRY_LOG(Info, Update)
            << "Failed to clean up the staging folder... we will proceed anyway, because this is not critical.";
    return nothingChanged ? UpdateResult::NotNeeded : UpdateResult::Success;
}

}  // namespace

// Writes no version files. If the plan had steps, run has already removed those outside the
// target, so the caller has to write them, for example with writeVersionFile.
UpdateResult runUpdate(const std::shared_ptr<orvane::net::NetQueue>& queue, const std::vector<UpdateEntry>& entries,
                       const fs::path& target, const fs::path& staging, const updating::UpdateCallbacks& callbacks) {
    bool versionsWritten = false;
    return run(queue, entries, target, staging, callbacks, false, versionsWritten);
}

UpdateResult applyUpdate(const std::shared_ptr<orvane::net::NetQueue>& queue, const std::vector<UpdateEntry>& entries,
                         const fs::path& target, const fs::path& staging, const updating::UpdateCallbacks& callbacks) {
    bool versionsWritten = false;
    const UpdateResult result = run(queue, entries, target, staging, callbacks, true, versionsWritten);
    // NotNeeded counts as a success here, so the version files are written even when the folder
    // already held the wanted contents.
    if (!isUpdateSuccess(result)) return result;
    // Leaves out what the apply stage has written. With the core's version file inside the target
    // and the bootstrap's outside, only the bootstrap entry remains; after an empty plan both do.
    const std::vector<UpdateEntry> remaining =
        versionsWritten ? entriesWithVersionFileOutside(target, entries) : entries;
    // VersionFileFailed means that the folder has its new contents but a version file could not be
    // written.
    return writeVersionFile(remaining) ? result : UpdateResult::VersionFileFailed;
}
