/*
 * Supplies structs and enums covering the kinds of type the registry handles; a struct's REFLECT
 * calls sit in its default member initialisers, so its fields are registered when an object is
 * built.
 */
#pragma once
// Reflected records shared by the reflection tests.

#include "utils/reflection/Reflection.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace updating::remote {
REFLECTED_ENUM(PackageEntryType, File = 0, Directory = 1, Link = 2);
}

namespace testrecords {

struct LaunchAttemptsFile {
    int version = REFLECT(version, "version");
    std::vector<std::string> attempts = REFLECT(attempts, "attempts");
};

// Names that differ only in case. Declaration order matters: lookups expect lower, the first one
// registered.
struct CaseTwins {
    int lower = REFLECT(lower, "id");
    int upper = REFLECT(upper, "ID");
};

struct Numbers {
    unsigned long ul = REFLECT(ul, "ul");
    long l = REFLECT(l, "l");
    signed char sc = REFLECT(sc, "sc");
    unsigned int ui = REFLECT(ui, "ui");
    double d = REFLECT(d, "d");
    float f = REFLECT(f, "f");
    short s = REFLECT(s, "s");
    unsigned char uc = REFLECT(uc, "uc");
};

struct Entry {
    std::string path = REFLECT(path, "path");
    updating::remote::PackageEntryType type = REFLECT(type, "type");
    std::optional<std::string> hash = REFLECT(hash, "hash");
    std::vector<bool> flags = REFLECT(flags, "flags");
    std::map<std::string, int> sizes = REFLECT(sizes, "sizes");
    std::set<std::string> tags = REFLECT(tags, "tags");
    std::string label = REFLECT(label, "label", "none");
    int plain = 7;  // not reflected
};

// Uses Entry as vector element, map value and optional value, so records nest inside each kind of
// container.
struct Manifest {
    std::string name = REFLECT(name, "name");
    std::vector<Entry> entries = REFLECT(entries, "entries");
    std::map<std::string, Entry> byName = REFLECT(byName, "byName");
    std::optional<Entry> extra = REFLECT(extra, "extra");
};

// Both enums are one byte wide, so the byte 0xFF means Max here and MinusOne below.
REFLECTED_ENUM_AS(SmallUnsigned, unsigned char, Zero, Max = 255);
REFLECTED_ENUM_AS(SmallSigned, signed char, MinusOne = -1, One = 1);

}  // namespace testrecords
