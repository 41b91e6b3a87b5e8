#pragma once
// UpdateEntry: the chosen update of one component, built by UpdateTools::determineUpdate.
// It takes part in an update only when present and valid.
#include "filesystem/path.h"

#include <cstdint>
#include <optional>
#include <string>

struct UpdateEntry {
    enum class Component : std::uint32_t { None = 0, Bootstrap = 1, Core = 2 };

    std::string version;       // release "version" -> "name"; written into the version file
    std::string manifestUrl;   // release "manifest" -> "url", without access query
    std::string manifestSha1;  // release "manifest" -> "sha1"
    Component component = Component::None;
    std::string componentName;  // "bootstrap", "core" or "core6533"
    std::optional<orvane::filesystem::path> versionFile;
    std::optional<std::string> accessQuery;  // joined to every download address of the component
    bool valid = false;

    // The major number of `version` read as a semantic version; -1 when it cannot be read (one
    // Error breadcrumb). Never throws.
    int getMajorVersion() const;
};
