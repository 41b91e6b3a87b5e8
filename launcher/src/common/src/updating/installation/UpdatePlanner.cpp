/*
 * Compares two folder descriptions and turns their differences into downloads and ordered
 * operations. The comparison collects pointers into both descriptions, the groups are then sorted
 * while an index of the download sources is built beside them, and finally the output lists are
 * filled by position. Both descriptions must therefore stay unchanged for the whole call. The sort
 * has to be finished before contents are matched to sources, because later arrays refer to added
 * files by their position.
 */
#include "updating/installation/UpdatePlanner.h"

#include "updating/installation/DownloadIndex.h"
#include "updating/installation/ParallelChunks.h"
#include "updating/installation/PathOrder.h"
#include "updating/shared/PackageSafety.h"
#include "utils/logging/LogMessage.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <future>
#include <optional>
#include <vector>

#undef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE "UpdatePlanner"

namespace updating {

namespace {

using orvane::filesystem::path;

// Calls onlyA, onlyB or both for each key of two maps or sets ordered by PathLess.
template <class A, class B, class OnlyA, class OnlyB, class Both>
void walkTogether(const A& a, const B& b, OnlyA onlyA, OnlyB onlyB, Both both) {
    // A merge in one pass over both ranges. With keys a, c on one side and b, c on the other it
    // calls onlyA(a), onlyB(b), both(c). It relies on both ranges being sorted by this same order;
    // otherwise equal keys could pass each other and be reported as one removal and one addition.
    const PathLess less;
    auto x = a.begin();
    auto y = b.begin();
    // Iterating a set gives the path itself, iterating a map gives a pair whose first member is
    // the path.
    const auto keyOf = [](const auto& it) -> const path& {
        if constexpr (std::is_same_v<std::decay_t<decltype(*it)>, path>)
            return *it;
        else
            return it->first;
    };
    while (x != a.end() || y != b.end()) {
        // The end tests come first because keyOf dereferences its iterator. If y is at its end,
        // the loop condition guarantees that x is not.
        if (y == b.end() || (x != a.end() && less(keyOf(x), keyOf(y)))) {
            onlyA(x++);
        } else if (x == a.end() || less(keyOf(y), keyOf(x))) {
            onlyB(y++);
        } else {
            both(x++, y++);
        }
    }
}

// Whether p, or a folder above it, is a file or link of the target.
bool underTargetEntry(const path& p, const ReleaseContents& target) {
    // Tries the path one component longer each time: for lib/x/y it looks up lib, lib/x and
    // lib/x/y. A path without components, the component folder itself, gives false.
    path at;
    at.root = p.root;
    for (const std::string& component : p.components) {
        at.components.push_back(component);
        if (target.files.count(at) || target.links.count(at)) return true;
    }
    return false;
}

// For a partial package set: an unlisted entry is removed only when the target needs its place.
bool standsInTheWay(const path& p, bool isFolder, const ReleaseContents& target) {
    // A folder gets here only when the target has no folder of that name, so this lookup matters
    // for files and links alone. For example, a file named lib must go when the target wants a
    // folder lib.
    if (!isFolder && target.directories.count(p)) return true;
    return underTargetEntry(p, target);
}

// What differs, each group sorted into the order it is applied in.
struct Plan {
    // The groups hold pointers to keys and entries of the two descriptions, not copies. Removals
    // point into the current one, additions and flag changes into the target. The number beside a
    // file to remove is its present size.
    std::vector<std::pair<const path*, std::uint64_t>> filesToRemove;
    std::vector<const path*> linksToRemove;
    std::vector<const path*> directoriesToRemove;
    std::vector<const path*> directoriesToCreate;
    std::vector<std::pair<const path*, const FileEntry*>> filesToAdd;
    std::vector<std::pair<const path*, const path*>> linksToAdd;
    std::vector<std::pair<const path*, bool>> filesToReflag;

    void addFile(const path& file, const FileEntry& entry) { filesToAdd.emplace_back(&file, &entry); }
};

Plan compare(const ReleaseContents& current, const ReleaseContents& target, PackageSet packages) {
    Plan plan;
    const bool removeUnlisted = packages == PackageSet::Complete;
    walkTogether(
        current.files, target.files,
        [&](auto it) {
            if (removeUnlisted || standsInTheWay(it->first, false, target))
                plan.filesToRemove.emplace_back(&it->first, it->second.size);
        },
        [&](auto it) { plan.addFile(it->first, it->second); },
        [&](auto now, auto wanted) {
            // A file made anew gets its executable flag along with its content, so a separate flag
            // operation is planned only when the hashes agree. A file recorded with an empty hash
            // differs from any 40-digit one and is replaced.
            if (now->second.sha1 != wanted->second.sha1) {
                plan.filesToRemove.emplace_back(&now->first, now->second.size);
                plan.addFile(wanted->first, wanted->second);
            } else if (now->second.executable != wanted->second.executable) {
                plan.filesToReflag.emplace_back(&wanted->first, wanted->second.executable);
            }
        });
    walkTogether(
        current.links, target.links,
        [&](auto it) {
            if (removeUnlisted || standsInTheWay(it->first, false, target)) plan.linksToRemove.push_back(&it->first);
        },
        [&](auto it) { plan.linksToAdd.emplace_back(&it->first, &it->second); },
        [&](auto now, auto wanted) {
            // Only the stored target text counts; what the link leads to is not looked at.
            if (now->second.compare(wanted->second) == 0) return;
            plan.linksToRemove.push_back(&now->first);
            plan.linksToAdd.emplace_back(&wanted->first, &wanted->second);
        });
    // A folder has nothing but its path to compare, so one present on both sides needs no
    // operation.
    walkTogether(
        current.directories, target.directories,
        [&](auto it) {
            if (removeUnlisted || standsInTheWay(*it, true, target)) plan.directoriesToRemove.push_back(&*it);
        },
        [&](auto it) { plan.directoriesToCreate.push_back(&*it); }, [](auto, auto) {});
    return plan;
}

// Sorts each group on a thread of its own where there are threads.
void sortPlan(Plan& plan, ParallelChunks& parallel) {
    const auto first = [](const auto& item) -> const path& { return *item.first; };
    const auto itself = [](const path* p) -> const path& { return *p; };
    // Each task sorts a different vector, so they need no lock. Folders are removed deepest first
    // because a parent can go only once it is empty, and created shallowest first because a child
    // needs its parent.
    std::future<void> sorted[] = {
        parallel.start([&] { sortByPath(plan.filesToRemove, first); }),
        parallel.start([&] { sortByPath(plan.linksToRemove, itself); }),
        parallel.start([&] { sortByPath(plan.directoriesToRemove, itself, DepthOrder::DeepFirst); }),
        parallel.start([&] { sortByPath(plan.directoriesToCreate, itself, DepthOrder::ShallowFirst); }),
        parallel.start([&] { sortByPath(plan.linksToAdd, first); }),
        parallel.start([&] { sortByPath(plan.filesToReflag, first); }),
    };
    sortByPath(plan.filesToAdd, first, DepthOrder::Ignored, &parallel);
    // get() waits for the task and rethrows an exception it ended with, so a failed sort cannot
    // pass as a finished one.
    for (std::future<void>& group : sorted)
        group.get();
}

// Fewer items than this per thread are not worth a thread.
constexpr std::size_t kItemsPerThread = 8192;

path stagingFileOf(const path& staging, const std::string& sha1) {
    // One component: the hash was checked to be 40 hex digits.
    path file;
    // Copying with assign into the reserved room keeps space for the extra component, so the
    // push_back needs no second allocation.
    file.root = staging.root;
    file.components.reserve(staging.components.size() + 1);
    file.components.assign(staging.components.begin(), staging.components.end());
    file.components.push_back(sha1);
    return file;
}

// The operations of a plan in the order they are applied, each made from its index alone so
// that threads can make them side by side.
class Operations {
public:
    // Only references and the index pointer are kept, so the arguments must outlive this object.
    // The index may be null when no file is added, since at() reads it only for added files.
    Operations(const Plan& plan, const path& staging, const DownloadIndex* index,
               const std::vector<std::size_t>& contentOfAdd)
        : plan_(plan), staging_(staging), index_(index), contentOfAdd_(contentOfAdd) {
        // ends_ holds running totals. Group sizes 2, 0, 1, 0, 3, 0, 1 give 2, 2, 3, 3, 6, 6, 7,
        // and the last total is the number of operations.
        std::size_t end = 0;
        // The order of this list is the order of application and must match the case numbers in
        // at().
        for (const std::size_t size : {plan.filesToRemove.size(), plan.linksToRemove.size(),
                                       plan.directoriesToRemove.size(), plan.directoriesToCreate.size(),
                                       plan.filesToAdd.size(), plan.linksToAdd.size(), plan.filesToReflag.size()})
            ends_.push_back(end += size);
    }

    std::size_t size() const { return ends_.back(); }

    UpdateOperation at(std::size_t i) const {
        std::size_t group = 0;
        // Finds the first group whose end lies beyond i, which also skips empty groups. With the
        // totals 2, 2, 3, 3, 6, 6, 7, i = 4 lands in group 4 with k = 4 - 3 = 1. i must be below
        // size(), or the loop would run past the last total.
        while (i >= ends_[group])
            ++group;
        const std::size_t k = i - (group == 0 ? 0 : ends_[group - 1]);
        switch (group) {
        case 0:
            return UpdateOperation::deleteFile(*plan_.filesToRemove[k].first, plan_.filesToRemove[k].second);
        case 1:
            return UpdateOperation::deleteFile(*plan_.linksToRemove[k], UpdateOperation::kEntrySize);
        case 2:
            return UpdateOperation::rmdir(*plan_.directoriesToRemove[k]);
        case 3:
            return UpdateOperation::mkdir(*plan_.directoriesToCreate[k]);
        case 4: {
            const auto& [file, entry] = plan_.filesToAdd[k];
            const std::size_t content = contentOfAdd_[k];
            path from = stagingFileOf(staging_, entry->sha1);
            // kNone is ruled out before the index is asked, as it is no valid position. A content
            // without a source has no entry among the downloads and becomes a CopyFile.
            if (content != DownloadIndex::kNone && index_->source(content).compression == CompressionType::Lzma)
                return UpdateOperation::decompress(std::move(from), *file, entry->executable, entry->sha1, entry->size);
            return UpdateOperation::copyFile(std::move(from), *file, entry->executable, entry->sha1, entry->size);
        }
        case 5:
            return UpdateOperation::mklink(*plan_.linksToAdd[k].first, *plan_.linksToAdd[k].second);
        default:
            return UpdateOperation::setPermissions(*plan_.filesToReflag[k].first, plan_.filesToReflag[k].second);
        }
    }

private:
    const Plan& plan_;
    const path& staging_;
    const DownloadIndex* index_;
    const std::vector<std::size_t>& contentOfAdd_;
    std::vector<std::size_t> ends_;
};

}  // namespace

UpdateSolution computeUpdateSolution(const path& staging, const ReleaseContents& current, const ReleaseContents& target,
                                     PackageSet packages) {
    UpdateSolution solution;
    // A description marked invalid may be incomplete, for instance from a walk that stopped early,
    // and comparing it would plan wrong removals and additions.
    if (!current.valid || !target.valid) {
        solution.valid = false;
        return solution;
    }
    Plan plan = compare(current, target, packages);
    // A reference to the vector that sortPlan rearranges, so positions in it have a lasting
    // meaning only after that call.
    const auto& adds = plan.filesToAdd;
    // Declared before the threads, so that they outlive any task even when one fails.
    std::optional<DownloadIndex> index;
    std::vector<std::size_t> contentOfAdd(adds.size(), DownloadIndex::kNone);
    std::vector<std::size_t> firstReaders;
    ParallelChunks parallel(std::max({adds.size(), plan.filesToRemove.size(), plan.directoriesToCreate.size()}),
                            kItemsPerThread);
    std::future<void> indexed;
    // The index reads only target.sources, which the sorting does not touch, so both can run at
    // once.
    if (!adds.empty()) indexed = parallel.start([&] { index.emplace(target.sources); });
    sortPlan(plan, parallel);

    // Each content is downloaded once, listed where a file first reads it.
    if (!adds.empty()) {
        // The index may not be used before this point; get() also passes on an exception from
        // building it.
        indexed.get();
        // The value adds.size() means that no invalid hash was found. Keeping the lowest position
        // makes the log name the same file whichever thread gets there first.
        std::atomic<std::size_t> firstInvalid{adds.size()};  // in path order, as the files now are
        parallel.forEach(adds.size(), [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                const std::string& sha1 = adds[i].second->sha1;
                if (remote::isSha1Text(sha1)) {
                    // Each thread writes only the elements of its own range, so no lock is needed.
                    contentOfAdd[i] = index->find(sha1);
                    continue;
                }
                // Lowers the shared position to i unless it is already lower. With 12 stored, i =
                // 5 replaces it and i = 40 ends the loop; a failed exchange reloads `seen` and
                // tries again.
                for (std::size_t seen = firstInvalid.load(); i < seen && !firstInvalid.compare_exchange_weak(seen, i);)
                    ;
                return;  // nothing later in this chunk can come first
            }
        });
        if (firstInvalid.load() < adds.size()) {
            LOGGING_LOG(Error) << "Refusing to plan: the content of " << *adds[firstInvalid.load()].first
                               << " has no valid SHA-1";
            solution.valid = false;
            return solution;
        }
        // Filled on one thread, because neighbouring elements of vector<bool> share storage. If
        // three added files have contents 0, 1 and 0, firstReaders becomes 0, 1.
        std::vector<bool> listed(index->size());
        for (std::size_t i = 0; i < adds.size(); ++i) {
            const std::size_t content = contentOfAdd[i];
            if (content == DownloadIndex::kNone || listed[content]) continue;
            listed[content] = true;
            firstReaders.push_back(i);
        }
    }

    const Operations operations(plan, staging, index ? &*index : nullptr, contentOfAdd);
    // The two lists are separate members, so they can be resized side by side. Both must have
    // their final length before threads assign elements by position.
    std::future<void> sized = parallel.start([&] { solution.downloads.resize(firstReaders.size()); });
    solution.operations.resize(operations.size());
    sized.get();
    parallel.forEach(operations.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            solution.operations[i] = operations.at(i);
    });
    // firstReaders has entries only when the index was built, so the index is present wherever the
    // body reads it.
    parallel.forEach(firstReaders.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            const std::string& sha1 = adds[firstReaders[i]].second->sha1;
            solution.downloads[i] =
                FileDownload(sha1, index->source(contentOfAdd[firstReaders[i]]), stagingFileOf(staging, sha1));
            // Taken from the target's entry, because the source knows only the size of the bytes
            // at its URL.
            solution.downloads[i].contentSize = adds[firstReaders[i]].second->size;
        }
    });
    return solution;
}

}  // namespace updating
