#pragma once
// The credits list: the third-party libraries compiled into the bootstrapper, each with its
// version, source address and licence text, handed to the core component as JSON.
//
// One process-wide list is built on first use from the embedded text (EmbeddedCredits.h).
// A merge appends only entries whose (name, version) pair, compared byte for byte, is new to the
// list and to the earlier entries of the same text; nothing already listed is changed. Merged
// texts that cannot be read add nothing (or what could be read) and nothing is logged.
//
// The list has no lock: merges and buildCreditsJson run on the main thread. Its creation and the
// type registration are once-only and safe on any thread.
#include "utils/reflection/Reflection.h"

#include <string>
#include <vector>

struct LicenseInfo {
    LicenseInfo() = default;
    LicenseInfo(const std::string& name, const std::string& version, const std::string& url,
                const std::string& license);

    std::string name = REFLECT(name, "name");
    std::string version = REFLECT(version, "version");
    std::string url = REFLECT(url, "url");
    std::string license = REFLECT(license, "license");
};

struct Credits {
    std::vector<LicenseInfo> libraries = REFLECT(libraries, "libraries");
};

// The process-wide list, built from the embedded text on the first call.
Credits& globalCredits();

// Merges a NUL-terminated JSON text (null counts as empty) into the process-wide list.
void mergeCredits(const char* json);

// Merges a NUL-terminated JSON text (null counts as empty) into `target`.
void mergeCreditsInto(Credits& target, const char* json);

// A list written by jsoncpp's default stream writer: tab indentation, members in key order
// ("license", "name", "url", "version"), no final line break.
[[nodiscard]] std::string writeCreditsJson(const Credits& credits);

// The process-wide list, as writeCreditsJson writes it.
[[nodiscard]] std::string buildCreditsJson();

// Registers the credits records with the reflection library (constructs one empty list and
// one empty entry).
void registerCreditsTypes();
