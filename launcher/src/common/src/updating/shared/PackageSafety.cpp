#include "updating/shared/PackageSafety.h"

#include "filesystem/path.h"

#include <deque>
#include <map>
#include <string>
#include <system_error>
#include <vector>

namespace updating::remote {

namespace {

using orvane::filesystem::path;
using reflection::json::ErrorContext;

constexpr int kMaxLinkHops = 40;

bool hasNul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

std::string joined(const std::vector<std::string>& components) {
    std::string out;
    for (const std::string& c : components) {
        if (!out.empty()) out += '/';
        out += c;
    }
    return out;
}

// The package's links by their parsed names.
using LinkTargets = std::map<std::string, const std::string*>;

LinkTargets linksOf(const ReleasePackage& package) {
    LinkTargets links;
    for (const auto& [name, entry] : package.files)
        if (entry.type == PackageEntryType::Link && entry.target && isSafeEntryName(name))
            links.emplace(joined(path(name).components), &*entry.target);
    return links;
}

// Resolves the target from the link's folder, following the package's own links; false when it
// is rooted or climbs above the component folder at any step.
bool targetStaysInside(const std::string& linkName, const std::string& target, const LinkTargets& links) {
    std::vector<std::string> at = path(linkName).components;
    if (!at.empty()) at.pop_back();
    std::deque<std::string> pending;
    const auto prepend = [&pending](const std::string& text) {
        if (hasNul(text)) return false;
        const path parsed(text);
        if (!parsed.root.empty()) return false;
        pending.insert(pending.begin(), parsed.components.begin(), parsed.components.end());
        return true;
    };
    if (!prepend(target)) return false;
    int hops = 0;
    while (!pending.empty()) {
        std::string component = std::move(pending.front());
        pending.pop_front();
        if (component == "..") {
            if (at.empty()) return false;
            at.pop_back();
            continue;
        }
        at.push_back(std::move(component));
        const auto link = links.find(joined(at));
        if (link == links.end()) continue;
        if (++hops > kMaxLinkHops) return false;
        at.pop_back();
        if (!prepend(*link->second)) return false;
    }
    return true;
}

}  // namespace

bool isSafeEntryName(std::string_view name) {
    if (hasNul(name)) return false;
    std::error_code ec;
    (void)orvane::filesystem::join_checked(path(), std::string(name), ec);
    return !ec;
}

void checkPackageSafety(const ReleasePackage& package, ErrorContext& context) {
    const LinkTargets links = linksOf(package);
    ErrorContext files(context, [] { return std::string(".files"); });
    for (const auto& file : package.files) {
        const std::string& name = file.first;
        const PackageEntry& entry = file.second;
        ErrorContext at(files, [&name] { return "[" + name + "]"; });
        if (!isSafeEntryName(name)) at.addError("Entry name leaves the component folder");
        if (entry.target && !targetStaysInside(name, *entry.target, links)) {
            ErrorContext target(at, [] { return std::string(".target"); });
            target.addError("Link target leaves the component folder");
        }
        if (entry.downloads.empty()) continue;
        ErrorContext downloads(at, [] { return std::string(".downloads"); });
        for (const auto& download : entry.downloads) {
            if (isSha1Text(download.second.sha1)) continue;
            const std::string& kind = download.first;
            ErrorContext sha1(downloads, [&kind] { return "[" + kind + "].sha1"; });
            sha1.addError("Expected 40 hexadecimal digits");
        }
    }
}

}  // namespace updating::remote
