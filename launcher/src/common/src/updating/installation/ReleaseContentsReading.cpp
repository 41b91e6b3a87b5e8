/*
 * Turns a parsed release package into ReleaseContents and folds several such contents into one.
 * fromReleasePackage checks the whole package first, then reads its entries one by one, with
 * readFile recording a file and its downloads; a bad entry clears valid but the loop goes on.
 * mergeContents then adds finished contents to a target, where what is already present stays.
 * Callers must look at valid, since contents may be partly filled when it is false.
 */
#include "updating/installation/ReleaseContentsReading.h"

#include "updating/shared/CompressionType.h"
#include "updating/shared/ManifestParsing.h"
#include "updating/shared/PackageSafety.h"
#include "utils/logging/LogMessage.h"
#include "utils/reflection/json/ErrorContext.h"
#include "utils/sentry/BreadcrumbLog.h"

#include <set>

#undef TUNDREL_LOG_FILE
#define TUNDREL_LOG_FILE "ReleaseContents"

namespace updating {

namespace {

using orvane::filesystem::path;
using remote::PackageEntry;
using remote::PackageEntryType;

// For a/b/c this records a/b and a, so folders that the package does not list are still described.
// The second exit stops at a path that has a root but no components.
void addParentFolders(ReleaseContents& contents, path p) {
    for (;;) {
        p = p.parent_path();
        if (p.empty()) return;
        contents.directories.insert(p);
        if (p.components.empty()) return;
    }
}

// False, logged, when the package holds a name, target or SHA-1 that is not safe to use.
bool isSafePackage(const remote::ReleasePackage& package) {
    reflection::json::ErrorContext context([] { return std::string("release package"); });
    remote::checkPackageSafety(package, context);
    for (const auto& [location, message] : context.errors())
        LOGGING_LOG(Warning) << "Refusing release package: " << location << ": " << message;
    return !context.hasErrors();
}

// The raw download identifies the content: its SHA-1 keys every source of the file and its size
// becomes the file's size, even when raw itself has no URL and another download serves.
void readFile(ReleaseContents& contents, const path& relative, const PackageEntry& entry,
              const AddressTransform& transform) {
    const auto raw = entry.downloads.find("raw");
    if (raw == entry.downloads.end()) {
        LOGGING_LOG(Warning) << "File " << relative << " has no raw download entry.\n";
        contents.valid = false;
        return;
    }
    const std::string& sha1 = raw->second.sha1;
    int counted = 0;
    for (const auto& [key, download] : entry.downloads) {
        if (download.url.empty()) {
            LOGGING_LOG(Warning) << "ignoring " << key << " source of " << relative << " without an URL...";
            continue;
        }
        DownloadSource source;
        source.kind = DownloadSource::kDownload;
        // The parser's result is dropped below, so a key it does not accept does not reject the
        // download.
        source.compression = CompressionType::Unknown;
        (void)parseCompressionType(key, source.compression);
        source.sha1 = download.sha1;
        source.url = transform ? transform(download.url) : download.url;
        source.size = download.size;
        // Files with the same content share one set, so equal sources are stored once.
        contents.sources[sha1].insert(std::move(source));
        ++counted;
    }
    if (counted == 0) {
        LOGGING_LOG(Warning) << "file " << relative << ", has no downloads...";
        contents.valid = false;
        return;
    }
    addParentFolders(contents, relative);
    contents.files.insert_or_assign(relative, FileEntry{sha1, entry.executable, raw->second.size});
}

template <class Map>
void mergeEntries(Map& target, const Map& other) {
    for (const auto& [key, value] : other) {
        if (target.emplace(key, value).second) continue;
        SENTRY_LOG(Warning, Update) << "Manifest merge contains duplicate entry for folder: " << key;
    }
}

}  // namespace

ReleaseContents fromReleasePackage(const remote::ReleasePackage& package, const AddressTransform& transform) {
    ReleaseContents contents;
    contents.valid = isSafePackage(package);
    if (!contents.valid) return contents;
    std::set<path, PathLess> seen;
    for (const auto& [key, entry] : package.files) {
        const path relative(key);
        // Compares parsed paths, not key texts; the first entry for a path is kept and a later one
        // is dropped, even if its type differs.
        if (!seen.insert(relative).second) {
            LOGGING_LOG(Warning) << "we already have this path... " << relative;
            contents.valid = false;
            continue;
        }
        switch (entry.type) {
        case PackageEntryType::File:
            readFile(contents, relative, entry, transform);
            break;
        case PackageEntryType::Directory:
            contents.directories.insert(relative);
            addParentFolders(contents, relative);
            break;
        case PackageEntryType::Link:
            if (!entry.target || entry.target->empty()) {
                LOGGING_LOG(Warning) << "symlink " << relative << " target is empty...";
                contents.valid = false;
                break;
            }
            addParentFolders(contents, relative);
            contents.links.insert_or_assign(relative, path(*entry.target));
            break;
        default:
            contents.valid = false;
            break;
        }
    }
    if (contents.valid) contents.directories.insert(path());
    return contents;
}

ReleaseContents fromReleasePackageText(const std::string& text, const AddressTransform& transform) {
    const auto package = remote::parseReleasePackage(text);
    if (!package) return ReleaseContents{};
    return fromReleasePackage(*package, transform);
}

bool mergeContents(ReleaseContents& target, const ReleaseContents& other) {
    if (!other.valid) {
        SENTRY_LOG(Warning, Update) << "Ignoring invalid manifest";
        return false;
    }
    // The sets for one SHA-1 are not united: target keeps its own and other's set is left out.
    for (const auto& [sha1, sources] : other.sources) {
        if (target.sources.emplace(sha1, sources).second) continue;
        SENTRY_LOG(Warning, Update) << "Manifest merge contains duplicate entry for source: " << sha1;
    }
    for (const path& folder : other.directories) {
        // The empty path is in the directories of each valid package, so meeting it again is
        // expected and not logged.
        if (target.directories.insert(folder).second || folder.empty()) continue;
        SENTRY_LOG(Warning, Update) << "Manifest merge contains duplicate entry for folder: " << folder;
    }
    mergeEntries(target.files, other.files);
    mergeEntries(target.links, other.links);
    // Lets a default-constructed target, which starts out invalid, serve as the start of a merge.
    target.valid = true;
    return true;
}

}  // namespace updating
