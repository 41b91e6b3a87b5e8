#pragma once
// updating::remote: the records of the update service's two JSON documents, reflected for the
// JSON binding. Members are named like their keys and keep their defaults when a key is missing.
//
// Releases manifest (one object):  component name -> Release
//     {"core": {"availability": {"group": 0, "progress": 0},
//               "manifest": {"sha1": "<40 hex>", "size": 1234, "url": "https://..."},
//               "version": {"name": "3.1.0", "released": "..."}}}
// Release package (one object):    {"files": {relative path -> PackageEntry}}
//     {"files": {"bin/tool": {"downloads": {"raw": {...}, "lzma": {...}},
//                             "executable": true, "type": "File"},
//                "lib": {"type": "Directory"},
//                "current": {"type": "Link", "target": "lib"}}}
//
// Keys of structures match without regard to ASCII case; map keys ("files", "downloads", the
// component names) are kept exactly as written. Any problem of a read rejects the whole document.
#include "utils/reflection/Reflection.h"

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace updating::remote {

// Printed as "File", "Directory" or "Link"; any other value as "INVALID".
REFLECTED_ENUM(PackageEntryType, File = 0, Directory = 1, Link = 2);

std::string_view toString(PackageEntryType type);
std::ostream& operator<<(std::ostream& out, PackageEntryType type);

// Read and kept; interpreted nowhere.
struct Availability {
    std::uint32_t group = REFLECT(group, "group");
    std::int32_t progress = REFLECT(progress, "progress");
};

struct ReleaseVersion {
    std::string name = REFLECT(name, "name");  // compared with the installed version
    std::string released = REFLECT(released, "released");
};

// One downloadable byte sequence.
struct Downloadable {
    std::string sha1 = REFLECT(sha1, "sha1");  // hexadecimal SHA-1 the fetched bytes must match;
                                               // lower case once a reader accepted it
    std::uint64_t size = REFLECT(size, "size");
    std::string url = REFLECT(url, "url");
};

struct Release {
    Availability availability = REFLECT(availability, "availability");
    Downloadable manifest = REFLECT(manifest, "manifest");  // the release package document
    ReleaseVersion version = REFLECT(version, "version");
};

struct PackageEntry {
    // The content once per compression; "raw" is the installed file itself.
    std::map<std::string, Downloadable> downloads = REFLECT(downloads, "downloads");
    std::optional<std::string> target = REFLECT(target, "target");  // of a link
    bool executable = REFLECT(executable, "executable");
    PackageEntryType type = REFLECT(type, "type");
};

struct ReleasePackage {
    // Relative path inside the component folder -> entry; keys compared byte by byte.
    std::map<std::string, PackageEntry> files = REFLECT(files, "files");
};

using Releases = std::map<std::string, Release>;

// Registers every record above and the map from component name to Release. Once per process;
// later calls do nothing. The readers call it themselves, so no order of first use matters.
void registerTypes();

}  // namespace updating::remote
