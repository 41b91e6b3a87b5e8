#include "updating/installation/UpdatePlanner.h"

#include "updating/shared/PackageSafety.h"
#include "utils/logging/LogMessage.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <vector>

#undef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE "UpdatePlanner"

namespace updating {

namespace {

using orvane::filesystem::path;

bool pathOrder(const path* a, const path* b) {
    return a->compare(*b) < 0;
}

bool shallowFirst(const path* a, const path* b) {
    if (a->components.size() != b->components.size()) return a->components.size() < b->components.size();
    return a->compare(*b) < 0;
}

bool deepFirst(const path* a, const path* b) {
    if (a->components.size() != b->components.size()) return a->components.size() > b->components.size();
    return a->compare(*b) < 0;
}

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

struct Plan {
    std::vector<std::pair<const path*, std::uint64_t>> filesToRemove;
    std::vector<std::pair<const path*, const FileEntry*>> filesToAdd;
    std::vector<std::pair<const path*, bool>> filesToReflag;
    std::vector<const path*> linksToRemove;
    std::vector<std::pair<const path*, const path*>> linksToAdd;
    std::vector<const path*> directoriesToRemove;
    std::vector<const path*> directoriesToCreate;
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
        [&](auto it) { plan.filesToAdd.emplace_back(&it->first, &it->second); },
        [&](auto now, auto wanted) {
            if (now->second.sha1 != wanted->second.sha1) {
                plan.filesToRemove.emplace_back(&now->first, now->second.size);
                plan.filesToAdd.emplace_back(&wanted->first, &wanted->second);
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
            if (now->second.compare(wanted->second) == 0) return;
            plan.linksToRemove.push_back(&now->first);
            plan.linksToAdd.emplace_back(&wanted->first, &wanted->second);
        });
    walkTogether(
        current.directories, target.directories,
        [&](auto it) {
            if (removeUnlisted || standsInTheWay(*it, true, target)) plan.directoriesToRemove.push_back(&*it);
        },
        [&](auto it) { plan.directoriesToCreate.push_back(&*it); }, [](auto, auto) {});

    const auto byPath = [](const auto& a, const auto& b) { return pathOrder(a.first, b.first); };
    std::sort(plan.filesToRemove.begin(), plan.filesToRemove.end(), byPath);
    std::sort(plan.filesToAdd.begin(), plan.filesToAdd.end(), byPath);
    std::sort(plan.filesToReflag.begin(), plan.filesToReflag.end(), byPath);
    std::sort(plan.linksToRemove.begin(), plan.linksToRemove.end(), pathOrder);
    std::sort(plan.linksToAdd.begin(), plan.linksToAdd.end(), byPath);
    std::sort(plan.directoriesToRemove.begin(), plan.directoriesToRemove.end(), deepFirst);
    std::sort(plan.directoriesToCreate.begin(), plan.directoriesToCreate.end(), shallowFirst);
    return plan;
}

const DownloadSource* smallestDownload(const ReleaseContents& target, const std::string& sha1) {
    const auto found = target.sources.find(sha1);
    if (found == target.sources.end()) return nullptr;
    for (const DownloadSource& source : found->second)
        if (source.kind == DownloadSource::kDownload) return &source;
    return nullptr;
}

}  // namespace

UpdateSolution computeUpdateSolution(const path& staging, const ReleaseContents& current, const ReleaseContents& target,
                                     PackageSet packages) {
    UpdateSolution solution;
    if (!current.valid || !target.valid) {
        solution.valid = false;
        return solution;
    }
    const Plan plan = compare(current, target, packages);
    for (const auto& [file, entry] : plan.filesToAdd) {
        if (remote::isSha1Text(entry->sha1)) continue;
        LOGGING_LOG(Error) << "Refusing to plan: the content of " << *file << " has no valid SHA-1";
        solution.valid = false;
        return solution;
    }

    auto& operations = solution.operations;
    operations.reserve(plan.filesToRemove.size() + plan.linksToRemove.size() + plan.directoriesToRemove.size() +
                       plan.directoriesToCreate.size() + plan.filesToAdd.size() + plan.linksToAdd.size() +
                       plan.filesToReflag.size());
    for (const auto& [file, size] : plan.filesToRemove)
        operations.push_back(UpdateOperation::deleteFile(*file, size));
    for (const path* link : plan.linksToRemove)
        operations.push_back(UpdateOperation::deleteFile(*link, UpdateOperation::kEntrySize));
    for (const path* folder : plan.directoriesToRemove)
        operations.push_back(UpdateOperation::rmdir(*folder));
    for (const path* folder : plan.directoriesToCreate)
        operations.push_back(UpdateOperation::mkdir(*folder));

    std::unordered_map<std::string_view, CompressionType> planned;
    planned.reserve(plan.filesToAdd.size());
    solution.downloads.reserve(plan.filesToAdd.size());
    for (const auto& [file, entry] : plan.filesToAdd) {
        // One component: the hash was checked to be 40 hex digits.
        path stagingFile = staging;
        stagingFile.components.push_back(entry->sha1);
        CompressionType compression = CompressionType::Raw;
        if (const auto found = planned.find(entry->sha1); found != planned.end()) {
            compression = found->second;
        } else if (const DownloadSource* source = smallestDownload(target, entry->sha1)) {
            solution.downloads.emplace_back(entry->sha1, *source, stagingFile);
            planned.emplace(entry->sha1, source->compression);
            compression = source->compression;
        }
        if (compression == CompressionType::Lzma)
            operations.push_back(
                UpdateOperation::decompress(stagingFile, *file, entry->executable, entry->sha1, entry->size));
        else
            operations.push_back(
                UpdateOperation::copyFile(stagingFile, *file, entry->executable, entry->sha1, entry->size));
    }
    for (const auto& [link, linkTarget] : plan.linksToAdd)
        operations.push_back(UpdateOperation::mklink(*link, *linkTarget));
    for (const auto& [file, executable] : plan.filesToReflag)
        operations.push_back(UpdateOperation::setPermissions(*file, executable));
    return solution;
}

}  // namespace updating
