#include "updating/installation/UpdatePlanner.h"

#include "updating/installation/DownloadIndex.h"
#include "updating/installation/PathOrder.h"
#include "updating/shared/PackageSafety.h"
#include "utils/logging/LogMessage.h"

#include <cstddef>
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
    const PathLess less;
    auto x = a.begin();
    auto y = b.begin();
    const auto keyOf = [](const auto& it) -> const path& {
        if constexpr (std::is_same_v<std::decay_t<decltype(*it)>, path>)
            return *it;
        else
            return it->first;
    };
    while (x != a.end() || y != b.end()) {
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
    if (!isFolder && target.directories.count(p)) return true;
    return underTargetEntry(p, target);
}

// The operations of each group as the walk finds them (PathLess order), sorted afterwards.
class Plan {
public:
    Plan(const path& staging, const ReleaseContents& target) : staging_(staging), target_(target) {}

    std::vector<UpdateOperation> filesToRemove;
    std::vector<UpdateOperation> linksToRemove;
    std::vector<UpdateOperation> directoriesToRemove;
    std::vector<UpdateOperation> directoriesToCreate;
    std::vector<UpdateOperation> filesToAdd;
    std::vector<std::size_t> contentOfAdd;  // per file to add: its DownloadIndex number or kNone
    std::vector<UpdateOperation> linksToAdd;
    std::vector<UpdateOperation> filesToReflag;
    const path* firstInvalid = nullptr;  // in path order, of the files to add with no valid SHA-1

    const DownloadIndex& index() {
        if (!index_) index_.emplace(target_.sources);
        return *index_;
    }

    void addFile(const path& file, const FileEntry& entry) {
        if (!remote::isSha1Text(entry.sha1)) {
            if (!firstInvalid || file.compare(*firstInvalid) < 0) firstInvalid = &file;
            return;
        }
        if (firstInvalid) return;  // nothing will be planned
        // One component: the hash was checked to be 40 hex digits.
        path stagingFile;
        stagingFile.root = staging_.root;
        stagingFile.components.reserve(staging_.components.size() + 1);
        stagingFile.components.assign(staging_.components.begin(), staging_.components.end());
        stagingFile.components.push_back(entry.sha1);
        const std::size_t content = index().find(entry.sha1);
        if (content != DownloadIndex::kNone && index().source(content).compression == CompressionType::Lzma)
            filesToAdd.push_back(
                UpdateOperation::decompress(std::move(stagingFile), file, entry.executable, entry.sha1, entry.size));
        else
            filesToAdd.push_back(
                UpdateOperation::copyFile(std::move(stagingFile), file, entry.executable, entry.sha1, entry.size));
        contentOfAdd.push_back(content);
    }

private:
    const path& staging_;
    const ReleaseContents& target_;
    std::optional<DownloadIndex> index_;
};

void compare(Plan& plan, const ReleaseContents& current, const ReleaseContents& target, PackageSet packages) {
    const bool removeUnlisted = packages == PackageSet::Complete;
    // At most this many each; what is reserved and never written costs no memory.
    plan.filesToRemove.reserve(current.files.size());
    plan.filesToAdd.reserve(target.files.size());
    plan.contentOfAdd.reserve(target.files.size());
    plan.filesToReflag.reserve(target.files.size());
    plan.linksToRemove.reserve(current.links.size());
    plan.linksToAdd.reserve(target.links.size());
    plan.directoriesToRemove.reserve(current.directories.size());
    plan.directoriesToCreate.reserve(target.directories.size());
    walkTogether(
        current.files, target.files,
        [&](auto it) {
            if (removeUnlisted || standsInTheWay(it->first, false, target))
                plan.filesToRemove.push_back(UpdateOperation::deleteFile(it->first, it->second.size));
        },
        [&](auto it) { plan.addFile(it->first, it->second); },
        [&](auto now, auto wanted) {
            if (now->second.sha1 != wanted->second.sha1) {
                plan.filesToRemove.push_back(UpdateOperation::deleteFile(now->first, now->second.size));
                plan.addFile(wanted->first, wanted->second);
            } else if (now->second.executable != wanted->second.executable) {
                plan.filesToReflag.push_back(UpdateOperation::setPermissions(wanted->first, wanted->second.executable));
            }
        });
    walkTogether(
        current.links, target.links,
        [&](auto it) {
            if (removeUnlisted || standsInTheWay(it->first, false, target))
                plan.linksToRemove.push_back(UpdateOperation::deleteFile(it->first, UpdateOperation::kEntrySize));
        },
        [&](auto it) { plan.linksToAdd.push_back(UpdateOperation::mklink(it->first, it->second)); },
        [&](auto now, auto wanted) {
            if (now->second.compare(wanted->second) == 0) return;
            plan.linksToRemove.push_back(UpdateOperation::deleteFile(now->first, UpdateOperation::kEntrySize));
            plan.linksToAdd.push_back(UpdateOperation::mklink(wanted->first, wanted->second));
        });
    walkTogether(
        current.directories, target.directories,
        [&](auto it) {
            if (removeUnlisted || standsInTheWay(*it, true, target))
                plan.directoriesToRemove.push_back(UpdateOperation::rmdir(*it));
        },
        [&](auto it) { plan.directoriesToCreate.push_back(UpdateOperation::mkdir(*it)); }, [](auto, auto) {});
}

const path& toOf(const UpdateOperation& operation) {
    return operation.to;
}

const path& linkOf(const UpdateOperation& mklink) {
    return mklink.from;
}

void append(std::vector<UpdateOperation>& operations, std::vector<UpdateOperation>& group,
            const path& (*pathOf)(const UpdateOperation&), DepthOrder depth = DepthOrder::Ignored) {
    sortByPath(group, pathOf, depth);
    for (UpdateOperation& operation : group)
        operations.push_back(std::move(operation));
}

}  // namespace

UpdateSolution computeUpdateSolution(const path& staging, const ReleaseContents& current, const ReleaseContents& target,
                                     PackageSet packages) {
    UpdateSolution solution;
    if (!current.valid || !target.valid) {
        solution.valid = false;
        return solution;
    }
    Plan plan(staging, target);
    compare(plan, current, target, packages);
    if (plan.firstInvalid) {
        LOGGING_LOG(Error) << "Refusing to plan: the content of " << *plan.firstInvalid << " has no valid SHA-1";
        solution.valid = false;
        return solution;
    }

    auto& operations = solution.operations;
    operations.reserve(plan.filesToRemove.size() + plan.linksToRemove.size() + plan.directoriesToRemove.size() +
                       plan.directoriesToCreate.size() + plan.filesToAdd.size() + plan.linksToAdd.size() +
                       plan.filesToReflag.size());
    append(operations, plan.filesToRemove, toOf);
    append(operations, plan.linksToRemove, toOf);
    append(operations, plan.directoriesToRemove, toOf, DepthOrder::DeepFirst);
    append(operations, plan.directoriesToCreate, toOf, DepthOrder::ShallowFirst);

    // Each content is downloaded once, listed where a file first reads it.
    std::vector<const path*> added;
    added.reserve(plan.filesToAdd.size());
    for (const UpdateOperation& operation : plan.filesToAdd)
        added.push_back(&operation.to);
    std::vector<bool> downloaded(plan.filesToAdd.empty() ? 0 : plan.index().size());
    for (const std::size_t at : pathOrder(added)) {
        UpdateOperation& operation = plan.filesToAdd[at];
        const std::size_t content = plan.contentOfAdd[at];
        if (content != DownloadIndex::kNone && !downloaded[content]) {
            solution.downloads.emplace_back(operation.sha1, plan.index().source(content), operation.from);
            downloaded[content] = true;
        }
        operations.push_back(std::move(operation));
    }
    append(operations, plan.linksToAdd, linkOf);
    append(operations, plan.filesToReflag, toOf);
    return solution;
}

}  // namespace updating
