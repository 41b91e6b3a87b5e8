// Arbitrary bytes as a release package: the reader never crashes, and a package it accepts has
// no entry that could leave the component folder or could not stand. The check here is a plain
// re-reading of the texts, independent of the path type: names and link targets split on '/', no
// root, no NUL, no climb above the folder (a target resolved from its link's folder through the
// package's own links), no entry below a file or a link of the package, no link to "." (a target
// of no component), and every SHA-1 text 40 lower-case hexadecimal digits.
#include "updating/shared/ManifestParsing.h"
#include "utils/logging/LogSystem.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> parts;
    std::string part;
    for (const char c : text + "/") {
        if (c != '/') {
            part += c;
            continue;
        }
        if (!part.empty() && part != ".") parts.push_back(part);
        part.clear();
    }
    return parts;
}

std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts)
        out += (out.empty() ? "" : "/") + p;
    return out;
}

bool plain(const std::string& text) {
    return text.find('\0') == std::string::npos && (text.empty() || text[0] != '/');
}

void check(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        logging::close();
        return true;
    }();
    (void)quiet;
    const auto package = updating::remote::parseReleasePackage(std::string(reinterpret_cast<const char*>(data), size));
    if (!package) return 0;
    using updating::remote::PackageEntryType;
    // The first entry of each path in key order (a second name of it never stands).
    std::map<std::string, const updating::remote::PackageEntry*> first;
    std::map<std::string, std::string> links;
    for (const auto& [name, entry] : package->files) {
        check(plain(name) && !name.empty());
        const auto parts = split(name);
        check(!parts.empty());
        for (const auto& p : parts)
            check(p != "..");
        for (const auto& [kind, download] : entry.downloads) {
            check(download.sha1.size() == 40);
            for (const char c : download.sha1)
                check(std::isxdigit(static_cast<unsigned char>(c)) != 0 &&
                      std::isupper(static_cast<unsigned char>(c)) == 0);
        }
        if (entry.type == PackageEntryType::Link && entry.target)
            check(entry.target->empty() || !split(*entry.target).empty());
        if (!first.emplace(join(parts), &entry).second) continue;
        if (entry.type == PackageEntryType::Link && entry.target) links.emplace(join(parts), *entry.target);
    }
    for (const auto& [name, entry] : package->files) {
        auto parts = split(name);
        for (parts.pop_back(); !parts.empty(); parts.pop_back()) {
            const auto outer = first.find(join(parts));
            check(outer == first.end() || outer->second->type == PackageEntryType::Directory);
        }
    }
    for (const auto& [name, entry] : package->files) {
        if (!entry.target) continue;
        std::vector<std::string> at = split(name);
        at.pop_back();
        std::vector<std::string> pending;  // reversed: back() is next
        const auto push = [&](const std::string& target) {
            check(plain(target));
            const auto parts = split(target);
            pending.insert(pending.end(), parts.rbegin(), parts.rend());
        };
        push(*entry.target);
        for (int hops = 0; !pending.empty();) {
            const std::string c = pending.back();
            pending.pop_back();
            if (c == "..") {
                check(!at.empty());
                at.pop_back();
                continue;
            }
            at.push_back(c);
            const auto link = links.find(join(at));
            if (link == links.end()) continue;
            check(++hops <= 40);
            at.pop_back();
            push(link->second);
        }
    }
    return 0;
}
