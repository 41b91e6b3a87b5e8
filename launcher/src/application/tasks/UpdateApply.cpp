/*
 * Applies an update plan to the component folder by renames that can be undone. applyKeepingAside
 * fills a work folder W inside the target with the new entries n<i>, then makes step i with a
 * rename that places n<i> or moves an old entry out to o<i>. The journal in the staging folder
 * goes from Preparing through Applying to Committed, and each state is saved before the work that
 * relies on it. undoRun tells from the names left in W how far a run got; it serves both a run
 * that fails and recoverInterruptedUpdate, which settles a run that was stopped.
 */
#include "application/tasks/UpdateApply.h"

#include "application/tasks/TargetPaths.h"
#include "application/tasks/UpdateJournal.h"
#include "filesystem/atomic_save_file.h"
#include "filesystem/base_filesystem.h"
#include "filesystem/containment.h"
#include "filesystem/directory_tree.h"
#include "filesystem/file_utils.h"
#include "utils/logging/LogMessage.h"
#include "utils/sentry/BreadcrumbLog.h"

#include <cerrno>
#include <map>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

#undef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE "Updating"

namespace fs = orvane::filesystem;
using updating::OperationType;
using updating::UpdateOperation;
using Step = UpdateJournal::Step;

namespace {

// The most a journal may hold: a plan of a few hundred thousand entries.
constexpr std::uint64_t kMaxJournalBytes = std::uint64_t{256} << 20;
// The numbers 0 to 999 are tried before chooseWorkName gives up with file_exists.
constexpr int kWorkNames = 1000;

// These steps move n<i> into the target, and undoSteps moves the entry back to n<i>.
bool placesSomething(OperationType type) {
    return type == OperationType::CopyFile || type == OperationType::Decompress || type == OperationType::Mklink ||
           type == OperationType::Mkdir;
}

// These steps move an entry out of the target to o<i>, and undoSteps moves it back. SetPermissions
// is in neither group, since it moves nothing.
bool takesAway(OperationType type) {
    return type == OperationType::DeleteFile || type == OperationType::Rmdir;
}

// The index is the step's position in journal.steps. The steps must therefore keep one order from
// filling W to undoing, also when the journal is read back after a restart.
fs::path newName(const fs::path& work, std::size_t i) {
    return work / ("n" + std::to_string(i));
}

fs::path oldName(const fs::path& work, std::size_t i) {
    return work / ("o" + std::to_string(i));
}

// lstat: true when something stands at p; false when nothing does or the query failed (ec).
bool standsAt(const fs::path& p, fs::file_status& status, std::error_code& ec) {
    status = fs::get_filesystem().symlink_status(p, ec);
    return !ec && !fs::is_missing(status);
}

bool standsAt(const fs::path& p) {
    fs::file_status status;
    std::error_code ec;
    return standsAt(p, status, ec);
}

bool isEmptyFolder(const fs::path& p, std::error_code& ec) {
    auto folder = fs::get_filesystem().open_directory(p, ec);
    if (ec) return false;
    std::string name;
    // next gives false at the end of the folder and also on an error, so only a false result with
    // ec clear means empty.
    const bool any = folder->next(ec, name);
    return !any && !ec;
}

// The journal may be read by a process started in another directory, so a relative target has to
// be made absolute: "b/../c" under "/a" becomes "/a/c". Links are not resolved, because the work
// is done on the text alone.
fs::path absoluteOf(const fs::path& p) {
    if (!p.root.empty()) return p.lexically_normal();
    std::error_code ec;
    fs::path here = fs::get_filesystem().current_path(ec);
    here /= p;
    return here.lexically_normal();
}

// One step of a run and what it needs while W is filled.
struct Planned {
    Step step;
    // Borrowed, like text, from the caller's solution and version list, which must outlive the
    // steps. Null for the files kept aside and for version files.
    const UpdateOperation* operation = nullptr;  // the plan's, for staged files and link texts
    const std::string* text = nullptr;           // a version file's new text
};

// The order is part of the result. Files kept aside are moved away first, so that later steps find
// their places free, and the version files are written last. With 2 files kept aside, 5 operations
// and 1 version text, the steps are numbered 0 to 1, 2 to 6 and 7.
std::vector<Planned> planSteps(const updating::UpdateSolution& solution, const std::vector<fs::path>& keptAside,
                               const std::vector<VersionText>& versions) {
    std::vector<Planned> steps;
    steps.reserve(keptAside.size() + solution.operations.size() + versions.size());
    for (const fs::path& file : keptAside)
        steps.push_back({{OperationType::DeleteFile, file, false}, nullptr, nullptr});
    for (const UpdateOperation& operation : solution.operations) {
        // A link's place is its `from`; its `to` is the link's text.
        const fs::path& place = operation.type == OperationType::Mklink ? operation.from : operation.to;
        steps.push_back({{operation.type, place, operation.executable}, &operation, nullptr});
    }
    for (const VersionText& version : versions)
        steps.push_back({{OperationType::CopyFile, version.file, false}, nullptr, &version.text});
    return steps;
}

// The first free work-folder name that no step uses at the top of the folder.
bool chooseWorkName(const fs::path& target, const std::vector<Planned>& steps, std::string& name,
                    std::error_code& ec) {
    // W stands directly below the target, so only the first component can collide: a step for
    // "bin/x" rules out the name "bin".
    std::set<std::string> used;
    for (const Planned& planned : steps)
        if (!planned.step.to.components.empty()) used.insert(planned.step.to.components.front());
    for (int n = 0; n < kWorkNames; ++n) {
        name = std::string(kWorkFolderPrefix) + std::to_string(n);
        fs::file_status status;
        // A name in use leads to the next number. A false answer from standsAt may also mean that
        // the query failed, so ec is looked at before the name counts as free.
        if (used.count(name) || standsAt(target / name, status, ec)) continue;
        if (ec) return false;
        return true;
    }
    ec = std::make_error_code(std::errc::file_exists);
    return false;
}

bool writeText(const fs::path& file, const std::string& text, std::error_code& ec) {
    // The flush can be deferred because flushTarget syncs the file system before the journal is
    // set to Applying.
    fs::atomic_save_file out(file, true, fs::atomic_save_file::flush::deferred);
    if (out.status == fs::atomic_save_file::open && out.write(text.data(), text.size()) && out.commit()) return true;
    // The fallback makes sure a failure never comes back with an empty error code.
    ec = out.error ? out.error : std::make_error_code(std::errc::io_error);
    return false;
}

// Puts what step i needs into W. `readers` counts the steps still to read each staged file: the
// last one moves it, the others copy it.
bool fillStep(const Planned& planned, const fs::path& placed, std::map<std::string, int>& readers,
              std::error_code& ec) {
    auto& filesystem = fs::get_filesystem();
    const Step& step = planned.step;
    // A version file is a CopyFile step without an operation, so it has to be dealt with before
    // the switch, which reads through that pointer.
    if (planned.text) return writeText(placed, *planned.text, ec);
    switch (step.type) {
    case OperationType::CopyFile:
    case OperationType::Decompress: {
        const UpdateOperation& operation = *planned.operation;
        if (!isStagedName(operation, ec)) return false;
        // With two steps reading one file, the count goes from 2 to 1 and the first copies it; the
        // second brings it to 0 and moves it. Moving it earlier would leave the later step without
        // its source.
        if (--readers[operation.from.string()] > 0) return installStagedFile(operation, placed, ec);
        fs::file_status status;
        if (!standsAt(operation.from, status, ec) || status.type != fs::file_type::regular) {
            // The query can succeed and still find nothing, or something that is not a regular
            // file; ec is then clear and has to be set here.
            if (!ec) ec = std::error_code(fs::is_missing(status) ? ENOENT : EINVAL, std::generic_category());
            return false;
        }
        if (filesystem.rename_exclusive(operation.from, placed, ec))
            return filesystem.set_executable(placed, operation.executable, ec);
        // Another file system: copied, and checked again on the way.
        return ec.value() == EXDEV && installStagedFile(operation, placed, ec);
    }
    case OperationType::Mklink: {
        const fs::path& text = planned.operation->to;
        // A link text that is absolute, empty or holds a NUL is refused while W is being filled,
        // before any step has changed the target.
        if (!text.root.empty() || text.holds_nul() || text.empty()) {
            ec = std::make_error_code(std::errc::invalid_argument);
            return false;
        }
        return filesystem.create_symlink(placed, text, ec);
    }
    case OperationType::Mkdir:
        // An empty path means the target folder itself, which exists already, since W was created
        // in it.
        return step.to.empty() || filesystem.create_directory(placed, ec, false);
    case OperationType::DeleteFile:
    case OperationType::Rmdir:
    case OperationType::SetPermissions:
        return true;
    }
    SENTRY_LOG(Error, Update) << "Unhandled update operation: " << static_cast<int>(step.type) << ". This is a bug!";
    ec = std::make_error_code(std::errc::invalid_argument);
    return false;
}

// Makes step i in the target: one rename that replaces nothing, or a mode change.
bool makeStep(const Step& step, const fs::path& target, const fs::path& work, std::size_t i, std::error_code& ec) {
    auto& filesystem = fs::get_filesystem();
    if (step.type == OperationType::Mkdir && step.to.empty()) return true;  // the folder itself
    // The path is checked anew for each step, because earlier steps may have changed the folders
    // it leads through.
    const fs::path at = fs::join_without_links(filesystem, target, step.to, ec);
    if (ec) return false;
    LOGGING_LOG(Info) << updating::toString(step.type) << "(" << at << (step.executable ? ", executable" : "") << ")";
    fs::file_status status;
    const bool present = standsAt(at, status, ec);
    if (ec) return false;
    switch (step.type) {
    case OperationType::DeleteFile:
        // A file that is already gone counts as deleted. No o<i> is made then, which tells
        // undoSteps that there is nothing to bring back.
        if (!present) return true;
        if (status.type == fs::file_type::directory) {
            ec = std::make_error_code(std::errc::is_a_directory);
            return false;
        }
        return filesystem.rename_exclusive(at, oldName(work, i), ec);
    case OperationType::Rmdir:
        // Unlike DeleteFile, a missing folder is an error here. A folder that still has entries
        // fails with directory_not_empty, so its contents must have been moved away by earlier
        // steps.
        if (!present) ec = std::make_error_code(std::errc::no_such_file_or_directory);
        else if (status.type != fs::file_type::directory) ec = std::make_error_code(std::errc::not_a_directory);
        else if (isEmptyFolder(at, ec)) return filesystem.rename_exclusive(at, oldName(work, i), ec);
        else if (!ec) ec = std::make_error_code(std::errc::directory_not_empty);
        return false;
    case OperationType::Mkdir:
        if (present && status.type == fs::file_type::directory) return true;  // n<i> stays: not placed
        return filesystem.rename_exclusive(newName(work, i), at, ec);
    case OperationType::CopyFile:
    case OperationType::Decompress:
    case OperationType::Mklink:
        // The rename replaces nothing, so a file that gets a new content must first have been
        // moved away, by a DeleteFile step or as a file kept aside.
        return filesystem.rename_exclusive(newName(work, i), at, ec);
    case OperationType::SetPermissions:
        return filesystem.set_executable(at, step.executable, ec);
    }
    ec = std::make_error_code(std::errc::invalid_argument);
    return false;
}

// Undoes every step that was made, last first, reading how far each got from W. True when all
// of them are undone.
bool undoSteps(const UpdateJournal& journal, const fs::path& work) {
    auto& filesystem = fs::get_filesystem();
    bool undone = true;
    // The test compares i and then lowers it, so the body sees size-1 down to 0 without wrapping
    // below zero. Going backwards is needed: a file has to leave a new folder before the folder
    // does, and an old file can return only once the new one has left its place.
    for (std::size_t i = journal.steps.size(); i-- > 0;) {
        const Step& step = journal.steps[i];
        if (step.to.empty()) continue;
        std::error_code ec;
        if (takesAway(step.type)) {
            // No o<i> means that the step was not reached, found nothing to take away, or has been
            // undone already. An undo that was itself stopped can therefore be run again.
            if (!standsAt(oldName(work, i))) continue;
            const fs::path at = fs::join_without_links(filesystem, journal.target, step.to, ec);
            if (!ec) (void)filesystem.rename_exclusive(oldName(work, i), at, ec);
        } else if (placesSomething(step.type)) {
            // n<i> is still in W when the step was not reached, and also when Mkdir found the
            // folder already there; that folder must stay.
            if (standsAt(newName(work, i))) continue;
            const fs::path at = fs::join_without_links(filesystem, journal.target, step.to, ec);
            // The entry goes back to n<i> instead of being deleted, so a repeated undo sees the
            // step as not made.
            if (!ec && standsAt(at)) (void)filesystem.rename_exclusive(at, newName(work, i), ec);
        } else if (step.type == OperationType::SetPermissions) {
            const fs::path at = fs::join_without_links(filesystem, journal.target, step.to, ec);
            fs::file_status status;
            if (!ec && standsAt(at, status, ec) && status.type == fs::file_type::regular)
                (void)filesystem.set_executable(at, !step.executable, ec);
        }
        if (ec) {
            SENTRY_LOG(Error, Update) << "Could not undo " << updating::toString(step.type) << " of " << step.to
                                      << ". Error: " << ec.message();
            // The remaining steps are still undone. The false result makes undoRun keep W and the
            // journal, so that a later start can try again.
            undone = false;
        }
    }
    return undone;
}

// Removes W, then the journal; the journal stays when W cannot be removed.
bool cleanUp(const fs::path& staging, const fs::path& work) {
    // The journal is what names W, so it goes last: if it went first, a stop in between would
    // leave W behind with no record of it.
    std::error_code ec;
    if (!fs::remove_all(fs::get_filesystem(), work, ec) ||
        !fs::remove_if_exists(fs::get_filesystem(), journalFile(staging), ec)) {
        SENTRY_LOG(Error, Update) << "Could not remove " << work << " after the update. Error: " << ec.message();
        return false;
    }
    return true;
}

// Brings the target back to what it held before the run the journal records.
bool undoRun(const UpdateJournal& journal, const fs::path& staging) {
    const fs::path work = journal.target / journal.work;
    // In the Preparing state no step has been made in the target, so removing W is enough.
    if (journal.state == UpdateJournal::State::Applying && !undoSteps(journal, work)) return false;
    return cleanUp(staging, work);
}

// The result of a failed run: the previous version may start again only when it is whole.
UpdateResult undone(bool whole, const fs::path& target) {
    if (!whole) return UpdateResult::ApplyFailed;
    SENTRY_LOG(Warning, Update) << "The update was undone; " << target << " holds the previous version.";
    return UpdateResult::PreparationFailed;
}

bool flushTarget(const fs::path& target, std::error_code& ec) {
    return fs::get_filesystem().sync_filesystem(target, ec);
}

}  // namespace

UpdateResult applyKeepingAside(const updating::UpdateSolution& solution, const fs::path& target,
                               const fs::path& staging, const std::vector<fs::path>& keptAside,
                               const std::vector<VersionText>& versions, AbsoluteProgressInfo& progress) {
    const std::vector<Planned> planned = planSteps(solution, keptAside, versions);
    UpdateJournal journal;
    journal.target = absoluteOf(target);
    journal.steps.reserve(planned.size());
    for (const Planned& step : planned)
        journal.steps.push_back(step.step);

    std::error_code ec;
    // The journal is saved before W exists, so a stop at a later point leaves a record from which
    // W can be found and removed.
    if (!chooseWorkName(journal.target, planned, journal.work, ec) || !saveJournal(staging, journal, ec)) {
        SENTRY_LOG(Error, Update) << "Could not prepare the update of " << target << ". Error: " << ec.message();
        return UpdateResult::PreparationFailed;
    }
    const fs::path work = journal.target / journal.work;
    // When W cannot be made, only the journal is removed; whatever stands at that name does not
    // belong to this run.
    if (!fs::get_filesystem().create_directory(work, ec, false)) {
        SENTRY_LOG(Error, Update) << "Could not create " << work << ". Error: " << ec.message();
        (void)fs::remove_if_exists(fs::get_filesystem(), journalFile(staging), ec);
        return UpdateResult::PreparationFailed;
    }

    // 1. Everything the steps put in place, inside W; the target is otherwise untouched.
    std::map<std::string, int> readers;
    // The count has to be complete before the first step is filled, since fillStep moves a staged
    // file away once it reaches zero. Mklink steps are left out because their `from` is a place in
    // the target.
    for (const Planned& step : planned)
        if (step.operation && (step.step.type == OperationType::CopyFile || step.step.type == OperationType::Decompress))
            ++readers[step.operation->from.string()];
    for (std::size_t i = 0; i < planned.size(); ++i) {
        if (fillStep(planned[i], newName(work, i), readers, ec)) continue;
        logStepFailure(planned[i].step.to, ec);
        // The state is still Preparing, so this removes W, together with the staged files already
        // moved into it, and the journal.
        return undone(undoRun(journal, staging), target);
    }
    // What was put into W must be on the disk before the journal says Applying, because from then
    // on a missing n<i> reads as a step that was made. The comma expression changes the state only
    // after the flush has succeeded.
    if (!flushTarget(journal.target, ec) || !(journal.state = UpdateJournal::State::Applying, saveJournal(staging, journal, ec))) {
        SENTRY_LOG(Error, Update) << "Could not record the update of " << target << ". Error: " << ec.message();
        // No step has been made yet; with the state set back, undoRun leaves the target's entries
        // alone and only cleans up.
        journal.state = UpdateJournal::State::Preparing;
        return undone(undoRun(journal, staging), target);
    }

    // 2. One rename per step; a failure puts back what the earlier ones moved.
    progress.total = static_cast<std::int64_t>(planned.size());
    for (std::size_t i = 0; i < planned.size(); ++i) {
        progress.current = static_cast<std::int64_t>(i);
        // On a failure the undo does not need i: it goes through all the steps and skips those
        // whose names in W show that they were not made.
        if (!makeStep(journal.steps[i], journal.target, work, i, ec)) {
            logStepFailure(journal.steps[i].to, ec);
            return undone(undoRun(journal, staging), target);
        }
        progress.publish();
    }

    // 3. Done once the renames are on the disk and the journal says so.
    journal.state = UpdateJournal::State::Committed;
    // Saving this state is the turning point: a stop before it makes the next start undo the run,
    // a stop after it only leaves W to be removed. The renames are flushed first, so the journal
    // does not claim more than the disk holds.
    if (!flushTarget(journal.target, ec) || !saveJournal(staging, journal, ec)) {
        SENTRY_LOG(Error, Update) << "Could not record the end of the update of " << target
                                  << ". Error: " << ec.message();
        // undoRun takes steps back only in the Applying state; left at Committed, it would delete
        // the old files in W.
        journal.state = UpdateJournal::State::Applying;
        return undone(undoRun(journal, staging), target);
    }
    (void)cleanUp(staging, work);
    // A failed clean-up does not change the result: the target is complete, and while the journal
    // remains, a later recovery removes W.
    return UpdateResult::Success;
}

bool recoverInterruptedUpdate(const fs::path& target, const fs::path& staging) {
    auto& filesystem = fs::get_filesystem();
    std::error_code ec;
    const fs::path file = journalFile(staging);
    fs::file_status status;
    if (!standsAt(file, status, ec)) return true;  // no journal, or no folder of ours to hold one

    // Only a journal in this user's own staging folder is trusted.
    struct stat folder {};
    const std::string folderName = staging.string();
    if (::lstat(folderName.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode) || folder.st_uid != ::geteuid() ||
        (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0 || status.type != fs::file_type::regular) {
        SENTRY_LOG(Warning, Update) << "Ignoring the update journal " << file << ": not in a folder of this user alone";
        return true;
    }
    std::string text;
    const std::uint64_t size = filesystem.file_size(file, ec);
    std::optional<UpdateJournal> journal;
    // The size is tested before the read, so a file above the limit of 268435456 bytes is not
    // loaded into memory.
    if (!ec && size <= kMaxJournalBytes && fs::read_file(file, text, ec)) journal = parseJournal(text);
    if (!journal) {
        SENTRY_LOG(Error, Update) << "The update journal " << file << " cannot be read; it is removed.";
        (void)fs::remove_if_exists(filesystem, file, ec);
        return true;
    }
    // Only this user wrote it: a run into another folder (another "--launcherComponentDir") is
    // made whole too, but what becomes of it does not hold back this one.
    const bool ours = journal->target == absoluteOf(target);
    // The target already holds the new version, so only W and the journal are left to remove, and
    // a failure to do so does not hold back the start.
    if (journal->state == UpdateJournal::State::Committed) {
        SENTRY_LOG(Info, Update) << "Finishing the interrupted update of " << journal->target;
        (void)cleanUp(staging, journal->target / journal->work);
        return true;
    }
    SENTRY_LOG(Warning, Update) << "Undoing the interrupted update of " << journal->target;
    // Preparing and Applying both end up here; undoRun tells them apart and takes steps back only
    // for the second.
    if (undoRun(*journal, staging)) return true;
    SENTRY_LOG(Error, Update) << "The interrupted update of " << journal->target << " could not be undone.";
    return !ours;
}
